/*
 * Builds the settings page as one column: the device settings, then the kennel form. Device
 * controls write to AppSettings, and a settings change runs _refreshers, which bring texts,
 * colours and selections up to date in place. The kennel form takes another path: cfgFormFill
 * turns the stored document into field texts, and save() passes them through cfgFormSave into the
 * repository. locate() fills in the coordinates and then calls save(). _refreshers and _inputs
 * hold raw widget pointers, so those widgets must stay as long as the block does.
 */
#include "screens/shell/settings_block.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/units.h"
#include "core/ui/colors.h"
#include "core/ui/field_guard.h"
#include "core/ui/icons.h"
#include "core/ui/settings_watch.h"
#include "core/ui/theme.h"
#include "core/ui/translation_notice.h"
#include "core/ui/text_size.h"
#include "core/firebase_rest.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "screens/common/file_pick.h"
#include "screens/shell/more_screen.h"
#include "screens/shell/page_stack.h"
#include "screens/shell/screen_registry.h"
#include "screens/shell/shell_rules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <cmath>
#include <qcoro/qcorotimer.h>

namespace zelvori {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setContentsMargins(0, 14, 0, 6);
    return l;
}

}  // namespace

// A text of the device part with its key, read anew on every language change.
struct SettingsBlock::Text {
    // A null key marks a text that is the same in every language, such as "°C": the fallback is
    // then shown without a lookup. Both pointers are kept uncopied, so they must point to string
    // literals.
    const char* key;
    const char* fallback;
    QString operator()() const { return key ? zelvori::tr(key, fallback) : QString::fromUtf8(fallback); }
};

SettingsBlock::SettingsBlock(Session& session, QWidget* parent) : QWidget(parent), _session(session) {
    setObjectName(QStringLiteral("settingsBlock"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Both builders append to _refreshers, so they run before followSettings hooks up the list.
    // Their order here is also the order on the page.
    _buildDevice(col);
    _buildCfg(col);
    // The page is updated in place: a rebuilt part would take the focus and
    // the scroll position away from where the member just tapped, or the
    // text from a kennel field being typed in.
    followSettings(this, [this] { _refreshDevice(); });
}

SettingsBlock::~SettingsBlock() = default;

// Gives null for a key that is not a form field; _inputs is filled while _buildCfg runs.
QLineEdit* SettingsBlock::input(const std::string& key) const {
    auto it = _inputs.find(key);
    return it == _inputs.end() ? nullptr : it->second;
}

// Covers the kennel form as well, because _buildCfg adds to the same list. The refreshers run in
// the order they were added, and none of them may add another while this loop walks the vector.
void SettingsBlock::_refreshDevice() {
    for (const auto& refresh : _refreshers) refresh();
}

// Needs _device as the parent, so it can be called only after _buildDevice has created it. The
// refresher keeps the two pointers, not copies of the text, so callers have to pass string
// literals.
QLabel* SettingsBlock::_heading(const char* key, const char* fallback) {
    auto* l = heading(zelvori::tr(key, fallback), _device);
    _refreshers.push_back([l, key, fallback] { l->setText(zelvori::tr(key, fallback)); });
    return l;
}

// Builds a row of chips of which one is checked. `current` reads the setting and `choose` writes
// it; both are copied into handlers that run long after this call, so they must not refer to
// locals of the caller. A stored value that equals none of the options leaves all chips unchecked
// at the start.
template <typename T>
QWidget* SettingsBlock::_segmented(const QString& name, std::vector<std::pair<Text, T>> options, std::function<T()> current,
                                   std::function<void(const T&)> choose) {
    auto* box = new QWidget(_device);
    box->setObjectName(name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* group = new QButtonGroup(box);
    group->setExclusive(true);
    for (const auto& [label, value] : options) {
        auto* b = styledButton(label(), kChip, box);
        b->setCheckable(true);
        b->setChecked(value == current());
        group->addButton(b);
        // `options` is gone once this function returns, so the handlers get their own copies of
        // the value and the text.
        const T v = value;
        // A settings change runs the refreshers, which touch this very button, so the write waits
        // until the click has been handled. The timer's lambda holds `choose` and `v` but not the
        // block, and so does not depend on the block still being there.
        QObject::connect(b, &QPushButton::clicked, box, [choose, v] { QTimer::singleShot(0, [choose, v] { choose(v); }); });
        row->addWidget(b);
        const Text text = label;
        // setChecked does not emit clicked, so a refresh never writes the setting back. In an
        // exclusive group Qt ignores unchecking the checked button; checking another one releases
        // it. Going from 1.0 to 1.15, the first chip keeps its mark until the second is checked,
        // which then clears the first.
        _refreshers.push_back([b, text, v, current] {
            b->setText(literalAmpersands(text()));
            b->setChecked(v == current());
        });
    }
    row->addStretch(1);
    return box;
}

void SettingsBlock::_buildDevice(QVBoxLayout* outer) {
    auto& s = AppSettings::instance();
    // Created before anything else here because _heading and _segmented use it as their parent.
    _device = new QWidget(this);
    _device->setObjectName(QStringLiteral("deviceSettings"));
    auto* col = new QVBoxLayout(_device);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // Sets the text now and again on each refresh. It takes any widget with setText, so labels,
    // buttons and check boxes share it; the widget must live as long as the block, since the
    // refresher keeps its pointer.
    const auto retext = [this](auto* w, Text text) {
        w->setText(text());
        _refreshers.push_back([w, text] { w->setText(text()); });
    };

    // Notice on the use of the system.
    auto* notice = new QFrame(_device);
    notice->setObjectName(QStringLiteral("usageNotice"));
    auto* nl = new QVBoxLayout(notice);
    nl->setContentsMargins(12, 10, 12, 6);
    auto* titleRow = new QHBoxLayout();
    auto* warnIcon = new QLabel(notice);
    _refreshers.push_back([this, notice, warnIcon] {
        const ZelvColors& now = ZelvColors::of();
        // QLabel is itself a QFrame, so the selector names the object: a plain QFrame rule would
        // draw the border around the icon and the texts inside as well. The colour is written into
        // the style sheet as a value, which is why it has to be set anew when the theme changes.
        notice->setStyleSheet(QStringLiteral("QFrame#usageNotice { border: 1px solid %1; border-radius: 10px; }").arg(now.warn.name()));
        warnIcon->setPixmap(zelvIconPixmap("warning", now.warn, 20, devicePixelRatioF()));
    });
    titleRow->addWidget(warnIcon);
    auto* title = new QLabel(notice);
    retext(title, {"notice.link", "Hinweise zur Nutzung"});
    QFont bf = title->font();
    bf.setBold(true);
    title->setFont(bf);
    titleRow->addWidget(title, 1);
    nl->addLayout(titleRow);
    auto* text = new QLabel(notice);
    retext(text, {"notice.short", "Zelvori ist eine Hilfe bei der Organisation deines Kennels und ersetzt keinen Tierarzt."});
    text->setWordWrap(true);
    nl->addWidget(text);
    auto* readAll = styledButton({}, kTextButton, notice);
    retext(readAll, {"notice.read_all", "Alle Hinweise lesen"});
    readAll->setObjectName(QStringLiteral("noticeReadAll"));
    connect(readAll, &QPushButton::clicked, this, [this] {
        // The repository is fetched at click time, not when the page is built. A registered action
        // gets the first try; if there is none, the page is pushed instead, and buildFeatureScreen
        // supplies a placeholder when no such screen is registered.
        ScreenArgs args{&_session, _session.repo()};
        if (!runFeatureAction("safetyNotice", this, args))
            pushTitledPage(this, zelvori::tr("notice.link", "Hinweise zur Nutzung"), buildFeatureScreen("SafetyNotice", args, zelvori::tr("notice.link", "Hinweise zur Nutzung")));
    });
    nl->addWidget(readAll, 0, Qt::AlignLeft);
    col->addWidget(notice);

    col->addWidget(_heading("set.theme", "Farbmodus"));
    col->addWidget(_segmented<ThemeMode>(QStringLiteral("setTheme"),
                                         {{{"set.theme_auto", "Automatisch"}, ThemeMode::system},
                                          {{"set.theme_light", "Hell"}, ThemeMode::light},
                                          {{"set.theme_dark", "Dunkel"}, ThemeMode::dark}},
                                         [] { return AppSettings::instance().themeMode(); },
                                         [](const ThemeMode& m) { AppSettings::instance().setTheme(m); }));

    col->addWidget(_heading("set.language", "Sprache"));
    auto* lang = new QComboBox(_device);
    lang->setObjectName(QStringLiteral("setLanguage"));
    // Static so that fillLang and its copy in _refreshers can use it after this function has
    // returned. The combo box has one item per entry in the same order, and fillLang relies on
    // that.
    static const std::pair<const char*, Text> langs[] = {
        {"de", {"ux.deutsch_96", "Deutsch"}},   {"en", {"ux.english_97", "English"}}, {"sv", {"ux.svenska_98", "Svenska"}},
        {"fr", {"ux.franc_ais_99", "Français"}}, {"cs", {"ux.c_es_tina_100", "Čeština"}}, {"no", {"ux.norsk_101", "Norsk"}},
        {"fi", {"ux.suomi_102", "Suomi"}},
    };
    for (const auto& [code, label] : langs) lang->addItem(languageLabel(label(), code), QString::fromLatin1(code));
    // Item i belongs to langs[i], so with "sv" as the current language the loop selects index 2. A
    // code that is not in the table leaves the selection as it was. The items must have been added
    // before, because the loop runs over the existing ones.
    const auto fillLang = [lang] {
        const std::string current = AppSettings::instance().lang();
        for (int i = 0; i < lang->count(); ++i) {
            const auto& [code, label] = langs[i];
            lang->setItemText(i, languageLabel(label(), code));
            if (current == code) lang->setCurrentIndex(i);
        }
    };
    fillLang();
    _refreshers.push_back(fillLang);
    // activated comes only from a choice by the user, not from setCurrentIndex, so the refill in
    // fillLang does not end up here and set the language again.
    connect(lang, qOverload<int>(&QComboBox::activated), this, [this, lang](int i) {
        std::string code = lang->itemData(i).toString().toStdString();
        if (code.empty()) code = "de";
        // The language is set even if the block has been deleted by then; the notice needs a live
        // widget, hence the guarded pointer. It comes after setLang, so the new language already
        // applies.
        QPointer<SettingsBlock> self(this);
        QTimer::singleShot(0, [self, code] {
            AppSettings::instance().setLang(code);
            if (self) [[maybe_unused]] auto t = maybeShowTranslationNotice(self);
        });
    });
    col->addWidget(lang);
    // Offered in every language but German.
    auto* report = styledButton({}, kTextButton, _device);
    retext(report, {"lang.report", "Übersetzungsfehler melden"});
    report->setObjectName(QStringLiteral("setReport"));
    _refreshers.push_back([report] { report->setIcon(zelvIcon("translate", ZelvColors::of().accent2, 18)); });
    connect(report, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = reportTranslation(this); });
    col->addWidget(report, 0, Qt::AlignLeft);
    report->setVisible(s.lang() != "de");
    _refreshers.push_back([report] { report->setVisible(AppSettings::instance().lang() != "de"); });

    col->addWidget(_heading("set.textsize", "Textgröße"));
    // The chips compare doubles with ==, so one is checked only when zoom() gives back exactly
    // 1.0, 1.15 or 1.3. A setter that rounds the factor would leave its chip unmarked.
    col->addWidget(_segmented<double>(QStringLiteral("setTextSize"),
                                      {{{"set.size_normal", "Normal"}, 1.0}, {{"set.size_large", "Groß"}, 1.15}, {{"set.size_xl", "Sehr groß"}, 1.3}},
                                      [] { return AppSettings::instance().zoom(); },
                                      [](const double& z) { AppSettings::instance().setTextScale(z); }));

    col->addWidget(_heading("units.title", "Einheitensystem"));
    col->addWidget(_segmented<std::string>(QStringLiteral("setUnits"),
                                           {{{"units.metric_short", "Metrisch (km, kg, °C)"}, "metric"}, {{"units.us_short", "US (mi, lb, °F)"}, "us"}},
                                           [] { return AppSettings::instance().units(); },
                                           [](const std::string& u) { AppSettings::instance().setUnits(u); }));

    col->addWidget(_heading("units.temp_title", "Temperatur"));
    // The two degree signs have no key, as they read the same in every language.
    col->addWidget(_segmented<std::string>(QStringLiteral("setTempUnit"),
                                           {{{"units.temp_auto", "Automatisch"}, "auto"}, {{nullptr, "°C"}, "c"}, {{nullptr, "°F"}, "f"}},
                                           [] { return AppSettings::instance().tempUnit(); },
                                           [](const std::string& u) { AppSettings::instance().setTempUnit(u); }));
    auto* unitsHint = mutedLabel({}, _device, 12);
    retext(unitsHint, {"units.hint", "Gilt für die ganze App auf diesem Gerät."});
    col->addWidget(unitsHint);

    auto* sound = new QCheckBox(_device);
    retext(sound, {"set.sound", "Ton bei neuen Nachrichten"});
    sound->setObjectName(QStringLiteral("setSound"));
    // Set before toggled is connected, so showing the stored state does not write it back.
    sound->setChecked(s.notifySound());
    connect(sound, &QCheckBox::toggled, this, [](bool on) { QTimer::singleShot(0, [on] { AppSettings::instance().setNotifySound(on); }); });
    _refreshers.push_back([sound] {
        // setChecked emits toggled when the state changes, and the handler would then store the
        // value again from within a refresh. The blocker lasts until the end of this lambda.
        const QSignalBlocker quiet(sound);
        sound->setChecked(AppSettings::instance().notifySound());
    });
    col->addSpacing(10);
    col->addWidget(sound);

    // A track file that recording plays back, for a computer without a GPS receiver.
    col->addWidget(_heading("set.gps_replay", "GPS-Wiedergabe"));
    auto* replayText = mutedLabel({}, _device);
    replayText->setObjectName(QStringLiteral("setGpsReplay"));
    replayText->setWordWrap(true);
    col->addWidget(replayText);
    auto* replayRow = new QHBoxLayout();
    auto* choose = styledButton({}, kTextButton, _device);
    retext(choose, {"set.gps_replay_choose", "GPX- oder NMEA-Datei wählen …"});
    choose->setObjectName(QStringLiteral("setGpsReplayChoose"));
    connect(choose, &QPushButton::clicked, this, [] {
        // The coroutine is still waiting for the file dialog when the click handler returns and
        // `pick` is gone. It therefore captures nothing and keeps the title and the filters in its
        // own frame. When the dialog gives no path, the setting stays as it is.
        auto pick = []() -> QCoro::Task<> {
            const QString title = zelvori::tr("set.gps_replay", "GPS-Wiedergabe");
            const QStringList filters{QStringLiteral("GPX / NMEA (*.gpx *.nmea *.txt *.log)")};
            const auto path = co_await screens::pickFileToOpen(title, filters, "gps replay file");
            if (path) AppSettings::instance().setGpsReplayFile(path->toStdString());
        };
        [[maybe_unused]] auto t = pick();
    });
    replayRow->addWidget(choose);
    auto* clear = styledButton({}, kTextButton, _device);
    retext(clear, {"set.gps_replay_clear", "Entfernen"});
    clear->setObjectName(QStringLiteral("setGpsReplayClear"));
    // Storing an empty path means no replay; fillReplay then shows the text about the location
    // service and hides this button.
    connect(clear, &QPushButton::clicked, this, [] { QTimer::singleShot(0, [] { AppSettings::instance().setGpsReplayFile({}); }); });
    replayRow->addWidget(clear);
    replayRow->addStretch(1);
    col->addLayout(replayRow);
    // Shows only the file name, not the folder: for /tracks/run.gpx the text names run.gpx. The
    // button for removing the file is visible only while one is set.
    const auto fillReplay = [replayText, clear] {
        const QString replay = QString::fromStdString(AppSettings::instance().gpsReplayFile());
        replayText->setText(replay.isEmpty() ? zelvori::tr("set.gps_replay_none", "Keine Datei: Die Aufzeichnung nutzt den Standortdienst des Geräts.")
                                             : zelvori::tr("set.gps_replay_file", "Die Aufzeichnung spielt diese Datei ab: {file}", {{"file", QFileInfo(replay).fileName().toStdString()}}));
        clear->setVisible(!replay.isEmpty());
    };
    fillReplay();
    _refreshers.push_back(fillReplay);

    col->addWidget(_heading("set.menu_title", "Menü-Schnellzugriff"));
    auto* menuHint = mutedLabel({}, _device);
    retext(menuHint, {"set.menu_hint", "Diese Module zusätzlich als eigenen Menüpunkt zwischen Kennel und Mehr anzeigen."});
    col->addWidget(menuHint);
    // The set of check boxes is fixed here. A later refresh updates the label, icon and state of
    // the existing boxes but adds or removes none.
    for (const auto& m : pinnableModules(_session)) {
        auto* pin = new QCheckBox(_device);
        pin->setObjectName(QStringLiteral("pin_") + QString::fromStdString(m.key));
        const std::string key = m.key;
        _refreshers.push_back([pin, icon = m.icon] { pin->setIcon(zelvIcon(icon, ZelvColors::of().accent2, 18)); });
        // Looks the module up again by key because its label is a finished text in the language of
        // the moment. If the module is no longer in the list, the box keeps its last label.
        const auto fillPin = [this, pin, key] {
            for (const auto& module : pinnableModules(_session))
                // "&" in a label would be taken for a shortcut marker.
                if (module.key == key) pin->setText(QString(module.label).replace(QLatin1Char('&'), QStringLiteral("&&")));
            const auto& pinned = AppSettings::instance().pinned();
            // Without the blocker, taking over the stored state would emit toggled and write the
            // pin a second time.
            const QSignalBlocker quiet(pin);
            pin->setChecked(std::find(pinned.begin(), pinned.end(), key) != pinned.end());
        };
        fillPin();
        _refreshers.push_back(fillPin);
        connect(pin, &QCheckBox::toggled, this, [key](bool on) { QTimer::singleShot(0, [key, on] { AppSettings::instance().setPinned(key, on); }); });
        col->addWidget(pin);
    }

    // The role is read once, while the page is built; the other roles get no start mode row.
    if (shell::wkAllowed(_session.role())) {
        col->addWidget(_heading("staff.startmode", "Startoberfläche"));
        auto* start = new QComboBox(_device);
        start->setObjectName(QStringLiteral("setStartMode"));
        // The first entry leaves the choice to the role: workModeOn falls back to wkDefaultWork
        // when the start value is neither "work" nor "dashboard". The order has to match the
        // items, as fillStart uses the same index for both.
        static const std::pair<const char*, Text> modes[] = {
            {"", {"staff.start.default", "Standard (nach Rolle)"}},
            {"dashboard", {"staff.start.dash", "Verwaltung / Dashboard"}},
            {"work", {"staff.start.work", "Outdoor Modus"}},
        };
        for (const auto& [value, label] : modes) start->addItem(label(), QString::fromLatin1(value));
        const auto fillStart = [start] {
            const std::string current = AppSettings::instance().startMode();
            for (int i = 0; i < start->count(); ++i) {
                start->setItemText(i, modes[i].second());
                if (current == modes[i].first) start->setCurrentIndex(i);
            }
        };
        fillStart();
        _refreshers.push_back(fillStart);
        connect(start, qOverload<int>(&QComboBox::activated), this, [start](int i) {
            const std::string mode = start->itemData(i).toString().toStdString();
            QTimer::singleShot(0, [mode] { AppSettings::instance().setStartMode(mode); });
        });
        col->addWidget(start);
    }
    outer->addWidget(_device);
}

// Shows the form to every member but lets only managers edit it. The field text comes from the
// stored document, so an unset value stays empty, while the hint shows the value in force from
// Cfg. Without a repository the form is empty and the hints come from a default Cfg.
void SettingsBlock::_buildCfg(QVBoxLayout* col) {
    const bool manager = isManager(_session.role());
    DogRepository* repo = _session.repo();
    const Cfg cfg = repo ? repo->cfg() : Cfg{};
    std::optional<Doc> raw;
    if (repo) {
        const DocMap& settings = repo->collection("settings");
        if (auto it = settings.find("cfg"); it != settings.end()) raw = it->second;
    }
    const auto form = shell::cfgFormFill(raw ? &*raw : nullptr, cfg);

    auto* cfgHeading = heading(QString(), this);
    _refreshers.push_back([cfgHeading] { cfgHeading->setText(zelvori::tr("ui.kennel_einstellungen_115", "Kennel-Einstellungen")); });
    col->addWidget(cfgHeading);
    if (!manager) {
        auto* ro = mutedLabel(QString(), this);
        _refreshers.push_back([ro] { ro->setText(zelvori::tr("ui.nur_ansicht_anderunge_5", "🔒 Nur Ansicht: Änderungen sind Admin und Kennelmanager vorbehalten.")); });
        ro->setObjectName(QStringLiteral("cfgReadOnly"));
        col->addWidget(ro);
    }
    struct FieldParts {
        std::string key;
        QLabel* label;
        QLineEdit* edit;
        QLabel* suffix;
    };
    // Shared because the refresher needs the list after this function has returned, and copies of
    // the std::function then all point to the same vector.
    auto parts = std::make_shared<std::vector<FieldParts>>();
    for (const auto& f : cfgFields()) {
        auto* label = new QLabel(f.label, this);
        label->setContentsMargins(0, 8, 0, 2);
        label->setWordWrap(true);
        col->addWidget(label);
        auto* row = new QHBoxLayout();
        auto* edit = new QLineEdit(form.text.at(f.key), this);
        edit->setObjectName(QStringLiteral("cfg_") + QString::fromStdString(f.key));
        // at() throws for a missing key, so each field in cfgFields() must also have a hint in
        // cfgFormFill.
        edit->setPlaceholderText(form.hint.at(f.key));
        edit->setEnabled(manager);
        edit->setAccessibleName(f.label);
        if (!f.text) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // save() collects its values from this map, so a field that is not entered here would
        // never be stored.
        _inputs[f.key] = edit;
        row->addWidget(edit, 1);
        // Temperatures are shown in the member's display unit, so their suffix follows the
        // setting; the other fields carry a fixed unit. The refresher below repeats this choice
        // and must be changed along with it.
        const QString suffix = (f.key == "warmC" || f.key == "hotC" || f.key == "coldC") ? units::unitLabel("temp") : f.unit;
        QLabel* u = nullptr;
        if (!suffix.isEmpty()) {
            u = mutedLabel(suffix, this);
            u->setObjectName(QStringLiteral("cfgSuffix_") + QString::fromStdString(f.key));
            u->setWordWrap(false);
            row->addWidget(u);
        }
        parts->push_back({f.key, label, edit, u});
        col->addLayout(row);
        // The button sits right below the longitude field, the second of the two it fills. For
        // members who are not managers _locate stays null, which _setBusy allows for.
        if (f.key == "lon" && manager) {
            QString text = zelvori::tr("wx.set_locate", "📍 Aktuellen Standort übernehmen");
            // The translated text begins with a pin emoji, but the button has an icon of its own.
            // Removing the emoji leaves a leading space, which trimmed() takes away.
            text.remove(QStringLiteral("📍"));
            _locate = styledButton(text.trimmed(), kOutlined, this);
            _locate->setObjectName(QStringLiteral("cfgLocate"));
            _refreshers.push_back([locate = _locate] {
                QString now = zelvori::tr("wx.set_locate", "📍 Aktuellen Standort übernehmen");
                now.remove(QStringLiteral("📍"));
                locate->setText(now.trimmed());
                locate->setIcon(zelvIcon("location", ZelvColors::of().text, 18));
            });
            connect(_locate, &QPushButton::clicked, this, &SettingsBlock::locate);
            col->addSpacing(8);
            col->addWidget(_locate, 0, Qt::AlignLeft);
            auto* hint = new QLabel(zelvori::tr("wx.set_locate_hint", "Das Wetter im Plan gilt für den Kennel-Standort. Der Standort gilt für alle im Betrieb: Drücke die Taste nur, wenn du am Kennel bist."), this);
            hint->setWordWrap(true);
            setTextPixels(hint, 13);
            hint->setProperty("muted", true);
            _refreshers.push_back([hint] {
                hint->setText(zelvori::tr("wx.set_locate_hint", "Das Wetter im Plan gilt für den Kennel-Standort. Der Standort gilt für alle im Betrieb: Drücke die Taste nur, wenn du am Kennel bist."));
            });
            col->addWidget(hint);
        }
    }
    // The fields stay (a member may be typing in one): their labels, hints,
    // units and the values not typed over follow the language and units.
    _refreshers.push_back([this, parts] {
        // Asks the session again rather than keeping the pointer from the build, and reads the
        // stored document anew so that fields take over changes made since.
        DogRepository* now = _session.repo();
        std::optional<Doc> stored;
        if (now) {
            const DocMap& settings = now->collection("settings");
            if (auto it = settings.find("cfg"); it != settings.end()) stored = it->second;
        }
        const auto filled = shell::cfgFormFill(stored ? &*stored : nullptr, now ? now->cfg() : Cfg{});
        const auto fields = cfgFields();
        for (const auto& part : *parts) {
            for (const auto& f : fields)
                if (f.key == part.key) {
                    part.label->setText(f.label);
                    part.edit->setAccessibleName(f.label);
                    if (part.suffix)
                        part.suffix->setText((f.key == "warmC" || f.key == "hotC" || f.key == "coldC") ? units::unitLabel("temp") : f.unit);
                }
            part.edit->setPlaceholderText(filled.hint.at(part.key));
            // Typing sets isModified and setText clears it, so only fields the member has not
            // touched are filled again. An untouched temperature thus changes with the unit, while
            // a half-typed kennel name stays.
            if (!part.edit->isModified()) part.edit->setText(filled.text.at(part.key));
        }
    });
    // Created for every role, since save() and locate() write to it without a check. It joins the
    // layout only for managers; for the others it is hidden so that it does not float at the top
    // left of the block.
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("cfgMessage"));
    _message->setWordWrap(true);
    if (manager) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 12, 0, 0);
        _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled, this);
        _save->setObjectName(QStringLiteral("cfgSave"));
        _refreshers.push_back([save = _save] { save->setText(zelvori::tr("btn.save", "Speichern")); });
        connect(_save, &QPushButton::clicked, this, &SettingsBlock::save);
        row->addWidget(_save);
        row->addSpacing(12);
        row->addWidget(_message, 1);
        col->addLayout(row);
    } else {
        _message->hide();
    }
}

// Checks and stores the form as a whole: a single wrong field makes cfgFormSave return an error
// text, which is shown, and nothing is stored. locate() calls this too.
void SettingsBlock::save() {
    std::map<std::string, QString> texts;
    for (const auto& [key, edit] : _inputs) texts[key] = edit->text();
    // The user id goes into the document as updatedBy; without a repository it comes from the REST
    // client.
    const std::string uid = _session.repo() ? _session.repo()->uid() : _session.rest().uid();
    auto result = shell::cfgFormSave(texts, uid);
    if (auto* error = std::get_if<QString>(&result)) {
        _message->setText(*error);
        return;
    }
    if (DogRepository* repo = _session.repo()) repo->put("settings", "cfg", std::get<Doc>(result));
    _message->setText(zelvori::tr("set.saved", "Gespeichert."));
}

void SettingsBlock::_setBusy(bool on) {
    _busy = on;
    // The button exists only for managers, but the flag is kept in either case because locate()
    // uses it to refuse a second search.
    if (!_locate) return;
    _locate->setEnabled(!on);
}

// Starts one position search that ends in one of two ways, by the timer or by the platform's
// answer. Whichever comes first raises _locateRun, so the other finds its number out of date and
// does nothing. With the counter at 0 the search gets run 1; if the timer fires, it raises the
// counter to 2, and an answer arriving later compares 1 with 2 and leaves.
void SettingsBlock::locate() {
    if (_busy) return;
    _setBusy(true);
    _message->setText(zelvori::tr("gps.timeout", "GPS-Signal wird gesucht …"));
    const int run = ++_locateRun;
    QPointer<SettingsBlock> self(this);
    // No position within 20 seconds counts as no signal.
    QTimer::singleShot(20000, this, [self, run] {
        if (!self || self->_locateRun != run || !self->_busy) return;
        ++self->_locateRun;
        self->_message->setText(zelvori::tr("gps.unavailable", "Kein GPS-Signal."));
        self->_setBusy(false);
    });
    // The lambda is gone while the coroutine is still waiting, so the block and the run number are
    // passed as parameters, which are copied into its frame, and not captured.
    auto task = [](QPointer<SettingsBlock> self, int run) -> QCoro::Task<> {
        engine::Value args = engine::Value::object();
        args["accuracy"] = "high";
        args["timeoutMs"] = 20000;
        auto r = co_await callPlatform(engine::kGeolocationChannel, "getCurrentPosition", args);
        // During the wait the block may have been deleted or the timer may have ended this run.
        // Nothing of the block may be touched before this check.
        if (!self || self->_locateRun != run) co_return;
        QString message;
        // The type is tested before the key is looked up, so an answer that is no object gives
        // null here and ends as no signal. The pointers lead into r, which stays in the
        // coroutine's frame.
        const engine::Value* lat = r.ok() && r.value.is_object() && r.value.contains("lat") ? &r.value["lat"] : nullptr;
        const engine::Value* lng = r.ok() && r.value.is_object() && r.value.contains("lng") ? &r.value["lng"] : nullptr;
        if (!r.ok()) {
            // A refused permission gets its own text, because the member can change it in the
            // device settings; any other error counts as no signal.
            const std::string& code = r.error.code;
            message = code == "denied" || code == "permission_denied" || code == "deniedForever"
                          ? zelvori::tr("gps.app_denied", "Standortzugriff verweigert – bitte in den Geräte-Einstellungen erlauben.")
                          : zelvori::tr("gps.unavailable", "Kein GPS-Signal.");
            self->_message->setText(message);
        } else if (!lat || !lng || !lat->is_number() || !lng->is_number()) {
            self->_message->setText(zelvori::tr("gps.unavailable", "Kein GPS-Signal."));
        } else {
            // Four decimals, with a point whatever the language: 67.85572 becomes 67.8557. The
            // save that follows takes in the whole form, so other edits not yet saved are stored
            // along with the position, and a wrong entry elsewhere keeps the position from being
            // stored.
            self->_inputs["lat"]->setText(QString::number(lat->get<double>(), 'f', 4));
            self->_inputs["lon"]->setText(QString::number(lng->get<double>(), 'f', 4));
            // An exception leaving here would skip the two lines at the end, and the block would
            // stay busy with its button disabled. On success the message is the one save() has
            // set.
            try {
                self->save();
            } catch (const std::exception&) {
                self->_message->setText(zelvori::tr("gps.unavailable", "Kein GPS-Signal."));
            }
        }
        // Closes this run, so that its timer, which is still pending, finds another number and
        // does not replace the result with "no signal".
        ++self->_locateRun;
        self->_setBusy(false);
    };
    [[maybe_unused]] auto t = task(self, run);
}

}  // namespace zelvori
