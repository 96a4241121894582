/*
 * Builds a form for one plan's weather, fills it from the stored values or a forecast, and patches
 * the result into the "trainings" collection. weatherDialog looks the plan up and hands the dialog
 * its own copy, from which the constructor takes the stored weather and sets up the fields. fetch
 * changes only what is on screen; save reads the fields and writes. Temperatures go through
 * _setTemp and _readTemp, which keep the exact value behind the displayed text. fetch can outlast
 * the dialog, so after its wait it checks that the dialog still exists before touching members.
 */
#include "screens/weather/weather_dialog.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/patch_guard.h"
#include "weather/forecast.h"
#include "weather/plan_weather.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// A choice that is not focused lets the wheel scroll the dialog instead of changing the value.
class WxWheelGuard : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            if (auto* w = qobject_cast<QWidget*>(watched); w && !w->hasFocus()) {
                // Both steps are needed: returning true keeps the event from the box, and ignoring
                // it leaves it unaccepted, so Qt offers it to the parent widgets.
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The layout makes the new box the parent of the field, so the field lives and dies with it; the
// caller has to place the box in a layout of its own.
QWidget* wxLabelled(const QString& label, QWidget* field) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* l = new QLabel(label, box);
    l->setStyleSheet(QStringLiteral("font-size: 11px;"));
    col->addWidget(l);
    col->addWidget(field);
    return box;
}

// Entries (shown text, stored value) after "—"; starts on the stored value when it is one of them.
QComboBox* wxChoice(const std::vector<std::pair<QString, QString>>& entries, const std::string& current, QObject* guard) {
    auto* box = new QComboBox;
    // The dash carries an empty string as data, so leaving it selected reads back as no value.
    box->addItem(QStringLiteral("—"), QString());
    for (const auto& [text, value] : entries) box->addItem(text, value);
    // findData gives -1 for a value that is not listed, and the box then falls back to the dash at
    // index 0.
    const int at = box->findData(QString::fromStdString(current));
    box->setCurrentIndex(at < 0 ? 0 : at);
    // Qt's WheelFocus policy would let the wheel itself focus the box, and the guard's focus check
    // would then let the value change.
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(guard);
    return box;
}

// An empty or unlisted value moves the box back to the dash, so an earlier choice does not survive
// it.
void wxChoose(QComboBox* box, const std::string& value) {
    const int at = box->findData(QString::fromStdString(value));
    box->setCurrentIndex(at < 0 ? 0 : at);
}

// Reads the item's data and not its translated text, so the saved value does not depend on the
// interface language.
std::string wxChosen(const QComboBox* box) { return box->currentData().toString().toStdString(); }

std::string wxStoredText(const Doc& map, std::string_view key) {
    const Doc* v = field(map, key);
    return v ? asText(*v) : std::string();
}

// The translated texts carry "°C" literally; if the unit label is "°F", "Min. °C" becomes "Min.
// °F".
QString wxTempLabel(const char* key, const char* fallback) {
    return zelvori::tr(key, fallback).replace(QStringLiteral("°C"), units::unitLabel("temp"));
}

}  // namespace

WeatherDialog::WeatherDialog(Session& session, std::string planId, Doc plan, QWidget* parent)
    : ZelvDialog(parent), _session(&session), _planId(std::move(planId)), _plan(std::move(plan)) {
    setObjectName(QStringLiteral("weatherDialog"));
    // The dialog deletes itself on closing, so nobody else may delete it, and code that resumes
    // later must check that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    // Missing or non-object weather becomes an empty object, so the lookups below simply find no
    // values.
    if (const Doc* w = field(_plan, "weather"); w && w->is_object()) _stored = *w;
    else _stored = Doc::object();
    auto* guard = new WxWheelGuard(this);

    setTitle(zelvori::tr("wx.title", "Wetter für den Tag"));
    setScrollable(true);
    setFixedWidth(420);

    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* what = new QLabel(qs(str(_plan, "date")) + QStringLiteral(" ") + qs(str(_plan, "time")) + QStringLiteral(" · ") + qs(str(_plan, "teamName")));
    what->setObjectName(QStringLiteral("planLine"));
    what->setWordWrap(true);
    col->addWidget(what);

    _fetch = styledButton(zelvori::tr("wx.fetch", "🌐 Prognose abrufen"), kOutlined);
    _fetch->setObjectName(QStringLiteral("fetchButton"));
    // A QCoro task starts at once and runs on after its Task object is gone, so dropping t here
    // does not cancel the fetch.
    connect(_fetch, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = fetch(); });
    col->addWidget(_fetch);

    _status = new QLabel;
    _status->setObjectName(QStringLiteral("statusLabel"));
    _status->setWordWrap(true);
    _status->setStyleSheet(QStringLiteral("font-size: 12px;"));
    _status->setVisible(false);
    col->addWidget(_status);

    auto* temps = new QHBoxLayout;
    temps->setSpacing(10);
    for (auto [f, key, fallback, name] : {std::tuple{&_low, "wx.tmin", "Min. °C", "lowField"}, std::tuple{&_high, "wx.tmax", "Max. °C", "highField"}}) {
        f->edit = new QLineEdit;
        f->edit->setObjectName(QString::fromLatin1(name));
        f->edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The edit must exist by now, since _setTemp writes into it. A missing key gives a null
        // Doc and therefore an empty field.
        _setTemp(*f, _stored.value(f == &_low ? "tmin" : "tmax", Doc()));
        temps->addWidget(wxLabelled(wxTempLabel(key, fallback), f->edit), 1);
    }
    col->addLayout(temps);

    _wind = wxChoice({{zelvori::tr("wind.calm", "Windstill"), QStringLiteral("Windstill")},
                      {zelvori::tr("wind.light", "Leicht"), QStringLiteral("Leicht")},
                      {zelvori::tr("wind.strong", "Stark"), QStringLiteral("Stark")}},
                     wxStoredText(_stored, "wind"), guard);
    _wind->setObjectName(QStringLiteral("windBox"));
    col->addWidget(wxLabelled(zelvori::tr("wx.wind", "Wind"), _wind));

    // The second strings are matched exactly, including case, against the stored and the fetched
    // value; "Regen" would not select "regen".
    _precip = wxChoice({{zelvori::tr("wx.p_none", "Kein Niederschlag"), QStringLiteral("kein")},
                        {zelvori::tr("wx.p_rain", "Regen"), QStringLiteral("regen")},
                        {zelvori::tr("wx.p_snow", "Schnee"), QStringLiteral("schnee")}},
                       wxStoredText(_stored, "precip"), guard);
    _precip->setObjectName(QStringLiteral("precipBox"));
    col->addWidget(wxLabelled(zelvori::tr("wx.precip", "Niederschlag"), _precip));

    // The trail condition and the note are entered by hand only; fetch leaves both as they are.
    _trail = wxChoice({{zelvori::tr("trail.good", "Gut"), QStringLiteral("Gut")},
                       {zelvori::tr("trail.medium", "Mittel"), QStringLiteral("Mittel")},
                       {zelvori::tr("trail.bad", "Schlecht"), QStringLiteral("Schlecht")}},
                      wxStoredText(_stored, "trail"), guard);
    _trail->setObjectName(QStringLiteral("trailBox"));
    col->addWidget(wxLabelled(zelvori::tr("wx.trail", "Trailzustand"), _trail));

    _note = new QLineEdit(qs(wxStoredText(_stored, "note")));
    _note->setObjectName(QStringLiteral("noteField"));
    col->addWidget(wxLabelled(zelvori::tr("wx.note", "Notiz"), _note));

    auto* hint = new QLabel(zelvori::tr("wx.set_hint", "Hinweise, keine Vorgaben: Grenzwerte bitte mit Tierarzt oder Trainer abstimmen."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("font-size: 11px; color: %1;").arg(ZelvColors::of(this).muted.name()));
    col->addWidget(hint);
    col->addStretch(1);
    setContent(content);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("saveButton"));
    connect(_save, &QPushButton::clicked, this, &WeatherDialog::save);
    addAction(_save);
    // Tall enough for the whole form and a two-line status where the window allows; it scrolls otherwise.
    resize(420, content->sizeHint().height() + 230);
}

// Sets text, shownText and value together, because _readTemp relies on them matching. With Celsius
// as the unit, 3.6 shows as "4" while value stays 3.6.
void WeatherDialog::_setTemp(TempField& f, const Doc& celsius) {
    const QString text = celsius.is_null() ? QString() : units::unitN("temp", celsius, 0);
    f.edit->setText(text);
    f.shownText = text;
    f.value = text.isEmpty() ? std::nullopt : asNumber(Doc(asText(celsius)));
}

std::optional<double> WeatherDialog::_readTemp(const TempField& f) const {
    // Compares texts instead of tracking edits: with "4" shown for 3.6, typing 5 and then 4 again
    // still returns 3.6. Any other text is parsed in the displayed unit.
    if (f.edit->text() == f.shownText) return f.value;
    return units::unitParse("temp", f.edit->text());
}

void WeatherDialog::_setStatus(const QString& text) {
    _status->setText(text);
    _status->setVisible(!text.isEmpty());
}

QCoro::Task<> WeatherDialog::fetch() {
    // fetch is public, so the disabled button alone would not stop a second run; _busy does.
    if (_busy || !_session || !_session->repo()) co_return;
    // Tells after the wait whether the dialog was deleted while the request was running.
    QPointer<WeatherDialog> self(this);
    const Cfg cfg = _session->repo()->cfg();
    const auto lat = cfg.lat.empty() ? std::nullopt : readNumber(cfg.lat);
    const auto lon = cfg.lon.empty() ? std::nullopt : readNumber(cfg.lon);
    // Tests for presence, not for zero, so a latitude or longitude of 0 is accepted. Leaving here
    // comes before _busy is set, so nothing has to be reset.
    if (!lat || !lon) {
        _setStatus(zelvori::tr("wx.no_loc", "Bitte zuerst den Standort des Kennels eintragen (Mehr → Einstellungen → Kennel)."));
        co_return;
    }
    _busy = true;
    _fetch->setEnabled(false);
    _setStatus(QStringLiteral("…"));
    // Three outcomes are told apart below: a failure text, no summary without a failure (the day
    // is out of range), or a summary to fill in.
    std::optional<Doc> summary;
    QString failure;
    try {
        summary = co_await weather::wxFetch(asText(_plan.value("date", Doc())), *lat, *lon);
    } catch (const weather::WxError& e) {
        // The handlers touch only locals, because the dialog may already be gone here. The ": "
        // also keeps failure non-empty when both type and text are empty.
        failure = QString::fromStdString(e.type) + QStringLiteral(": ") + QString::fromStdString(e.text);
    } catch (const std::exception& e) {
        failure = QStringLiteral("Error: ") + QString::fromUtf8(e.what());
    }
    // Closed meanwhile: the answer has nowhere to go.
    if (!self) co_return;
    if (!failure.isEmpty()) {
        // Splits at the first ": ", so "Error: Host not found" gives "Error" and "Host not found".
        // Runs of whitespace, line breaks included, shrink to one space, and the text is cut at
        // 170 characters.
        const qsizetype colon = failure.indexOf(QStringLiteral(": "));
        QString text = failure.mid(colon + 2);
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        _setStatus(zelvori::tr("ux.s071", "Kein Netz – Werte bitte von Hand eintragen.") + QStringLiteral(" (") + failure.left(colon) + QStringLiteral(": ") +
                   text.left(170) + QStringLiteral(")"));
    } else if (!summary) {
        _setStatus(zelvori::tr("wx.too_far", "Eine Prognose gibt es nur für etwa die nächsten 9 Tage."));
    } else {
        // Going through _setTemp keeps the forecast's exact value for saving; a temperature
        // missing from the summary empties its field.
        _setTemp(_low, summary->value("tmin", Doc()));
        _setTemp(_high, summary->value("tmax", Doc()));
        wxChoose(_wind, wxStoredText(*summary, "wind"));
        wxChoose(_precip, wxStoredText(*summary, "precip"));
        _setStatus(zelvori::tr("wx.fetched", "Prognose übernommen (MET Norway). Bitte prüfen und speichern."));
    }
    _busy = false;
    _fetch->setEnabled(true);
}

void WeatherDialog::save() {
    // _session is a QPointer and turns null when the session is destroyed; without a session or
    // repository there is nowhere to write, so the dialog closes as rejected.
    DogRepository* repo = _session ? _session->repo() : nullptr;
    if (!repo) {
        reject();
        return;
    }
    weather::WeatherEntry entry;
    entry.tmin = _readTemp(_low);
    entry.tmax = _readTemp(_high);
    entry.wind = wxChosen(_wind);
    entry.precip = wxChosen(_precip);
    entry.trail = wxChosen(_trail);
    entry.note = _note->text().toStdString();
    const std::string member = _session->membership() ? _session->membership()->name : std::string();
    Doc fields = Doc::object();
    // The patch holds the "weather" key alone. The previously stored weather is passed along with
    // the new entry, the member's name (empty without a membership) and the time in milliseconds.
    fields["weather"] = weather::dialogWeather(_stored, entry, member, now().toMSecsSinceEpoch());
    // The dialog is accepted only when the patch reports success, so its result tells whether the
    // weather was written.
    if (!patchIfStored(this, *repo, "trainings", _planId, fields)) {
        reject();
        return;
    }
    accept();
}

QCoro::Task<> weatherDialog(QWidget* context, Session& session, std::string planId) {
    DogRepository* repo = session.repo();
    if (!repo) co_return;
    const DocMap& plans = repo->collection("trainings");
    auto it = plans.find(planId);
    if (it == plans.end()) co_return;
    // The constructor takes the plan by value, so neither the iterator nor the collection is
    // needed during the wait. The dialog frees itself on closing, hence no delete here.
    auto* dialog = new WeatherDialog(session, planId, it->second, context);
    co_await ZelvDialog::openAndWait(dialog);
}

}  // namespace zelvori::screens
