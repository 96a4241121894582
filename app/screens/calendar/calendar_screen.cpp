/*
 * Shows a month grid with coloured dots, cards for the plans and care entries of the selected day,
 * and the editable list of that day's events. Two dates carry the state: _day, the selected day,
 * and _month, the first day of the month shown; each can change without the other. The constructor
 * hands a CrudScreen callbacks that read these fields when they are called, so setDay() and the
 * month steps change a field first and then call rebuild(). The grid and the cards come back
 * through the header callback, while the events come through the filter. Taps in the grid are
 * queued rather than run at once.
 */
#include "screens/calendar/calendar_screen.h"

#include "calendar/calendar.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/crud_screen.h"
#include "core/ui/icons.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/health.h"
#include "screens/common/page_registry.h"
#include "screens/common/weekday.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <set>

namespace zelvori::screens {

namespace {

// Gives the text form used as the day key throughout, such as "2025-03-14". Year, month and day
// have fixed widths in it, so two keys compare as their dates do. An invalid date gives an empty
// string.
std::string iso(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

// m must lie between 1 and 12, because the array is read at m - 1 without a check. The German name
// is handed to tr() along with the key.
QString monthName(int m) {
    static const char* names[] = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                  "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // tr-keys: cal.m{1,2,3,4,5,6,7,8,9,10,11,12}
    return zelvori::tr("cal.m" + std::to_string(m), names[m - 1]);
}

// One day of the month grid: number, up to four dots, selection and today marks.
class DayCell : public QWidget {
public:
    // The cell is a snapshot: dots and marks are fixed here, and a change of day or data needs a
    // new cell. "selected" and "today" are also set as dynamic properties, so they can be read
    // from outside although the fields are private.
    DayCell(int number, std::vector<QColor> dots, bool selected, bool today, std::function<void()> onTap)
        : _number(number), _dots(std::move(dots)), _selected(selected), _today(today), _onTap(std::move(onTap)) {
        setFixedHeight(46);
        setMinimumWidth(30);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", selected);
        setProperty("today", today);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ZelvColors& c = ZelvColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half the outline lies outside the rectangle it is drawn on. The inset of 1.5 on each
        // side leaves room for that even at today's thicker pen, which would otherwise be cut off
        // at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor bg = c.accent;
        bg.setAlphaF(0.25);
        // Today and the selection use separate means, outline and fill, so a cell that is both
        // shows both.
        p.setPen(QPen(_today ? c.accent2 : c.border, _today ? 1.5 : 1));
        p.setBrush(_selected ? QBrush(bg) : Qt::NoBrush);
        p.drawRoundedRect(r, 8, 8);
        QFont f = font();
        f.setWeight(_selected ? QFont::Bold : QFont::Medium);
        p.setFont(f);
        p.setPen(c.text);
        p.drawText(QRectF(r.left(), r.top() + 4, r.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(_number));
        const double d = 6, gap = 3;
        // Width of the whole row of dots, used to centre it: four dots take 4 * 6 + 3 * 3 = 33
        // pixels. The empty case is split off because size() is unsigned and size() - 1 would wrap
        // around to a huge number.
        const double total = _dots.size() * d + (_dots.empty() ? 0 : (_dots.size() - 1) * gap);
        double x = r.center().x() - total / 2;
        p.setPen(Qt::NoPen);
        for (const QColor& col : _dots) {
            p.setBrush(col);
            // In a cell 46 high the inner rectangle ends at 44.5, so the dots span 32.5 to 38.5
            // and stay clear of the number, which is drawn between 5.5 and 25.5.
            p.drawEllipse(QRectF(x, r.bottom() - 12, d, d));
            x += d + gap;
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    int _number;
    std::vector<QColor> _dots;
    bool _selected, _today;
    std::function<void()> _onTap;
};

// A compact entry of the day section, framed in its colour.
class DayCard : public QFrame {
public:
    // An empty onTap makes a card that is only read: it gets no chevron and no hand cursor, and
    // "tappable" is false. An empty second text leaves out the second label, so no blank line
    // remains.
    DayCard(const QString& title, const QString& second, QColor color, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("dayCard"));
        setProperty("tappable", static_cast<bool>(_onTap));
        color.setAlphaF(0.6);
        // The selector names the object because QLabel is itself a QFrame; a plain QFrame rule
        // would frame the labels inside the card as well. HexArgb is needed to keep the alpha set
        // above, since the default form of name() drops it.
        setStyleSheet(QStringLiteral("QFrame#dayCard { border: 1px solid %1; border-radius: 12px; }").arg(color.name(QColor::HexArgb)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 10, 8);
        auto* col = new QVBoxLayout;
        col->setSpacing(2);
        auto* t = new QLabel(title);
        t->setObjectName(QStringLiteral("dayCardTitle"));
        t->setWordWrap(true);
        QFont f = t->font();
        f.setWeight(QFont::Bold);
        t->setFont(f);
        col->addWidget(t);
        if (!second.isEmpty()) {
            auto* s = new QLabel(second);
            s->setObjectName(QStringLiteral("dayCardText"));
            s->setWordWrap(true);
            s->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
            col->addWidget(s);
        }
        // The text column takes all spare width, which pushes the chevron to the right edge.
        row->addLayout(col, 1);
        if (_onTap) {
            auto* chev = new QLabel(QStringLiteral("›"));
            chev->setObjectName(QStringLiteral("chevron"));
            row->addWidget(chev, 0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
        }
    }
    void tap() {
        if (_onTap) _onTap();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) tap();
    }

private:
    std::function<void()> _onTap;
};

// Drops empty parts before joining, so no separator is left hanging. The parts "2025-03-30", "–
// 2025-04-02", "" and "" with a space between them give "2025-03-30 – 2025-04-02".
QString joinNonEmpty(const QStringList& parts, const QString& sep) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(sep);
}

}  // namespace

// Qt counts Monday as 1 and Sunday as 7, so this maps Monday to 0 and Sunday to 6. For March 2025,
// which starts on a Saturday, it is (6 + 6) % 7 = 5.
int calendarLead(const QDate& firstOfMonth) { return (firstOfMonth.dayOfWeek() + 6) % 7; }

// Adding 6 before the division rounds up to whole weeks. March 2025 has 5 empty cells and 31 days,
// so (5 + 31 + 6) / 7 = 6 rows; a February of 28 days that starts on a Monday needs just (0 + 28 +
// 6) / 7 = 4.
int calendarRows(const QDate& firstOfMonth) {
    return (calendarLead(firstOfMonth) + firstOfMonth.daysInMonth() + 6) / 7;
}

// Compares with the stored German type, not with the translated label, so the colour does not
// depend on the chosen language. A type not listed here gets the muted colour. The two literal
// colours stay the same whatever palette is passed in.
QColor careColor(const std::string& type, const ZelvColors& c) {
    if (type == "Beobachtung" || type == "Krallen") return c.warn;
    if (type == "Tierarzt" || type == "Verletzung" || type == "Läufigkeit") return c.danger;
    if (type == "Fütterung") return QColor(0x8B, 0xD3, 0xA0);
    if (type == "Impfung") return c.accent2;
    if (type == "Wurmkur") return c.accent;
    if (type == "Medikament") return QColor(0xC9, 0xA6, 0xFF);
    return c.muted;
}

CalendarScreen::CalendarScreen(DogRepository& repo, std::optional<std::string> openId, std::optional<std::string> initialDay,
                               QWidget* parent)
    : QWidget(parent), _repo(repo) {
    setObjectName(QStringLiteral("calendarScreen"));
    const QDate today = zelvori::now().date();
    QDate start;
    if (initialDay) {
        // Only the first ten characters are parsed, so a value with a time after the date, such as
        // "2025-03-14T09:30", still selects that day.
        start = QDate::fromString(qs(initialDay->substr(0, 10)), Qt::ISODate);
    }
    // A missing or unreadable initial day leaves start invalid and falls back to today. _month is
    // set to the first of that month, which calendarLead() and the month steps rely on.
    _day = start.isValid() ? start : today;
    _month = QDate(_day.year(), _day.month(), 1);

    // The role is read once, here. A change of role during the screen's life does not alter what
    // it offers.
    const bool manager = isManager(_repo.membership().role);
    const std::string uid = _repo.uid();
    CrudOptions o;
    o.coll = "events";
    o.title = zelvori::tr("mod.calendar", "Kalender");
    o.itemLabel = zelvori::tr("cal.item", "Termin");
    o.itemLabelNow = [] { return zelvori::tr("cal.item", "Termin"); };
    o.icon = "event";
    o.canEdit = manager;
    // The first text of each kind is the stored value and the second its label. titleOf and
    // _tourButton() compare with the stored one, so changing it would detach existing events from
    // their symbol and from the tour button.
    o.fields = {
        {"kind", zelvori::tr("cal.kind", "Art des Termins"), FieldKind::select,
         {{"Arzttermin", zelvori::tr("cal.k_vet", "Arzttermin")},
          {"Touranfrage", zelvori::tr("cal.k_request", "Touranfrage")},
          {"Sonstiges", zelvori::tr("cal.k_other", "Sonstiges")}},
         false},
        {"title", zelvori::tr("field.title", "Titel"), FieldKind::text, {}, true},
        {"date", zelvori::tr("field.date", "Datum"), FieldKind::date, {}, true},
        {"time", zelvori::tr("field.time", "Uhrzeit"), FieldKind::time, {}, false},
        {"dateEnd", zelvori::tr("field.date_end", "Enddatum"), FieldKind::date, {}, false},
        {"staffId", zelvori::tr("cal.f_person", "Für Person (optional)"), FieldKind::person, {}, false},
        {"note", zelvori::tr("field.note", "Notiz"), FieldKind::text, {}, false},
    };
    // Builds for example "🩺 Impfung · name (für dich)". A kind that is neither of the two tested
    // gets the pin. The uid is copied into the callback, and the check for an empty staffId keeps
    // an event without a person from counting as the user's own if the uid were empty too.
    o.titleOf = [uid](const Doc& e) {
        const std::string kind = str(e, "kind");
        QString t = kind == "Arzttermin" ? QStringLiteral("🩺") : kind == "Touranfrage" ? QStringLiteral("📩") : QStringLiteral("📌");
        t += QLatin1Char(' ') + qs(asText(e.value("title", Doc())));
        const std::string staffName = str(e, "staffName");
        if (!staffName.empty()) t += QStringLiteral(" · ") + qs(staffName);
        const std::string staffId = str(e, "staffId");
        if (!staffId.empty() && staffId == uid) t += QStringLiteral(" (") + zelvori::tr("cal.for_you", "für dich") + QStringLiteral(")");
        return t;
    };
    o.subtitleOf = [](const Doc& e) {
        const std::string end = str(e, "dateEnd");
        return joinNonEmpty({qs(str(e, "date")), end.empty() ? QString() : QStringLiteral("– ") + qs(end), qs(str(e, "time")),
                             qs(str(e, "note"))},
                            QStringLiteral(" "));
    };
    // Times are sorted as text, which works for two-digit hours: "08:30" comes before "10:00".
    o.sortKey = [](const Doc& e) { return qs(asText(e.value("time", Doc()))); };
    // Reads _day at each call instead of capturing its value, so a rebuild after setDay() filters
    // by the new day. An event over several days passes on each day it covers.
    o.filter = [this](const Doc& e) { return calendar::eventCovers(e, iso(_day)); };
    o.emptyText = zelvori::tr("cal.empty_day", "Keine Termine an diesem Tag.");
    o.header = [this] { return _header(); };
    o.newDefaults = Doc::object();
    // Without a manager role both the tour button and openId are left out, so an event id passed
    // in opens no editor for such a user.
    if (manager) {
        o.trailing = [this](const std::string& id, const Doc& e) { return _tourButton(id, e); };
        o.openId = std::move(openId);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The options are moved into the list here, so everything in them has to be filled in before
    // this line.
    _crud = new CrudScreen(_repo, std::move(o));
    layout->addWidget(_crud);
    _crud->setNewDefaults(_newDefaults());
}

// A new event starts on the selected day with the kind "Sonstiges". The result holds the day as
// text and does not follow _day, which is why setDay() has to hand over a fresh one.
Doc CalendarScreen::_newDefaults() const {
    Doc d = Doc::object();
    d["date"] = iso(_day);
    d["kind"] = "Sonstiges";
    return d;
}

// Leaves _month alone: a day outside the shown month changes the cards and the list, but the grid
// stays where it is. Both the day and the defaults are set before the rebuild.
void CalendarScreen::setDay(const QDate& day) {
    _day = day;
    _crud->setNewDefaults(_newDefaults());
    _crud->rebuild();
}

// As _month is the first of a month, adding months cannot run into a missing day such as 31 April,
// and the result is again a first. From January it goes to December of the year before. The
// selected day stays.
void CalendarScreen::previousMonth() {
    _month = _month.addMonths(-1);
    _crud->rebuild();
}

void CalendarScreen::nextMonth() {
    _month = _month.addMonths(1);
    _crud->rebuild();
}

// Maps each day of the shown month to the care entries falling on it; one entry can stand under
// several days. For March 2025 the range runs from "2025-03-01" to "2025-03-31", both included.
// The map stores pointers to entries instead of copies, so use it at once and do not keep it
// across changes to the repository.
std::map<std::string, std::vector<const Doc*>> CalendarScreen::_careByDay() const {
    std::map<std::string, std::vector<const Doc*>> out;
    const std::string first = iso(_month), last = iso(_month.addDays(_month.daysInMonth() - 1));
    for (const auto& [id, care] : _repo.collection("care"))
        for (const auto& d : calendar::careOccurrences(care, first, last)) out[d].push_back(&care);
    return out;
}

// Collects at most one dot for plans, one for events, and then one for each distinct care type.
// The order matters, as the list is cut at the end: plans and events keep their dots, and surplus
// care types lose theirs.
std::vector<QColor> CalendarScreen::dots(const QDate& day) const {
    if (day.year() != _month.year() || day.month() != _month.month()) return {};
    const ZelvColors& c = ZelvColors::of(this);
    const std::string key = iso(day);
    std::vector<QColor> out;
    bool plan = false;
    for (const auto& [id, p] : _repo.collection("trainings")) {
        const auto days = calendar::tourDays(p);
        if (std::find(days.begin(), days.end(), key) != days.end()) {
            plan = true;
            // One hit is enough, since several plans on a day still share a single dot; the same
            // goes for the events below.
            break;
        }
    }
    if (plan) out.push_back(c.text);
    for (const auto& [id, e] : _repo.collection("events"))
        if (calendar::eventCovers(e, key)) {
            out.push_back(c.accent2);
            break;
        }
    const auto care = _careByDay();
    if (auto it = care.find(key); it != care.end()) {
        std::vector<std::string> seen;
        for (const Doc* d : it->second) {
            const std::string type = str(*d, "type");
            // Repeats are judged by type and not by colour, so "Beobachtung" and "Krallen" on the
            // same day give two dots in the same warning colour.
            if (std::find(seen.begin(), seen.end(), type) != seen.end()) continue;
            seen.push_back(type);
            out.push_back(careColor(type, c));
        }
    }
    // With a plan, an event and three care types there would be five dots; the third care type is
    // dropped.
    if (out.size() > 4) out.resize(4);
    return out;
}

// Everything here is made anew from _day and _month on each call, so nothing in the header has to
// be updated in place. The heading names the selected day even when the grid shows another month.
QWidget* CalendarScreen::_header() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("calendarHeader"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    v->addWidget(_monthView());
    auto* heading = new QLabel(zelvori::tr("ux.termine_am_45", "Termine am {p1}", Doc{{"p1", iso(_day)}}));
    heading->setObjectName(QStringLiteral("dayHeading"));
    QFont f = heading->font();
    f.setWeight(QFont::DemiBold);
    f.setPixelSize(16);
    heading->setFont(f);
    heading->setContentsMargins(0, 8, 0, 0);
    v->addWidget(heading);
    v->addWidget(_dayCards());
    return box;
}

QWidget* CalendarScreen::_monthView() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    auto* nav = new QHBoxLayout;
    auto* prev = new QToolButton;
    prev->setObjectName(QStringLiteral("prevMonth"));
    prev->setText(QStringLiteral("‹"));
    prev->setToolTip(zelvori::tr("ui.vorheriger_monat_80", "Vorheriger Monat"));
    prev->setAutoRaise(true);
    auto* next = new QToolButton;
    next->setObjectName(QStringLiteral("nextMonth"));
    next->setText(QStringLiteral("›"));
    next->setToolTip(zelvori::tr("ui.nachster_monat_81", "Nächster Monat"));
    next->setAutoRaise(true);
    for (auto* b : {prev, next}) {
        QFont bf = b->font();
        bf.setPixelSize(24);
        b->setFont(bf);
        b->setFixedSize(40, 40);
    }
    auto* title = new QLabel(monthName(_month.month()) + QLatin1Char(' ') + QString::number(_month.year()));
    title->setObjectName(QStringLiteral("monthTitle"));
    title->setAlignment(Qt::AlignCenter);
    QFont tf = title->font();
    tf.setPixelSize(17);
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    QPointer<CalendarScreen> self = this;
    // The header is rebuilt by these buttons; defer so the button is not deleted under its own signal.
    connect(prev, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { previousMonth(); }, Qt::QueuedConnection); });
    connect(next, &QToolButton::clicked, this, [this] { QMetaObject::invokeMethod(this, [this] { nextMonth(); }, Qt::QueuedConnection); });
    nav->addWidget(prev);
    nav->addWidget(title, 1);
    nav->addWidget(next);
    v->addLayout(nav);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    for (int i = 0; i < 7; ++i) {
        auto* h = new QLabel(shortWeekday(i + 1));
        h->setAlignment(Qt::AlignCenter);
        QFont hf = h->font();
        hf.setPixelSize(12);
        h->setFont(hf);
        h->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
        grid->addWidget(h, 0, i);
        grid->setColumnStretch(i, 1);
    }
    // The grid has rows * 7 places, and place i stands for day i + 1 - lead. In March 2025 the
    // lead is 5, so i = 5 is the 1st in the Saturday column and i = 35 is the 31st in the Monday
    // column. Places below 1 or above 31 become blanks.
    const int lead = calendarLead(_month), days = _month.daysInMonth(), rows = calendarRows(_month);
    const QDate today = zelvori::now().date();
    for (int i = 0; i < rows * 7; ++i) {
        const int n = i + 1 - lead;
        if (n < 1 || n > days) {
            auto* blank = new QWidget;
            // Same height as a DayCell, so blanks and days line up.
            blank->setFixedHeight(46);
            // Row 0 of the layout holds the weekday names, hence the 1 added to the week's index.
            grid->addWidget(blank, 1 + i / 7, i % 7);
            continue;
        }
        const QDate d(_month.year(), _month.month(), n);
        auto* cell = new DayCell(n, dots(d), d == _day, d == today,
                                 [this, d] { QMetaObject::invokeMethod(this, [this, d] { setDay(d); }, Qt::QueuedConnection); });
        cell->setObjectName(QStringLiteral("cell_") + d.toString(Qt::ISODate));
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    v->addLayout(grid);
    box->setProperty("rows", rows);
    return box;
}

// Plans come first, then care entries, each in the order of its collection. Events get no card, as
// the list below shows them.
QWidget* CalendarScreen::_dayCards() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("dayCards"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    const std::string day = iso(_day);
    QPointer<CalendarScreen> self = this;

    for (const auto& [id, plan] : _repo.collection("trainings")) {
        if (!calendar::eventCovers(plan, day)) continue;
        const bool done = str(plan, "status") == "durchgeführt";
        QString name = qs(str(plan, "tourName"));
        // The name falls back step by step: tourName, then type, then kind, then the general word
        // for a training.
        if (name.isEmpty()) name = plan.contains("type") ? qs(asText(plan["type"])) : plan.contains("kind") ? qs(asText(plan["kind"])) : zelvori::tr("kind.training", "Training");
        QString title = (done ? QStringLiteral("🏁") : QStringLiteral("📅")) + QLatin1Char(' ') + name;
        if (plan.contains("distKm")) {
            title += QStringLiteral(" · ");
            if (plan["distKm"].is_number()) title += units::unitF("dist", plan["distKm"]);
        }
        QStringList dogNames;
        for (const auto& dog : list(plan, "dogIds")) dogNames << qs(_repo.nameOf(asText(dog)));
        QStringList who;
        for (const auto& n : list(plan, "assignedNames"))
            if (!asText(n).empty()) who << qs(asText(n));
        const QString second = joinNonEmpty({dogNames.join(QStringLiteral(", ")),
                                             who.isEmpty() ? QString() : QStringLiteral("👤 ") + who.join(QStringLiteral(", "))},
                                            QStringLiteral("\n"));
        // The callback runs long after this loop, so it keeps its own copy of the id and holds the
        // screen through a QPointer, which turns null when the screen is destroyed.
        const std::string planId = id;
        auto open = [self, planId, done] {
            if (!self) return;
            Doc args = Doc::object();
            args["trainingId"] = planId;
            // A plan that was carried out opens the analysis with its id and an empty result list;
            // any other status opens the plan view.
            if (done) {
                args["results"] = Doc::array();
                openPage(self, "TrainingAnalysisScreen", self->_repo, args, zelvori::tr("nav.training", "Training"));
            } else {
                Doc a = Doc::object();
                a["planId"] = planId;
                openPage(self, "PlanViewScreen", self->_repo, a, zelvori::tr("nav.training", "Training"));
            }
        };
        v->addWidget(new DayCard(title, second, c.text, open));
    }

    for (const auto& [id, care] : _repo.collection("care")) {
        // With the same day as start and end, the range asks whether the entry falls on this very
        // day.
        if (calendar::careOccurrences(care, day, day).empty()) continue;
        const std::string type = str(care, "type");
        // The stored type is the German word; the card names it in the chosen language.
        QString title = health::careTypeLabel(type);
        const std::string med = str(care, "medName");
        if (!med.empty()) title += QStringLiteral(" (") + qs(med) + QLatin1Char(')');
        const std::string dogId = str(care, "dogId");
        title += QStringLiteral(" · ") + qs(_repo.nameOf(dogId));
        const std::string time = str(care, "time");
        if (!time.empty()) title += QStringLiteral("  ") + qs(time);
        QString whoLine;
        // The assigned person takes precedence, and who entered the entry is shown only when
        // nobody is assigned. With neither, the line stays empty and is left out below.
        if (!str(care, "assigneeName").empty()) whoLine = QStringLiteral("👤 ") + qs(str(care, "assigneeName"));
        else if (!str(care, "byName").empty())
            whoLine = QStringLiteral("✍ ") + zelvori::tr("cal.entered_by", "eingetragen von") + QLatin1Char(' ') + qs(str(care, "byName"));
        // Joined in two steps: dose and note share one line with a dot between them, and the
        // person goes on the next line.
        const QString second = joinNonEmpty(
            {joinNonEmpty({qs(str(care, "dose")), qs(str(care, "note"))}, QStringLiteral(" · ")), whoLine}, QStringLiteral("\n"));
        // Stays empty if the entry names no dog or one that is no longer in the repository. The
        // card then cannot be tapped and so never opens a page for a missing dog.
        std::function<void()> open;
        if (!dogId.empty() && _repo.dogs().count(dogId)) {
            open = [self, dogId] {
                if (!self) return;
                Doc a = Doc::object();
                a["dogId"] = dogId;
                openPage(self, "DogDetailScreen", self->_repo, a, qs(self->_repo.nameOf(dogId)));
            };
        }
        v->addWidget(new DayCard(title, second, careColor(type, c), open));
    }
    return box;
}

// Returns null for every kind except "Touranfrage", and only those events get the button.
QWidget* CalendarScreen::_tourButton(const std::string&, const Doc& event) {
    if (str(event, "kind") != "Touranfrage") return nullptr;
    auto* b = new QToolButton;
    b->setObjectName(QStringLiteral("planTour"));
    b->setAutoRaise(true);
    const QIcon icon = zelvIcon("alt_route", ZelvColors::of(this).accent, 22);
    if (icon.isNull()) b->setText(QStringLiteral("🗺"));
    else b->setIcon(icon);
    b->setIconSize(QSize(22, 22));
    b->setToolTip(zelvori::tr("cal.plan_as_tour", "Als Tour planen"));
    // The presets are taken from the event now, so the click needs no reference to it later.
    // Without a date of its own the event passes on the selected day. presetWho is a list with one
    // id, or null when no person is set.
    Doc args = Doc::object();
    const std::string date = str(event, "date");
    args["presetDate"] = date.empty() ? iso(_day) : date;
    args["presetKind"] = "Tour";
    args["presetName"] = asText(event.value("title", Doc()));
    const std::string staffId = str(event, "staffId");
    args["presetWho"] = staffId.empty() ? Doc() : Doc::array({staffId});
    QPointer<CalendarScreen> self = this;
    connect(b, &QToolButton::clicked, this, [self, args] {
        if (!self) return;
        // The captured args are const inside the lambda, so the fixed entries go into a copy, and
        // each click starts from the same presets.
        Doc planArgs = args;
        planArgs["mode"] = "all";
        planArgs["embedded"] = false;
        planArgs["mineOnly"] = false;
        runAction(self, "TrainingScreen::plan", self->_repo, planArgs, zelvori::tr("cal.plan_as_tour", "Als Tour planen"));
    });
    return b;
}

}  // namespace zelvori::screens
