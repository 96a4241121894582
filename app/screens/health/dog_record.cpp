/*
 * Shows one dog's medical history as two scrollable card lists: a life record merged from several
 * repository collections, and an audit protocol filtered by event kind and extended page by page.
 * Both constructors build the fixed frame once and then call rebuild(), which discards the cards
 * and creates new ones; the repository's changed signal takes the same path. The record view keeps
 * its merged entries, so print() outputs the set last shown. The protocol view's state is a kind
 * and a limit, which setKindFilter() and showMore() alter before rebuilding. rebuild() uses the
 * list widgets unchecked, so they must exist first.
 */
#include "screens/health/dog_record.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "health/audit.h"
#include "print/simple_pdf.h"
#include "screens/health/health_report_screen.h"
#include "screens/print/print_dialog.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The owner only supplies the theme colours and does not become the parent. The label belongs to
// nobody until the caller adds it to a layout. With small set, a 10 pt font becomes 8.5 pt.
QLabel* secondary(const QString& text, QWidget* owner, bool small) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    if (small) f.setPointSizeF(f.pointSizeF() * 0.85);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(owner).muted.name()));
    return l;
}

// Callers append their detail rows below the title line by casting frame->layout() to QVBoxLayout,
// so the outermost layout here has to keep that type.
QFrame* card(QWidget* owner, const QString& title, const QString& when, const QString& objectName) {
    const auto& c = ZelvColors::of(owner);
    auto* frame = new QFrame;
    frame->setObjectName(objectName);
    // The #name selector keeps the border and background on the frame itself. QLabel derives from
    // QFrame, so a plain QFrame rule would draw a box around the labels inside too.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                             .arg(objectName, c.surface.name(), c.border.name()));
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    auto* head = new QLabel(title);
    head->setObjectName(QStringLiteral("cardTitle"));
    head->setWordWrap(true);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    top->addWidget(head, 1);
    auto* date = secondary(when, owner, true);
    date->setObjectName(QStringLiteral("cardDate"));
    date->setWordWrap(false);
    top->addWidget(date, 0, Qt::AlignTop | Qt::AlignRight);
    v->addLayout(top);
    return frame;
}

// takeAt() hands over the layout item but not its widget, so both are deleted, and it returns null
// once the layout is empty. Only direct widgets are freed; a nested layout put straight into the
// list would leave its widgets behind. Deletion is immediate, so this must not run from a signal
// of a widget inside the list.
void clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The scroll area takes ownership of the content. Being resizable, it fits the content to the
// viewport width, which lets the word-wrapped labels wrap. The content needs its layout before it
// is passed in, as both constructors ensure.
QScrollArea* scrolled(QWidget* content) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    return area;
}

QLabel* centred(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setContentsMargins(0, 24, 0, 24);
    return l;
}

const Doc& dogDoc(const DogRepository* repo, const std::string& dogId) {
    // Being static, the fallback outlives the call, so a reference can be returned for a missing
    // repository or an unknown dog id. Otherwise the reference points into the repository's own
    // map, so use it at once and don't store it.
    static const Doc empty = Doc::object();
    if (!repo) return empty;
    auto it = repo->dogs().find(dogId);
    return it == repo->dogs().end() ? empty : it->second;
}

}  // namespace

// ---- medical record ----

DogRecordView::DogRecordView(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("dogRecordView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);

    auto* buttons = new QWidget;
    auto* flow = new FlowLayout(buttons);
    auto* report = styledButton(zelvori::tr("rep.title", "Gesundheitsbericht"), kOutlined);
    report->setObjectName(QStringLiteral("reportButton"));
    report->setIcon(QIcon::fromTheme(QStringLiteral("x-office-document")));
    auto* printButton = styledButton(zelvori::tr("btn.print", "Drucken"), kOutlined);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setIcon(QIcon::fromTheme(QStringLiteral("printer")));
    flow->addWidget(report);
    flow->addWidget(printButton);
    connect(report, &QPushButton::clicked, this, &DogRecordView::openReport);
    connect(printButton, &QPushButton::clicked, this, &DogRecordView::print);
    v->addWidget(buttons);

    auto* hint = secondary(zelvori::tr("rec.hint", "Vollständige medizinische Lebensakte, zusammengeführt aus Gesundheit, Medikamenten, "
                                                   "Gewicht und Rennen. Nichts muss doppelt eingetragen werden."),
                           this, true);
    hint->setObjectName(QStringLiteral("recordHint"));
    v->addWidget(hint);

    _list = new QVBoxLayout;
    _list->setSpacing(8);
    v->addLayout(_list);
    // The stretch below the list takes up spare height, so a few cards stay at the top and are not
    // spread over the page.
    v->addStretch();
    outer->addWidget(scrolled(content));

    // The signal only reports later changes, so the first fill needs the direct call that follows.
    // With this view as receiver, Qt drops the connection when the view is destroyed.
    connect(&repo, &DogRepository::changed, this, &DogRecordView::rebuild);
    rebuild();
}

std::vector<health::RecEntry> DogRecordView::_collect() const {
    if (!_repo) return {};
    const DogRepository& r = *_repo;
    // The sources are matched by position, so their order has to follow the declaration of
    // RecordSources. Swapping two collections would probably still compile and mix up the record.
    const health::RecordSources src{r.collection("care"),   r.collection("careEvents"), r.collection("observations"),
                                    r.collection("raceEvents"), r.collection("races"),  r.collection("haudit"),
                                    r.collection("medLog")};
    return health::medicalRecordEntries(_dogId, dogDoc(_repo, _dogId), src);
}

void DogRecordView::rebuild() {
    // Stored as a member because print() builds its table rows from the same entries that are on
    // screen.
    _entries = _collect();
    clearLayout(_list);
    if (_entries.empty()) {
        _list->addWidget(centred(zelvori::tr("rec.empty", "Noch keine medizinischen Einträge."), QStringLiteral("recordEmpty")));
        return;
    }
    for (const auto& e : _entries) {
        QString when = dogs::formatDate(e.date.toStdString());
        if (!e.time.isEmpty()) when += ' ' + e.time;
        QFrame* c = card(this, e.icon + ' ' + e.title, when, QStringLiteral("recordCard"));
        // Valid because card() installs a QVBoxLayout on its frame.
        auto* v = static_cast<QVBoxLayout*>(c->layout());
        if (!e.detail.isEmpty()) {
            auto* d = new QLabel(e.detail);
            d->setObjectName(QStringLiteral("cardDetail"));
            d->setWordWrap(true);
            v->addWidget(d);
        }
        if (const QString info = e.info(); !info.isEmpty()) {
            auto* i = secondary(info, this, true);
            i->setObjectName(QStringLiteral("cardInfo"));
            v->addWidget(i);
        }
        _list->addWidget(c);
    }
}

void DogRecordView::print() {
    // This reference is read only while print() runs. The builder below gets finished strings
    // instead, as the repository may change before the PDF is made.
    const Doc& dog = dogDoc(_repo, _dogId);
    const QString name = health::_s(dog, "name");
    const QString title = zelvori::tr("rec.pdf_title", "Krankenakte: {name}", Doc{{"name", name.toStdString()}});
    const QString subtitle = health::recordDogLine(dog);
    const std::vector<QStringList> rows = health::recordPdfRows(_entries);
    // The captures are copies, so the builder depends neither on this view nor on _entries, which
    // the next rebuild() replaces. A coroutine lambda reads its captures through the lambda
    // object, so that object has to live until the task has finished.
    PdfBuildFn build = [title, subtitle, rows]() -> QCoro::Task<QByteArray> {
        const QStringList headers{zelvori::tr("field.date", "Datum"), zelvori::tr("rec.col_entry", "Eintrag"),
                                   zelvori::tr("rec.col_details", "Details"), zelvori::tr("pr.info", "Info")};
        co_return print::buildSimpleTablePdf(title, headers, rows, subtitle);
    };
    // Nothing waits for the result here. A QCoro task carries on after its handle is dropped, so
    // the variable exists only to take the return value.
    [[maybe_unused]] auto task = outputPdf(this, std::move(build), zelvori::tr("rec.pdf_file", "Krankenakte {name}", Doc{{"name", name.toStdString()}}));
}

void DogRecordView::openReport() {
    if (!_repo) return;
    // Created without a parent. With an opener set, the page is handed to it and this method is
    // done; otherwise it becomes a window of its own that frees itself on closing.
    auto* page = new HealthReportScreen(*_repo, _dogId);
    if (_opener) {
        _opener(page);
        return;
    }
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->resize(480, 760);
    page->show();
}

// ---- health protocol ----

const std::vector<std::string>& DogProtocolView::filterKinds() {
    // The order here is the order in the filter box. The strings are compared exactly with the
    // "kind" of the audit records, so a changed spelling would match nothing. A record whose kind
    // is not listed still shows up while no filter is set.
    static const std::vector<std::string> kinds = {
        "inj_add",     "inj_close",   "inj_reopen",      "obs_add",           "obs_close", "obs_reopen",
        "heat_start",  "heat_edit",   "heat_end",        "heat_end_exp",      "heat_delete", "med_add",
        "med_given",   "med_skipped", "vet_flag_on",     "vet_flag_off",      "restriction_set", "restriction_lifted",
        "care_edit",   "care_delete", "op_set",          "op_clear",          "op_conflict_resolved", "dog_status",
    };
    return kinds;
}

DogProtocolView::DogProtocolView(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("dogProtocolView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(8);

    auto* hint = secondary(zelvori::tr("ha.hint", "Gesundheitsprotokoll: wird nie automatisch gelöscht oder gekürzt. Neueste Einträge zuerst."),
                           this, false);
    hint->setObjectName(QStringLiteral("protocolHint"));
    v->addWidget(hint);

    v->addWidget(secondary(zelvori::tr("ha.filter", "Ereignisart"), this, true));
    _filter = new QComboBox;
    _filter->setObjectName(QStringLiteral("kindFilter"));
    _filter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto labels = health::haLabels();
    // The empty item data stands for no filter: it reaches setKindFilter() as an empty string, and
    // rebuild() then skips the filtering.
    _filter->addItem(zelvori::tr("eq.all", "Alle"), QString());
    for (const auto& kind : filterKinds()) {
        // A kind without a label, or with an empty one, is shown by its raw key. The key is also
        // the item data, so filtering does not depend on the translation.
        auto it = labels.find(kind);
        _filter->addItem(it != labels.end() && !it->second.isEmpty() ? it->second : QString::fromStdString(kind), QString::fromStdString(kind));
    }
    // Connected only after the items are in. Adding the first item moves the current index from -1
    // to 0, and the signal would then run rebuild() before _count, _list and _more exist.
    connect(_filter, &QComboBox::currentIndexChanged, this,
            [this](int index) { setKindFilter(_filter->itemData(index).toString().toStdString()); });
    v->addWidget(_filter);

    _count = secondary({}, this, true);
    _count->setObjectName(QStringLiteral("protocolCount"));
    v->addWidget(_count);

    _list = new QVBoxLayout;
    _list->setSpacing(8);
    v->addLayout(_list);

    // Placed outside _list on purpose: its click runs rebuild(), which deletes the widgets in the
    // list while the button's signal is still being handled.
    _more = styledButton(zelvori::tr("ha.more", "Weitere Einträge laden"), kOutlined);
    _more->setObjectName(QStringLiteral("moreButton"));
    connect(_more, &QPushButton::clicked, this, &DogProtocolView::showMore);
    v->addWidget(_more, 0, Qt::AlignHCenter);
    v->addStretch();
    outer->addWidget(scrolled(content));

    connect(&repo, &DogRepository::changed, this, &DogProtocolView::rebuild);
    rebuild();
}

void DogProtocolView::setKindFilter(const std::string& kind) {
    _kindFilter = kind;
    // A new filter starts again at one page, whatever had been opened for the previous kind.
    _limit = kPage;
    const int index = _filter->findData(QString::fromStdString(kind));
    // Brings the box in line when the call comes from code. If the user picked the item, the index
    // already matches and nothing is set. Without the blocker, setCurrentIndex() would call this
    // method again and build the list twice.
    if (index >= 0 && index != _filter->currentIndex()) {
        const QSignalBlocker block(_filter);
        _filter->setCurrentIndex(index);
    }
    rebuild();
}

void DogProtocolView::showMore() {
    _limit += kPage;
    rebuild();
}

// Redraws from the repository but leaves _limit alone, so pages already opened stay open when the
// data changes. If the repository is gone, the records stay empty and the empty notice appears.
void DogProtocolView::rebuild() {
    clearLayout(_list);
    std::vector<std::pair<std::string, Doc>> records;
    if (_repo) records = health::haByDog(_repo->collection("haudit"), _dogId);
    // Filtering comes before the cut to _limit, so the total, the page size and the button below
    // refer to matching records only.
    if (!_kindFilter.empty())
        std::erase_if(records, [this](const auto& r) { return str(r.second, "kind") != _kindFilter; });
    const int total = static_cast<int>(records.size());
    // For example, 70 matching records with a limit of 50 give 50 cards and a visible button; once
    // the limit is 100, all 70 are shown and the button disappears. The first records are taken in
    // the order haByDog() returns them.
    const int shown = std::min(total, _limit);
    _count->setText(zelvori::trCount("ux.von_eintraegen_28", static_cast<long long>(total), "{p1} von {p2} Einträgen", Doc{{"p1", shown}, {"p2", total}}));
    if (shown == 0)
        _list->addWidget(centred(zelvori::tr("ha.empty", "Noch keine Protokolleinträge."), QStringLiteral("protocolEmpty")));

    const auto labels = health::haLabels();
    for (int i = 0; i < shown; ++i) {
        const Doc& r = records[static_cast<size_t>(i)].second;
        const std::string kind = str(r, "kind");
        auto it = labels.find(kind);
        const QString label = it != labels.end() && !it->second.isEmpty() ? it->second : QString::fromStdString(kind);
        const QString when = dogs::formatDate(health::_s(r, "date").toStdString()) + ' ' + health::_s(r, "time");
        // Without a time, the joined text ends in a blank, which trimmed() removes.
        QFrame* c = card(this, label, when.trimmed(), QStringLiteral("protocolCard"));
        auto* v = static_cast<QVBoxLayout*>(c->layout());
        if (const QString text = health::haDetail(r); !text.isEmpty()) {
            auto* detail = new QLabel(text);
            detail->setObjectName(QStringLiteral("cardDetail"));
            detail->setWordWrap(true);
            v->addWidget(detail);
        }
        if (const QString reason = health::_s(r, "reason"); !reason.isEmpty()) {
            auto* l = secondary(zelvori::tr("ux.begruendung_29", "Begründung: {p1}", Doc{{"p1", reason.toStdString()}}), this, false);
            l->setObjectName(QStringLiteral("cardReason"));
            v->addWidget(l);
        }
        // The author row is added even when no name is stored; a question mark then takes its
        // place.
        const QString by = health::_s(r, "byName");
        auto* who = secondary(QStringLiteral("👤 ") + (by.isEmpty() ? QStringLiteral("?") : by), this, false);
        who->setObjectName(QStringLiteral("cardBy"));
        v->addWidget(who);
        _list->addWidget(c);
    }
    _more->setVisible(shown < total);
}

}  // namespace zelvori::screens
