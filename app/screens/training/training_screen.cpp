#include "screens/training/training_screen.h"

#include "core/ids.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/flow_layout.h"
#include "core/ui/glyph_text.h"
#include "core/ui/icons.h"
#include "core/ui/links.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "equipment/eq_check.h"
#include "load/load.h"
#include "print/tour_sheet.h"
#include "screens/common/page_registry.h"
#include "screens/print/print_dialog.h"
#include "screens/print/tour_share.h"
#include "screens/training/plan_editor.h"
#include "screens/training/plan_finish_dialog.h"
#include "screens/training/run_form.h"
#include "screens/weather/weather_dialog.h"
#include "screens/weather/weather_info.h"
#include "staff/absences.h"
#include "staff/availability.h"
#include "training/gespanne.h"
#include "training/plan_access.h"
#include "training/plan_equipment.h"
#include "training/plan_run.h"
#include "training/run_record.h"
#include "training/track_request.h"
#include "weather/plan_weather.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

constexpr QRgb kListRed = 0xFFE0715A;
constexpr QRgb kListGreen = 0xFF4CC38A;
constexpr int kPlannedCardWidth = 340;
constexpr std::size_t kEntryBatch = 40;

std::string planText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

std::vector<std::string> planTexts(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

bool planIsTour(const Doc& plan) { return planText(plan, "kind") == "Tour"; }

void applyPatches(DogRepository& repo, const DocList& patches) {
    for (const auto& [id, fields] : patches) repo.patch("equipment", id, fields);
}

// Small type by font rather than a style sheet of its own: hundreds of cards are built at once.
QLabel* smallLine(const QString& text, const char* name, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    return l;
}

// The card icons, drawn from SVG once per name and colour.
QIcon cardIconOf(const char* icon, const QColor& color) {
    static std::map<std::pair<std::string, QRgb>, QIcon> cache;
    auto key = std::make_pair(std::string(icon), color.rgba());
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, zelvIcon(icon, color, 20)).first;
    return it->second;
}

QToolButton* cardIcon(const char* icon, const QString& tip, const char* name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setIcon(cardIconOf(icon, ZelvColors::of(parent).text));
    b->setIconSize(QSize(20, 20));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QCoro::Task<QByteArray> tourSheetBytes(QPointer<DogRepository> repo, Doc plan) {
    if (!repo) co_return QByteArray();
    co_return print::buildTourSheetPdf(*repo, plan);
}

}  // namespace

TrainingScreen::TrainingScreen(Session& session, std::string mode, bool embedded, bool mineOnly, QWidget* parent)
    : QWidget(parent), _session(&session), _mode(std::move(mode)), _listMode(training::listModeOf(_mode)),
      _embedded(embedded), _mineOnly(mineOnly) {
    connect(&session, &Session::changed, this, [this] {
        if (_session && _session->repo() != _repo.data()) _follow(_session->repo());
    });
    _follow(session.repo());
    [[maybe_unused]] auto names = _loadNames();
}

TrainingScreen::TrainingScreen(DogRepository& repo, std::string mode, bool embedded, bool mineOnly, QWidget* parent)
    : QWidget(parent), _mode(std::move(mode)), _listMode(training::listModeOf(_mode)), _embedded(embedded),
      _mineOnly(mineOnly) {
    _follow(&repo);
    [[maybe_unused]] auto names = _loadNames();
}

void TrainingScreen::_follow(DogRepository* repo) {
    setObjectName(QStringLiteral("trainingScreen"));
    if (!_outer) {
        _outer = new QVBoxLayout(this);
        _outer->setContentsMargins(0, 0, 0, 0);
        if (!_embedded) {
            const bool done = _listMode == training::ListMode::done;
            _add = styledButton(done ? zelvori::tr("btn.run_add", "Lauf erfassen") : zelvori::tr("repx.train", "Training"), kFilled, this);
            _add->setObjectName(QStringLiteral("addButton"));
            _add->setIcon(zelvIcon("add", ZelvColors::of(this).onAccent(), 18));
            connect(_add, &QPushButton::clicked, this, [this, done] {
                if (!_repo) return;
                if (done) [[maybe_unused]] auto t = runForm(this, _repo.data(), _repo->rest());
                else [[maybe_unused]] auto t = openPlanEditor(this, _repo.data(), training::PlanPresets{});
            });
        }
    }
    if (_repo) disconnect(_repo, nullptr, this, nullptr);
    _repo = repo;
    if (repo) connect(repo, &DogRepository::changed, this, &TrainingScreen::_scheduleRebuild);
    rebuild();
}

Session* TrainingScreen::_sessionFor() const {
    if (_session && _session->repo() == _repo.data()) return _session.data();
    Session* active = activeSession();
    return active && _repo && active->repo() == _repo.data() ? active : nullptr;
}

bool TrainingScreen::_manager() const { return _repo && isManager(_repo->membership().role); }

QCoro::Task<> TrainingScreen::_loadNames() {
    // Only the plan cards name members (in their conflict lines).
    if (!_embedded || _listMode != training::ListMode::planned) co_return;
    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (!repo) co_return;
    auto members = co_await tourMembers(repo->rest(), kennelId(), std::optional<Membership>(repo->membership()),
                                        repo->uid(), repo->email());
    if (!self || !repo || self->_repo != repo) co_return;
    self->setMembers(std::move(members));
    auto directory = co_await memberDirectory(repo->rest(), kennelId());
    if (self && repo && self->_repo == repo) self->setDirectory(std::move(directory));
}

void TrainingScreen::setMembers(MemberNames members) {
    _members = std::move(members);
    rebuild();
}

void TrainingScreen::setDirectory(DirectoryNames directory) {
    _directory = std::move(directory);
    rebuild();
}

std::string TrainingScreen::_who(const Doc& plan, const std::string& uid) const {
    return training::_who(plan, uid, _members, _directory);
}

QWidget* TrainingScreen::card(const std::string& planId) const {
    auto it = _cards.find(planId);
    return it != _cards.end() ? it->second : nullptr;
}

void TrainingScreen::_scheduleRebuild() {
    // A finish or a start writes several documents; the list is built once after them.
    if (_pending) return;
    _pending = true;
    QPointer<TrainingScreen> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self && self->_pending) self->rebuild();
    });
}

void TrainingScreen::rebuild() {
    _pending = false;
    if (_content) {
        _outer->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
        _content = nullptr;
    }
    _cards.clear();
    _listed.clear();
    _empty = nullptr;
    _pageCol = nullptr;
    _scroll = nullptr;
    _shown = 0;
    if (!_repo) return;
    ++_builds;
    _content = _buildContent();
    _outer->addWidget(_content);
    _placeAdd();
    if (_embedded && _listMode == training::ListMode::planned)
        if (Session* s = _sessionFor()) [[maybe_unused]] auto t = weather::refreshPlanWeather(*s);
}

QWidget* TrainingScreen::_buildContent() {
    const DocMap& trainings = _repo->collection("trainings");
    const auto plans = training::trainingListPlans(trainings, _listMode, _mineOnly, _repo->uid());
    const bool cards = _embedded && _listMode == training::ListMode::planned;
    if (cards && _manager()) _clashes = training::doubleBooked(trainings);
    else _clashes.clear();

    if (_embedded) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("trainingList"));
        QLayout* layout = nullptr;
        if (cards) layout = new FlowLayout(box, 10);
        else {
            auto* col = new QVBoxLayout(box);
            col->setSpacing(8);
            layout = col;
        }
        layout->setContentsMargins(0, 0, 0, 0);
        if (plans.empty()) {
            _empty = new QLabel(cards ? zelvori::tr("empty.no_plans", "Keine Trainings.")
                                      : zelvori::tr("ui.keine_trainings_128", "Keine Trainings."));
            _empty->setObjectName(QStringLiteral("emptyText"));
            _empty->setProperty("muted", true);
            layout->addWidget(_empty);
        }
        for (const auto& [id, plan] : plans) {
            QWidget* w = cards ? _plannedCard(id, *plan) : _card(id, *plan);
            layout->addWidget(w);
            _cards[id] = w;
            _listed.push_back(id);
        }
        _clashes.clear();
        return box;
    }

    if (plans.empty()) {
        _empty = new QLabel(_listMode == training::ListMode::done
                                ? zelvori::tr("ux.s095", "Noch keine Läufe protokolliert.")
                                : zelvori::tr("ux.s096", "Keine Trainings."));
        _empty->setObjectName(QStringLiteral("emptyText"));
        _empty->setProperty("muted", true);
        _empty->setAlignment(Qt::AlignCenter);
        return _empty;
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("trainingScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("trainingList"));
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(8);
    for (const auto& [id, plan] : plans) _listed.push_back(id);
    // Room below the last entry for the floating button.
    col->addSpacing(72);
    col->addStretch(1);
    scroll->setWidget(inner);
    _pageCol = col;
    _scroll = scroll;
    _shown = 0;
    // Thousands of finished runs: entries are built a batch at a time as the list nears its end.
    auto more = [this](int) {
        if (!_scroll) return;
        const QScrollBar* bar = _scroll->verticalScrollBar();
        if (bar->value() >= bar->maximum() - 2 * std::max(bar->pageStep(), 1)) _appendEntries();
    };
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, more);
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [more](int, int) { more(0); });
    _appendEntries();
    return scroll;
}

void TrainingScreen::_appendEntries() {
    if (!_repo || !_pageCol) return;
    const DocMap& trainings = _repo->collection("trainings");
    const std::size_t end = std::min(_listed.size(), _shown + kEntryBatch);
    for (; _shown < end; ++_shown) {
        const std::string& id = _listed[_shown];
        auto it = trainings.find(id);
        if (it == trainings.end()) continue;  // gone; the rebuild it caused is on its way
        QWidget* w = _card(id, it->second);
        // Before the room for the button and the stretch.
        _pageCol->insertWidget(_pageCol->count() - 2, w);
        _cards[id] = w;
    }
}

bool TrainingScreen::showMore() {
    if (_shown >= _listed.size()) return false;
    _appendEntries();
    return true;
}

void TrainingScreen::_placeAdd() {
    if (!_add) return;
    _add->adjustSize();
    _add->move(width() - _add->width() - 16, height() - _add->height() - 16);
    _add->raise();
    _add->show();
}

void TrainingScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _placeAdd();
}

// --- list entry ---

QWidget* TrainingScreen::_card(const std::string& planId, const Doc& plan) {
    const auto& c = ZelvColors::of(this);
    const bool done = training::planIsDone(plan);
    const bool manager = _manager();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("planEntry"));
    card->setProperty("card", true);
    card->setProperty("id", qs(planId));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 8, 8);
    col->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* icon = new QLabel(card);
    icon->setObjectName(done ? QStringLiteral("doneIcon") : QStringLiteral("openIcon"));
    icon->setPixmap(done ? cardIconOf("check_circle", QColor::fromRgba(kListGreen)).pixmap(24, 24)
                         : cardIconOf("event", c.muted).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(qs(staff::fmtDay(planText(plan, "date"))), card);
    title->setObjectName(QStringLiteral("entryTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    texts->addWidget(title);
    const QString subtitle =
        training::planListSubtitle(plan, _repo->dogs(), _repo->collection("equipment"));
    auto* sub = new GlyphText(subtitle, card);
    sub->setObjectName(QStringLiteral("entrySubtitle"));
    sub->setProperty("plain", subtitle);
    sub->setProperty("muted", true);
    // Long subtitles get up to three lines; every one wraps rather than widening the list.
    sub->setWordWrap(true);
    sub->setMaximumHeight(sub->fontMetrics().lineSpacing() * (subtitle.size() > 60 ? 3 : 2) + 2);
    texts->addWidget(sub);
    row->addLayout(texts, 1);

    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    if (done) {
        auto* analysis = styledButton(zelvori::tr("ana.title", "Auswertung"), kTextButton, card);
        analysis->setObjectName(QStringLiteral("analysisButton"));
        connect(analysis, &QPushButton::clicked, this, [self, repo, planId] {
            if (!self || !repo) return;
            Doc args{{"trainingId", planId}, {"results", Doc::array()}};
            openPage(self, "TrainingAnalysisScreen", *repo, args, zelvori::tr("ana.title", "Auswertung"));
        });
        row->addWidget(analysis, 0, Qt::AlignVCenter);
    } else {
        auto* wx = new QToolButton(card);
        wx->setObjectName(QStringLiteral("weatherButton"));
        wx->setAutoRaise(true);
        wx->setText(QStringLiteral("🌦"));
        QFont f = wx->font();
        f.setPixelSize(20);
        wx->setFont(f);
        wx->setToolTip(zelvori::tr("wx.title", "Wetter für den Tag"));
        connect(wx, &QToolButton::clicked, this, [self, planId] {
            if (!self) return;
            if (Session* s = self->_sessionFor()) [[maybe_unused]] auto t = weatherDialog(self, *s, planId);
        });
        row->addWidget(wx, 0, Qt::AlignVCenter);
        auto* finish = styledButton(zelvori::tr("ui.durchgefuhrt_129", "Durchgeführt"), kFilled, card);
        finish->setObjectName(QStringLiteral("finishButton"));
        connect(finish, &QPushButton::clicked, this, [self, repo, planId, plan] {
            if (self && repo) [[maybe_unused]] auto t = _finish(self, repo, planId, plan);
        });
        row->addWidget(finish, 0, Qt::AlignVCenter);
        if (manager) {
            auto* edit = cardIcon("edit", zelvori::tr("btn.edit", "Bearbeiten"), "editButton", card);
            connect(edit, &QToolButton::clicked, this, [self, repo, planId] {
                if (!self || !repo) return;
                training::PlanPresets presets;
                presets.editId = planId;
                [[maybe_unused]] auto t = openPlanEditor(self, repo, presets);
            });
            row->addWidget(edit, 0, Qt::AlignVCenter);
        }
    }
    if (manager) {
        auto* del = cardIcon("delete", zelvori::tr("btn.delete", "Löschen"), "deleteButton", card);
        connect(del, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) [[maybe_unused]] auto t = _remove(self, repo, planId);
        });
        row->addWidget(del, 0, Qt::AlignVCenter);
    }
    col->addLayout(row);
    if (!done) col->addWidget(weatherInfo(card, *_repo, plan, QMargins(34, 0, 0, 0)));
    return card;
}

// --- plan card ---

QWidget* TrainingScreen::_plannedCard(const std::string& planId, const Doc& plan) {
    const bool manager = _manager();
    const bool tour = planIsTour(plan);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("plannedCard"));
    card->setProperty("card", true);
    card->setProperty("id", qs(planId));
    card->setFixedWidth(kPlannedCardWidth);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);

    QString titleText = qs(planText(plan, "teamName"));
    if (titleText.isEmpty()) titleText = qs(planText(plan, "kind"));
    if (titleText.isEmpty()) titleText = QStringLiteral("?");
    auto* title = new QLabel(card);
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = title->font();
    tf.setPixelSize(15);
    tf.setBold(true);
    title->setFont(tf);
    title->setText(QFontMetrics(tf).elidedText(titleText, Qt::ElideRight, kPlannedCardWidth - 24));
    title->setToolTip(titleText);
    title->setProperty("full", titleText);
    col->addWidget(title);

    QPointer<TrainingScreen> self = this;
    QPointer<DogRepository> repo = _repo;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->setContentsMargins(0, 0, 0, 0);
    const bool underway = training::planUnderway(plan);
    const std::string today = now().date().toString(Qt::ISODate).toStdString();
    if (!underway && training::planCoversToday(plan, today)) {
        auto* b = cardIcon("play", zelvori::tr("plan.start", "Starten"), "startButton", card);
        connect(b, &QToolButton::clicked, this, [self, repo, planId, plan] {
            if (self && repo) [[maybe_unused]] auto t = _startPlan(self, repo, planId, plan);
        });
        buttons->addWidget(b);
    }
    if (underway) {
        auto* b = cardIcon("restart", zelvori::tr("plan.reset", "Zurücksetzen"), "resetButton", card);
        connect(b, &QToolButton::clicked, this, [repo, planId] {
            if (repo) _resetPlan(*repo, planId);
        });
        buttons->addWidget(b);
    }
    if (tour) {
        auto* overview = cardIcon("groups", zelvori::tr("gt.overview", "Gruppenübersicht"), "overviewButton", card);
        connect(overview, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) openPage(self, "TourOverviewScreen", *repo, Doc{{"planId", planId}}, zelvori::tr("gt.overview", "Gruppenübersicht"));
        });
        buttons->addWidget(overview);
        auto* mail = cardIcon("mail", zelvori::tr("share.mail", "Per E-Mail senden"), "mailButton", card);
        connect(mail, &QToolButton::clicked, this, [self, repo, plan] {
            if (self && repo) [[maybe_unused]] auto t = shareTour(self, repo, plan, QStringLiteral("mail"));
        });
        buttons->addWidget(mail);
        auto* wa = new QToolButton(card);
        wa->setObjectName(QStringLiteral("whatsappButton"));
        wa->setAutoRaise(true);
        wa->setToolTip(zelvori::tr("share.whatsapp", "Per WhatsApp senden"));
        static QIcon waIcon;
        if (waIcon.isNull()) {
            WhatsAppMark mark(20);
            mark.resize(20, 20);
            waIcon = QIcon(mark.grab());
        }
        wa->setIcon(waIcon);
        wa->setIconSize(QSize(20, 20));
        connect(wa, &QToolButton::clicked, this, [self, repo, plan] {
            if (self && repo) [[maybe_unused]] auto t = shareTour(self, repo, plan, QStringLiteral("wa"));
        });
        buttons->addWidget(wa);
        auto* printBtn = cardIcon("print", zelvori::tr("btn.print", "Drucken"), "printButton", card);
        connect(printBtn, &QToolButton::clicked, this, [self, repo, plan] {
            if (!self || !repo) return;
            QString name = qs(planText(plan, "tourName"));
            if (name.isEmpty()) name = zelvori::tr("kind.tour", "Tour");
            PdfBuildFn build = [repo, plan]() { return tourSheetBytes(repo, plan); };
            [[maybe_unused]] auto t = outputPdf(self, build, name);
        });
        buttons->addWidget(printBtn);
    }
    auto* view = cardIcon("visibility", zelvori::tr("pv.view", "Ansehen"), "viewButton", card);
    connect(view, &QToolButton::clicked, this, [self, repo, planId] {
        if (self && repo) openPage(self, "PlanViewScreen", *repo, Doc{{"planId", planId}}, zelvori::tr("pv.view", "Ansehen"));
    });
    buttons->addWidget(view);
    auto* wx = cardIcon("cloud", zelvori::tr("wx.title", "Wetter für den Tag"), "weatherButton", card);
    connect(wx, &QToolButton::clicked, this, [self, planId] {
        if (!self) return;
        if (Session* s = self->_sessionFor()) [[maybe_unused]] auto t = weatherDialog(self, *s, planId);
    });
    buttons->addWidget(wx);
    if (manager) {
        auto* edit = cardIcon("edit", zelvori::tr("btn.edit", "Bearbeiten"), "editButton", card);
        connect(edit, &QToolButton::clicked, this, [self, repo, planId] {
            if (!self || !repo) return;
            training::PlanPresets presets;
            presets.editId = planId;
            [[maybe_unused]] auto t = openPlanEditor(self, repo, presets);
        });
        buttons->addWidget(edit);
    }
    auto* doneBtn = cardIcon("check_circle", zelvori::tr("btn.plan_done", "Erledigt"), "doneButton", card);
    connect(doneBtn, &QToolButton::clicked, this, [self, repo, planId, plan] {
        if (self && repo) [[maybe_unused]] auto t = _finish(self, repo, planId, plan);
    });
    buttons->addWidget(doneBtn);
    if (manager) {
        auto* del = cardIcon("delete", zelvori::tr("btn.remove", "Entfernen"), "removeButton", card);
        connect(del, &QToolButton::clicked, this, [self, repo, planId] {
            if (self && repo) [[maybe_unused]] auto t = _remove(self, repo, planId);
        });
        buttons->addWidget(del);
    }
    buttons->addStretch(1);
    col->addLayout(buttons);

    auto* info = smallLine(training::plannedInfoLine(plan), "cardInfo", card);
    info->setProperty("muted", true);
    col->addWidget(info);

    QStringList names;
    for (const auto& n : list(plan, "assignedNames"))
        if (const std::string t = asText(n); !t.empty()) names << qs(t);
    if (!names.isEmpty()) col->addWidget(smallLine(QStringLiteral("👤 ") + names.join(QStringLiteral(", ")), "cardPeople", card));
    if (tour && training::hasUnits(plan))
        col->addWidget(smallLine(QStringLiteral("🐕 ") + training::tourSummaryText(training::tourSummary(plan)), "cardUnits", card));

    QStringList warnLines;
    if (const auto range = staff::planRange(plan)) {
        const auto conflicts = staff::conflictsFor(*_repo, planTexts(plan, "assignedTo"), range->from, range->to);
        warnLines << training::absenceConflictLines(conflicts, [this, &plan](const std::string& uid) { return _who(plan, uid); });
    }
    if (manager)
        if (auto it = _clashes.find(planId); it != _clashes.end())
            warnLines << training::doubleBookingLines(it->second, _repo->collection("trainings"),
                                                      [this](const std::string& id) { return _repo->nameOf(id); });
    for (const auto& line : warnLines) {
        auto* l = smallLine(line, "cardWarning", card);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(kListRed).name()));
        col->addWidget(l);
    }

    const QString equip = training::planEquipText(plan, _repo->collection("equipment"));
    if (!equip.isEmpty()) {
        auto* eq = new GlyphText(equip, card);
        eq->setObjectName(QStringLiteral("cardEquipment"));
        eq->setProperty("plain", equip);
        eq->setWordWrap(true);
        QFont f = eq->font();
        f.setPixelSize(12);
        eq->setFont(f);
        col->addWidget(eq);
    }
    const QString guests = training::planGuestText(plan);
    if (!guests.isEmpty()) col->addWidget(smallLine(QStringLiteral("🎫 ") + guests, "cardGuests", card));
    col->addWidget(weatherInfo(card, *_repo, plan, QMargins(0, 0, 0, 0)));
    const std::string note = planText(plan, "note");
    if (!note.empty()) col->addWidget(smallLine(qs(note), "cardNote", card));
    col->addStretch(1);
    return card;
}

// --- plan operations ---

QCoro::Task<> TrainingScreen::_startPlan(QWidget* context, DogRepository* repoPtr, std::string planId, Doc plan) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    const auto check = training::planStartCheck(planId, plan, repo->collection("equipment"), repo->collection("trainings"));
    if (check.blockText) {
        showToast(ctx, QStringLiteral("🔴 ") + *check.blockText, kDefaultBarMs);
        co_return;
    }
    if (!check.repairNames.empty()) {
        QStringList names;
        for (const auto& n : check.repairNames) names << qs(n);
        QPointer<ZelvDialog> ask = new ZelvDialog(ctx);
        ask->setObjectName(QStringLiteral("startRepairQuestion"));
        auto* text = new QLabel(zelvori::tr("eq.start_warn", "Diese Ausrüstung ist nicht einsatzbereit – trotzdem starten?") +
                                QStringLiteral("\n") + names.join(QStringLiteral(", ")));
        text->setObjectName(QStringLiteral("questionText"));
        text->setWordWrap(true);
        ask->setContent(text);
        auto* no = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
        no->setObjectName(QStringLiteral("cancelButton"));
        QObject::connect(no, &QPushButton::clicked, ask, &QDialog::reject);
        ask->addAction(no);
        auto* yes = styledButton(zelvori::tr("plan.start", "Starten"), kFilled);
        yes->setObjectName(QStringLiteral("startButton"));
        QObject::connect(yes, &QPushButton::clicked, ask, &QDialog::accept);
        ask->addAction(yes);
        const int answer = co_await ZelvDialog::openAndWait(ask);
        if (ask) ask->deleteLater();
        if (answer != QDialog::Accepted || !repo) co_return;
    }
    // Removed meanwhile (by another member): a patch would bring it back as a stub.
    if (!repo->collection("trainings").count(planId)) co_return;
    const std::string by = repo->membership().name;
    const long long nowMs = now().toMSecsSinceEpoch();
    repo->patch("trainings", planId, training::planStartFields(nowMs, by));
    applyPatches(*repo, training::eqStartPatches(planId, planTexts(plan, "equipIds"), repo->collection("equipment"), by, nowMs));
    training::requestTracking(planId);
}

void TrainingScreen::_release(DogRepository& repo, const std::string& planId, double km, bool postRun) {
    applyPatches(repo, training::eqReleasePatches(planId, repo.collection("equipment"), repo.membership().name, postRun, km));
}

void TrainingScreen::_resetPlan(DogRepository& repo, const std::string& planId) {
    _release(repo, planId);
    if (repo.collection("trainings").count(planId)) repo.patch("trainings", planId, training::planResetFields());
}

QCoro::Task<> TrainingScreen::_remove(QWidget* context, DogRepository* repoPtr, std::string planId) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    // The cards offer removal to managers only; the staff calendar calls it too.
    if (!isManager(repo->membership().role)) {
        co_await noticeOver(ctx, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
        co_return;
    }
    const bool yes = co_await confirmDelete(ctx);
    if (!yes || !repo || !isManager(repo->membership().role)) co_return;
    _release(*repo, planId);
    if (repo->collection("trainings").count(planId)) repo->removeDoc("trainings", planId);
}

QCoro::Task<> TrainingScreen::_finish(QWidget* context, DogRepository* repoPtr, std::string planId, Doc plan) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> repo = repoPtr;
    if (!repo) co_return;
    QPointer<PlanFinishDialog> dialog = new PlanFinishDialog(*repo, planId, plan, ctx);
    const int answer = co_await ZelvDialog::openAndWait(dialog);
    if (!dialog) co_return;
    dialog->deleteLater();
    if (answer != QDialog::Accepted || !repo) co_return;
    const auto km = dialog->km();
    if (!km || !repo->collection("trainings").count(planId)) co_return;

    const std::string uid = repo->uid();
    _release(*repo, planId, *km, true);
    std::string label = planText(plan, "teamName");
    if (label.empty()) label = planText(plan, "kind");
    equipment::applyEqChecks(*repo, dialog->checks(), dialog->vehicleIds(), qs(label));

    Doc fields{{"status", "durchgeführt"}, {"closed", true}, {"distKm", *km}};
    if (const auto minutes = training::_num(dialog->durationText())) fields["durationMin"] = *minutes;
    if (const QString note = dialog->noteText().trimmed(); !note.isEmpty()) fields["resultNote"] = note.toStdString();
    fields["doneBy"] = uid;
    fields["doneAt"] = isoInstant(now());
    fields["source"] = "manual";
    repo->patch("trainings", planId, fields);

    const auto observations = load::observationsFromAssessments(dialog->assessments(), planText(plan, "date"), uid);
    for (const auto& o : observations) repo->add("observations", o);
    if (!observations.empty()) {
        Doc msg = Doc::object();
        msg["from"] = uid;
        msg["fromName"] = repo->membership().name.empty() ? repo->email() : repo->membership().name;
        msg["to"] = "all";
        msg["readBy"] = Doc::object();
        DogRepository* r = repo.data();
        msg["text"] = training::runMessageText(*km, planText(plan, "teamName"), observations,
                                               [r](const std::string& id) { return r->nameOf(id); })
                          .toStdString();
        repo->add("messages", msg);
    }
}

}  // namespace zelvori::screens
