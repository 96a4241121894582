/*
 * Builds a read-only page for one plan out of the repository's trainings collection, and builds it
 * anew whenever the repository reports a change. Both constructors set up an empty layout and call
 * _follow(), which connects to the changed signal and runs rebuild(). That looks the plan up by
 * id, stacks cards around the bodies from _general(), _lineup(), _units() and weatherInfo(), and
 * swaps the result in as _content. generalRows() and sectionHeadings() read the texts back from
 * these widgets by object name, so renaming a widget breaks them.
 */
#include "screens/training/plan_view_screen.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "dogs/dog_label.h"
#include "equipment/equipment_model.h"
#include "screens/common/page_registry.h"
#include "screens/training/team_graphic.h"
#include "screens/weather/weather_info.h"
#include "staff/availability.h"
#include "training/analysis.h"
#include "training/gespanne.h"
#include "training/plan_run.h"
#include "training/team_model.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

namespace {

std::string viewText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

bool viewIsTour(const Doc& plan) { return viewText(plan, "kind") == "Tour"; }

// Blank names are dropped before the join, so "Anna", "Bert" and "" give "Anna, Bert". A list of
// blanks gives an empty text, and _general() then leaves the row out.
QString joinedAssignees(const Doc& plan) {
    QStringList names;
    for (const auto& n : list(plan, "assignedNames")) {
        const std::string t = asText(n);
        if (!t.empty()) names << qs(t);
    }
    return names.join(QStringLiteral(", "));
}

// Without a day range the text is empty and the row disappears. The end day is added when it
// differs from the first, the end time only after a start time: "12.03.2025 – 14.03.2025 ·
// 09:00–16:00".
QString dateRowText(const Doc& plan) {
    const auto range = staff::planRange(plan);
    if (!range) return {};
    QString out = qs(staff::fmtDay(range->from));
    if (range->to != range->from) out += QStringLiteral(" – ") + qs(staff::fmtDay(range->to));
    const std::string time = viewText(plan, "time");
    if (!time.empty()) {
        out += QStringLiteral(" · ") + qs(time);
        const std::string end = viewText(plan, "timeEnd");
        if (!end.empty()) out += QStringLiteral("–") + qs(end);
    }
    return out;
}

QLabel* viewLabel(const QString& text, QWidget* parent, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (name) l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

PlanViewScreen::PlanViewScreen(Session& session, std::string planId, QWidget* parent)
    : QWidget(parent), _session(&session), _planId(std::move(planId)) {
    setObjectName(QStringLiteral("planView"));
    // The layout must exist before _follow(), because that runs rebuild(), which uses layout()
    // unchecked.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The session's repository as the page is made: a new one comes with a new page (the shell builds it).
    _follow(session.repo());
}

PlanViewScreen::PlanViewScreen(DogRepository& repo, std::string planId, QWidget* parent)
    : QWidget(parent), _planId(std::move(planId)) {
    setObjectName(QStringLiteral("planView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _follow(&repo);
}

// Disconnecting first keeps a repeated call with the same repository from rebuilding twice per
// change. A null repository is allowed: rebuild() then shows the text for a missing plan.
void PlanViewScreen::_follow(DogRepository* repo) {
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    if (repo) connect(repo, &DogRepository::changed, this, &PlanViewScreen::rebuild);
    rebuild();
}

// The plan's own guests are searched first, so a guest wins over a dog with the same id. An empty
// id gives an empty text, which _lineupText() drops.
QString PlanViewScreen::_dogName(const Doc& plan, const std::string& id) const {
    if (id.empty()) return {};
    for (const auto& g : list(plan, "guests"))
        if (g.is_object() && viewText(g, "id") == id) return qs(viewText(g, "name")) + QStringLiteral(" 🎫");
    return _repo ? dogs::dogLabel(*_repo, id) : QString();
}

// The seats come from record, which is the plan itself or one of its units; the guest names come
// from plan in both cases. A row without a known name keeps its line, as in "Team 1: ".
QString PlanViewScreen::_lineupText(const Doc& plan, const Doc& record) const {
    QStringList lines;
    for (const auto& row : training::lineupRows(record)) {
        QStringList names;
        for (const auto& id : {row.first, row.second}) {
            if (!id) continue;
            const QString n = _dogName(plan, *id);
            if (!n.isEmpty()) names << n;
        }
        lines << qs(row.label) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    return lines.join(QStringLiteral("\n"));
}

// The card takes over the body but has no parent itself until rebuild() adds it to the page's
// layout. generalRows() finds its card by the name given here.
QWidget* PlanViewScreen::_section(const QString& heading, QWidget* body, const char* name) {
    auto* card = new QFrame;
    card->setObjectName(QLatin1String(name));
    card->setProperty("card", true);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* head = new QLabel(heading, card);
    head->setObjectName(QStringLiteral("sectionHeading"));
    QFont f = head->font();
    f.setPointSizeF(15);
    f.setBold(true);
    head->setFont(f);
    col->addWidget(head);
    if (body) col->addWidget(body);
    return card;
}

QWidget* PlanViewScreen::_general(const Doc& plan) {
    auto* box = new QWidget;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->setColumnMinimumWidth(0, 110);
    grid->setColumnStretch(1, 1);
    const QString muted = ZelvColors::of(this).muted.name();

    const std::string storedKind = viewText(plan, "kind");
    // A plan without a kind counts as a training, and an unfamiliar kind is shown as stored. The
    // tour type is added for tours alone: "Tour · Mehrtagestour", but plain "Training" for a
    // training with a tour type.
    QString kind = storedKind == "Tour"                           ? zelvori::tr("kind.tour", "Tour")
                   : storedKind.empty() || storedKind == "Training" ? zelvori::tr("kind.training", "Training")
                                                                  : qs(storedKind);
    const std::string tourType = viewText(plan, "tourType");
    if (viewIsTour(plan) && !tourType.empty()) kind += QStringLiteral(" · ") + qs(tourType);

    std::vector<std::pair<QString, QString>> rows{
        {zelvori::tr("field.date", "Datum"), dateRowText(plan)},
        {zelvori::tr("field.kind", "Training oder Tour"), kind},
        {zelvori::tr("pv.status", "Status"), training::planStatusText(plan)},
        {zelvori::tr("field.performed_by", "Durchgeführt von"), joinedAssignees(plan)},
    };
    // Units stored on a training are ignored, the same rule that rebuild() uses for the units
    // section.
    if (viewIsTour(plan) && training::hasUnits(plan))
        rows.emplace_back(zelvori::tr("gt.units", "Vurizaze dieser Tour"), training::tourSummaryText(training::tourSummary(plan)));
    rows.emplace_back(zelvori::tr("field.note", "Notiz"), qs(viewText(plan, "note")));

    int r = 0;
    for (const auto& [label, value] : rows) {
        // Skipping before r moves on leaves no gap in the grid.
        if (value.isEmpty()) continue;
        auto* l = viewLabel(label, box, "rowLabel");
        l->setFixedWidth(110);
        l->setStyleSheet(QStringLiteral("color:%1;").arg(muted));
        auto* v = viewLabel(value, box, "rowValue");
        v->setStyleSheet(QStringLiteral("font-weight:600;"));
        // generalRows() reads the row's label back from this property.
        v->setProperty("label", label);
        grid->addWidget(l, r, 0, Qt::AlignTop);
        grid->addWidget(v, r, 1, Qt::AlignTop);
        ++r;
    }
    return box;
}

// Tries the graphic first, then text lines, as for a plan with just the older positions, and
// returns null if there are no rows either, so that rebuild() leaves the section out. It uses
// _repo unchecked; rebuild() calls it only after finding the plan there.
QWidget* PlanViewScreen::_lineup(const Doc& plan) {
    const Doc* seats = field(plan, "slots");
    std::vector<training::GangRow> rows;
    bool drawn = false;
    if (seats && seats->is_object()) {
        rows = training::gangRowsFromSlots(*seats);
        // Slots can be present with blank seats throughout. These must not count as a drawn
        // line-up.
        drawn = std::any_of(rows.begin(), rows.end(), [](const auto& g) { return !g.left.empty() || !g.right.empty(); });
    }
    if (drawn) {
        TeamGraphicParams p;
        p.dogs = _repo->dogs();
        // The graphic gets its names from this map, so the guests are entered under their ids,
        // with the same 🎫 that _dogName() adds.
        for (const auto& g : list(plan, "guests"))
            if (g.is_object()) p.dogs[viewText(g, "id")] = Doc{{"name", viewText(g, "name") + " 🎫"}};
        p.rows = std::move(rows);
        p.slotSize = 64;
        auto* graphic = new TeamGraphic(std::move(p));
        graphic->setObjectName(QStringLiteral("lineupGraphic"));
        return graphic;
    }
    if (training::lineupRows(plan).empty()) return nullptr;
    return viewLabel(_lineupText(plan, plan), nullptr, "lineupText");
}

// Makes one block per unit: title, extras, line-up, the last two only when they have text. A unit
// without a label is titled by its team name.
QWidget* PlanViewScreen::_units(const Doc& plan) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    const QString muted = ZelvColors::of(this).muted.name();
    const DocMap& equipment = _repo->collection("equipment");
    for (const auto& unit : training::gespanneOf(plan)) {
        auto* block = new QWidget(box);
        block->setObjectName(QStringLiteral("unitBlock"));
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        std::string name = viewText(unit, "label");
        if (name.empty()) name = viewText(unit, "teamName");
        const QString head = (viewText(unit, "type") == "guest" ? QStringLiteral("🎫") : QStringLiteral("🐕")) +
                             QStringLiteral(" ") + qs(name) + QStringLiteral(" · ") + qs(viewText(unit, "guideName"));
        auto* title = viewLabel(head, block, "unitTitle");
        title->setStyleSheet(QStringLiteral("font-weight:bold;"));
        lines->addWidget(title);
        const QString extra = training::unitExtraText(equipment, unit);
        if (!extra.isEmpty()) {
            auto* e = new GlyphText(extra, block);
            e->setObjectName(QStringLiteral("unitExtra"));
            e->setWordWrap(true);
            lines->addWidget(e);
        }
        const QString lineup = _lineupText(plan, unit);
        if (!lineup.isEmpty()) {
            auto* l = viewLabel(lineup, block, "unitLineup");
            l->setStyleSheet(QStringLiteral("color:%1;").arg(muted));
            lines->addWidget(l);
        }
        col->addWidget(block);
    }
    return box;
}

// Replaces the whole content instead of updating single widgets, so the page depends on nothing
// but the repository's present state.
void PlanViewScreen::rebuild() {
    if (_content) {
        layout()->removeWidget(_content);
        // Deletion waits for the event loop, since a change may arrive while an old widget is
        // still handling an event. Until then the old content remains a child of this page and
        // would stay on show if it were not hidden.
        _content->hide();
        _content->deleteLater();
    }
    _content = nullptr;
    // The button belongs to the old content and is deleted with it, so the pointer must not
    // survive.
    _overview = nullptr;
    QString title;
    const DocMap* trainings = _repo ? &_repo->collection("trainings") : nullptr;
    auto it = trainings ? trainings->find(_planId) : DocMap::const_iterator();
    // Without a repository the iterator belongs to no map, so trainings has to be tested before
    // the comparison with end().
    if (!trainings || it == trainings->end()) {
        auto* gone = new QLabel(zelvori::tr("gt.gone", "Diese Tour gibt es nicht mehr."), this);
        gone->setObjectName(QStringLiteral("planGone"));
        gone->setAlignment(Qt::AlignCenter);
        gone->setWordWrap(true);
        _content = gone;
    } else {
        // This reference points into the repository's collection and serves this build only. The
        // click handler below keeps no hold on it and goes by the plan id.
        const Doc& plan = it->second;
        const bool tour = viewIsTour(plan);
        title = qs(viewText(plan, "tourName"));
        if (title.isEmpty()) title = tour ? zelvori::tr("kind.tour", "Tour") : zelvori::tr("kind.training", "Training");

        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(12, 12, 12, 12);
        col->setSpacing(12);

        col->addWidget(_section(zelvori::tr("pv.general", "Allgemein"), _general(plan), "generalSection"));
        if (QWidget* lineup = _lineup(plan)) col->addWidget(_section(zelvori::tr("ana.lineup", "Aufstellung"), lineup, "lineupSection"));
        const bool units = tour && training::hasUnits(plan);
        if (units) {
            col->addWidget(_section(zelvori::tr("gt.units", "Vurizaze dieser Tour"), _units(plan), "unitsSection"));
            const auto& c = ZelvColors::of(this);
            _overview = styledButton(zelvori::tr("gt.overview", "Gruppenübersicht"), kOutlined, inner);
            _overview->setObjectName(QStringLiteral("overviewButton"));
            _overview->setIcon(zelvIcon("groups", c.accent));
            // The page or its repository may be gone by the time of the click. Id and title are
            // read at that moment, so the title is that of the latest build.
            QPointer<PlanViewScreen> self = this;
            connect(_overview, &QPushButton::clicked, this, [self] {
                if (!self || !self->_repo) return;
                Doc args{{"planId", self->_planId}};
                openPage(self, "TourOverviewScreen", *self->_repo, args, self->_title);
            });
            col->addWidget(_overview);
        }
        const Doc& equipIds = list(plan, "equipIds");
        if (!equipIds.empty()) {
            const DocMap& equipment = _repo->collection("equipment");
            QStringList lines;
            for (const auto& idValue : equipIds) {
                auto e = equipment.find(asText(idValue));
                if (e == equipment.end()) {
                    // An id without a record still gets a line, so the missing item is noticed: "🧰
                    // ?".
                    lines << equipment::eqEmoji(Doc()) + QStringLiteral(" ?");
                    continue;
                }
                const Doc* type = field(e->second, "type");
                lines << equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + qs(viewText(e->second, "name"));
            }
            auto* text = new GlyphText(lines.join(QStringLiteral("\n")));
            text->setObjectName(QStringLiteral("equipText"));
            text->setWordWrap(true);
            col->addWidget(_section(zelvori::tr("eq.equip", "Ausrüstung"), text, "equipSection"));
        }
        // Margins are zero because the card from _section() brings its own.
        QWidget* weather = weatherInfo(nullptr, *_repo, plan, QMargins(0, 0, 0, 0));
        col->addWidget(_section(zelvori::tr("ana.weather", "Wetter"), weather, "weatherSection"));
        col->addStretch(1);
        scroll->setWidget(inner);
        _content = scroll;
    }
    layout()->addWidget(_content);
    // Sent last, when content and title agree, and only on a real change. The first build runs
    // inside the constructor, before anyone can connect, so an owner has to read titleText() once.
    if (title != _title) {
        _title = title;
        emit titleChanged(_title);
    }
}

std::vector<std::pair<QString, QString>> PlanViewScreen::generalRows() const {
    std::vector<std::pair<QString, QString>> out;
    if (!_content) return out;
    auto* section = _content->findChild<QWidget*>(QStringLiteral("generalSection"));
    if (!section) return out;
    // The labels come in the order _general() created them, which is top to bottom.
    for (auto* v : section->findChildren<QLabel*>(QStringLiteral("rowValue")))
        out.emplace_back(v->property("label").toString(), v->text());
    return out;
}

// Searches _content and not the page, where replaced content may still await deletion. For a
// missing plan _content is a lone label and the list is empty.
QStringList PlanViewScreen::sectionHeadings() const {
    QStringList out;
    if (!_content) return out;
    for (auto* h : _content->findChildren<QLabel*>(QStringLiteral("sectionHeading"))) out << h->text();
    return out;
}

}  // namespace zelvori::screens
