/*
 * Shows a dog's health report for a period and hands the same report to the PDF output. The period
 * lives in two ISO day strings; the constructor sets them to the last year, and pick() and
 * setPeriod() replace them and call _show(), which rebuilds the report body from scratch. Screen
 * and PDF both get their content from makeReport(), so they cannot differ in how the data is
 * chosen. The page does not listen to the repository: the body keeps the state of the last
 * _show(), while buildReport() and print() read the data anew.
 */
#include "screens/health/health_report_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "print/simple_pdf.h"
#include "report/health_report.h"
#include "screens/print/print_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The first ten characters of the local date-time's ISO text.
std::string _iso(const QDate& day) { return isoDay(day); }

// DD.MM.YYYY of an ISO day.
QString _de(const std::string& iso) { return report::_de(QString::fromStdString(iso)); }

// The owner only supplies the theme colour for muted text and does not become the parent. The
// label has no parent until the caller puts it into a layout, so each result must be added to one.
QLabel* label(const QString& text, QWidget* owner, bool muted = false, double scale = 1.0, bool bold = false) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    if (scale != 1.0) f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    l->setFont(f);
    if (muted) l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(owner).muted.name()));
    return l;
}

// A section heading.
QLabel* _title(const QString& text, QWidget* owner) {
    auto* l = label(text, owner, false, 1.1, true);
    l->setObjectName(QStringLiteral("sectionTitle"));
    l->setContentsMargins(0, 12, 0, 2);
    return l;
}

// Gathers everything the report needs from the repository for one dog and period. Both the page
// and the PDF go through here, so a new data source has to be added only once.
report::HealthReport makeReport(const DogRepository& repo, const std::string& dogId, const std::string& from,
                                const std::string& to) {
    // Static, so the reference below stays valid for a dog id that is not found; the report is
    // then built from an empty dog.
    static const Doc empty = Doc::object();
    auto it = repo.dogs().find(dogId);
    const Doc& dog = it == repo.dogs().end() ? empty : it->second;
    const QString author = QString::fromStdString(repo.membership().name);
    // The input is filled by position. The dog id, start and end have the same type, so swapping
    // them would still compile.
    return report::buildHealthReport({author, repo.collection("care"), repo.collection("contacts"), dog, dogId, from, to,
                                      zelvori::now(), repo.collection("observations"), report::appTr(),
                                      repo.collection("trainings")});
}

// Lays the section out as a grid with the headers in row 0 and data row r in grid row r + 1, then
// wraps it in a scroll area of its own.
QWidget* sectionTable(const report::ReportSection& s, QWidget* owner) {
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("sectionTable"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    for (int c = 0; c < s.headers.size(); ++c) grid->addWidget(label(s.headers[c], owner, false, 1.0, true), 0, c);
    for (size_t r = 0; r < s.rows.size(); ++r)
        for (int c = 0; c < s.rows[r].size(); ++c) {
            auto* cell = label(s.rows[r][c], owner);
            // Without wrapping, a cell asks for its full text width, which is what makes a wide
            // table scroll.
            cell->setWordWrap(false);
            grid->addWidget(cell, static_cast<int>(r) + 1, c);
        }
    // The empty column and row after the last ones take up spare space. With four headers in
    // columns 0 to 3, column 4 stretches and the others stay as wide as their content.
    grid->setColumnStretch(static_cast<int>(s.headers.size()), 1);
    grid->setRowStretch(static_cast<int>(s.rows.size()) + 1, 1);
    // Wide tables scroll sideways instead of squeezing the columns.
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(table);
    // The vertical bar is off, so the area must be at least as high as the table, or the lower
    // rows would be cut off without a hint.
    area->setMinimumHeight(table->sizeHint().height() + 18);
    return area;
}

}  // namespace

QCoro::Task<std::optional<QDate>> pickDay(QWidget* context, QDate initial, QDate first, QDate last) {
    co_return co_await pickCalendarDay(context, initial, first, last, QStringLiteral("datePickDialog"));
}

// Builds the fixed parts once: title, period buttons, print button, hint and an empty body. Only
// the body and the button texts change afterwards.
HealthReportScreen::HealthReportScreen(DogRepository& repo, std::string dogId, QWidget* parent)
    : QWidget(parent), _repo(&repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("healthReportScreen"));
    const QString appTitle = QStringLiteral("📄 ") + zelvori::tr("rep.title", "Gesundheitsbericht");
    setWindowTitle(appTitle);

    // The same day a year ago; 29 February becomes 1 March.
    const QDate today = zelvori::now().date();
    _to = _iso(today);
    // Counts on from the first of the month because 29 February does not exist in most years. For
    // 2024-02-29 it takes 2023-02-01 plus 28 days, which is 2023-03-01; for 2025-03-15 it takes
    // 2024-03-01 plus 14 days, which is 2024-03-15.
    _from = _iso(QDate(today.year() - 1, today.month(), 1).addDays(today.day() - 1));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = label(appTitle, this, false, 1.3, true);
    bar->setObjectName(QStringLiteral("appBarTitle"));
    bar->setContentsMargins(16, 12, 16, 12);
    outer->addWidget(bar);

    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(16, 8, 16, 16);
    v->setSpacing(8);

    auto* period = new QHBoxLayout;
    _fromButton = styledButton({}, kOutlined);
    _fromButton->setObjectName(QStringLiteral("fromButton"));
    _toButton = styledButton({}, kOutlined);
    _toButton->setObjectName(QStringLiteral("toButton"));
    period->addWidget(_fromButton, 1);
    period->addWidget(_toButton, 1);
    v->addLayout(period);
    // The task is not awaited; pick() carries on by itself after the handler has returned.
    connect(_fromButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pick(true); });
    connect(_toButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pick(false); });

    auto* printButton = styledButton(zelvori::tr("rep.print", "Drucken / als PDF speichern"), kFilled);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setIcon(QIcon::fromTheme(QStringLiteral("printer")));
    connect(printButton, &QPushButton::clicked, this, &HealthReportScreen::print);
    v->addWidget(printButton);
    auto* hint = label(zelvori::tr("rep.hint", "Im Druckdialog „Als PDF speichern“ wählen, um die Datei dem Tierarzt zu schicken."),
                       this, true, 0.85);
    hint->setObjectName(QStringLiteral("reportHint"));
    v->addWidget(hint);

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("reportBody"));
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 8, 0, 0);
    _body->setSpacing(6);
    v->addWidget(body);
    v->addStretch();

    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    outer->addWidget(area);
    // Must come last, since _show() uses both period buttons and _body.
    _show();
}

// Takes both ends as ISO days without checking or reordering them. A start after the end gives a
// report in which no entry matches.
void HealthReportScreen::setPeriod(std::string from, std::string to) {
    _from = std::move(from);
    _to = std::move(to);
    _show();
}

report::HealthReport HealthReportScreen::buildReport() const {
    // The pointer turns null when the repository is destroyed; the page then shows an empty
    // report.
    if (!_repo) return {};
    return makeReport(*_repo, _dogId, _from, _to);
}

QCoro::Task<> HealthReportScreen::pick(bool start) {
    // The page can be destroyed while the calendar is open, so after the co_await members are
    // reached only through this pointer, once it has been checked.
    QPointer<HealthReportScreen> self(this);
    QDate initial = dayFromIso(start ? _from : _to);
    // A stored day that cannot be parsed makes the calendar open on today.
    if (!initial.isValid()) initial = zelvori::now().date();
    const auto day = co_await pickDay(this, initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
    // No day means the dialog was cancelled, and the period stays as it was.
    if (!self || !day) co_return;
    if (start) self->_from = _iso(*day);
    else self->_to = _iso(*day);
    self->_show();
}

void HealthReportScreen::print() {
    const QString title = buildReport().title;
    QPointer<DogRepository> repo = _repo;
    // Captures copies of the id and the period and a guarded repository pointer, not the page, so
    // it can run after the page is gone. The report is made when the function runs, not at the
    // click. The captures belong to the lambda object, so read them before any co_await that might
    // be added.
    PdfBuildFn build = [repo, dogId = _dogId, from = _from, to = _to]() -> QCoro::Task<QByteArray> {
        // Without a repository there is nothing to print, and the result is an empty byte array.
        if (!repo) co_return QByteArray();
        co_return print::buildHealthReportPdf(makeReport(*repo, dogId, from, to));
    };
    [[maybe_unused]] auto task = outputPdf(this, std::move(build), title);
}

// Refreshes the button texts and replaces the whole body. The buttons lie outside _body, so a
// click never deletes the widget that sent it.
void HealthReportScreen::_show() {
    _fromButton->setText(zelvori::tr("rep.from", "Von") + QStringLiteral(": ") + _de(_from));
    _toButton->setText(zelvori::tr("rep.to", "Bis") + QStringLiteral(": ") + _de(_to));

    // Deleting a layout item does not delete its widget, so both are deleted. This happens at once
    // and not later, so a search by object name finds no old labels afterwards.
    while (QLayoutItem* item = _body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const report::HealthReport r = buildReport();
    auto* title = label(r.title, this, false, 1.5, true);
    title->setObjectName(QStringLiteral("reportTitle"));
    _body->addWidget(title);
    auto* subtitle = label(r.subtitle, this, true);
    subtitle->setObjectName(QStringLiteral("reportSubtitle"));
    _body->addWidget(subtitle);

    _body->addWidget(_title(r.heading, this));
    auto* facts = new QWidget;
    facts->setObjectName(QStringLiteral("reportFacts"));
    auto* grid = new QGridLayout(facts);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    for (size_t i = 0; i < r.facts.size(); ++i) {
        auto* key = label(r.facts[i].first, this, true);
        key->setFixedWidth(150);
        grid->addWidget(key, static_cast<int>(i), 0, Qt::AlignTop);
        // An empty fact keeps its row and shows a dash, so the reader sees that nothing is
        // recorded.
        grid->addWidget(label(r.facts[i].second.isEmpty() ? QStringLiteral("–") : r.facts[i].second, this), static_cast<int>(i), 1);
    }
    grid->setColumnStretch(1, 1);
    _body->addWidget(facts);

    for (const auto& s : r.sections) {
        _body->addWidget(_title(s.title, this));
        // Without headers the section is plain text, and emptyText carries its content, such as
        // the run count and distance of the training section. With headers but no rows a dash
        // stands in for the table.
        if (s.headers.isEmpty()) {
            auto* l = label(s.emptyText, this);
            l->setObjectName(QStringLiteral("sectionText"));
            _body->addWidget(l);
        } else if (s.rows.empty()) {
            auto* l = label(QStringLiteral("–"), this);
            l->setObjectName(QStringLiteral("sectionText"));
            _body->addWidget(l);
        } else {
            _body->addWidget(sectionTable(s, this));
        }
    }
    auto* foot = label(r.footnote, this, true, 0.85);
    foot->setObjectName(QStringLiteral("reportFootnote"));
    foot->setContentsMargins(0, 12, 0, 0);
    _body->addWidget(foot);
}

}  // namespace zelvori::screens
