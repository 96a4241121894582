#include "screens/dogs/dog_form.h"

#include "core/platform.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"

#include <QApplication>
#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <set>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct DogFormTest : tests::DogScreensTest {
    std::unique_ptr<DogFormScreen> open(std::optional<std::string> id, Role role = Role::admin) {
        auto form = std::make_unique<DogFormScreen>(*repo, role, std::move(id));
        form->resize(760, 900);
        form->show();
        return form;
    }
    // Runs the save and waits until the page reports that it is done.
    bool saveAndClose(DogFormScreen& form) {
        QSignalSpy closed(&form, &DogFormScreen::closed);
        QTest::mouseClick(form.saveButton(), Qt::LeftButton);
        return tests::waitUntil([&] { return closed.count() > 0; });
    }
    std::string addDog(const Doc& doc) { return repo->save(std::nullopt, doc); }
    static std::set<std::string> keysOf(const Doc& d) {
        std::set<std::string> out;
        for (auto it = d.begin(); it != d.end(); ++it) out.insert(it.key());
        return out;
    }
};

}  // namespace

TEST_F(DogFormTest, NewDogWithOnlyANameStoresTheMinimalDocument) {
    auto form = open(std::nullopt);
    EXPECT_EQ(form->title(), QStringLiteral("Neuer Hund"));
    QTest::keyClicks(form->lineInput("name"), QStringLiteral("  Rex "));
    QSignalSpy saved(form.get(), &DogFormScreen::saved);
    ASSERT_TRUE(saveAndClose(*form));
    ASSERT_EQ(saved.count(), 1);
    const Doc& d = dog(saved.at(0).at(0).toString().toStdString());
    EXPECT_EQ(keysOf(d), (std::set<std::string>{"name", "status", "sire", "sireId", "sireExt", "dam", "damId", "damExt",
                                                 "updatedAt", "updatedBy"}));
    EXPECT_EQ(d["name"], "Rex");
    EXPECT_EQ(d["status"], "Aktiv");
    EXPECT_EQ(d["sire"], "");
    EXPECT_EQ(d["damId"], "");
    EXPECT_TRUE(d["sireExt"].is_null());
    EXPECT_TRUE(d["damExt"].is_null());
    EXPECT_EQ(d["updatedBy"], "u1");
}

TEST_F(DogFormTest, BlankNameIsRefusedUnderTheInput) {
    auto form = open(std::nullopt);
    QTest::keyClicks(form->lineInput("name"), QStringLiteral("   "));
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(form->errorText("name"), QStringLiteral("Name ist erforderlich"));
    EXPECT_TRUE(repo->dogs().empty());
}

TEST_F(DogFormTest, StatusDatesAreCheckedBeforeAnythingIsStored) {
    struct Case {
        const char* what;
        Doc values;
        const char* toast;
    };
    const Case cases[] = {
        {"deceased without date", Doc{{"status", "Verstorben"}}, "Bitte ein Sterbedatum angeben."},
        {"left without date", Doc{{"status", "Abgegeben"}}, "Bitte ein Abgabedatum angeben."},
        {"left tomorrow", Doc{{"status", "Abgegeben"}, {"leftDate", "2025-03-11"}},
         "Das Abgabedatum darf nicht in der Zukunft liegen."},
        {"left before birth", Doc{{"status", "Abgegeben"}, {"birth", "2020-05-01"}, {"leftDate", "2020-04-30"}},
         "Das Abgabedatum liegt vor dem Geburtsdatum."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = open(std::nullopt);
        QTest::keyClicks(form->lineInput("name"), QStringLiteral("Rex"));
        for (auto it = c.values.begin(); it != c.values.end(); ++it) form->setValue(it.key(), it.value());
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTest::qWait(10);
        EXPECT_EQ(tests::DogScreensTest::toastText(), QString::fromUtf8(c.toast));
        EXPECT_TRUE(repo->dogs().empty());
        EXPECT_TRUE(form->saveButton()->isEnabled());
        EXPECT_EQ(form->lineInput("name")->text(), QStringLiteral("Rex"));
    }
}

TEST_F(DogFormTest, DeathDateTurnsTheStatusToDeceasedAndLeftDateOfTodayPasses) {
    {
        auto form = open(std::nullopt);
        QTest::keyClicks(form->lineInput("name"), QStringLiteral("Aska"));
        form->setValue("death", Doc("2025-03-01"));
        EXPECT_TRUE(form->fieldShown("deathCause"));
        EXPECT_TRUE(form->fieldShown("memorial"));
        QSignalSpy saved(form.get(), &DogFormScreen::saved);
        ASSERT_TRUE(saveAndClose(*form));
        const Doc& d = dog(saved.at(0).at(0).toString().toStdString());
        EXPECT_EQ(d["status"], "Verstorben");
        EXPECT_EQ(d["death"], "2025-03-01");
    }
    auto form = open(std::nullopt);
    QTest::keyClicks(form->lineInput("name"), QStringLiteral("Balu"));
    form->setValue("status", Doc("Abgegeben"));
    form->setValue("birth", Doc("2025-03-10"));
    form->setValue("leftDate", Doc("2025-03-10"));
    QSignalSpy saved(form.get(), &DogFormScreen::saved);
    ASSERT_TRUE(saveAndClose(*form));
    EXPECT_EQ(dog(saved.at(0).at(0).toString().toStdString())["leftDate"], "2025-03-10");
}

TEST_F(DogFormTest, WeightInputInTheUsersUnit) {
    struct Case {
        const char* units;
        const char* typed;
        std::optional<double> stored;
    };
    const Case cases[] = {{"metric", "24,5", 24.5}, {"us", "55", 24.95}, {"metric", "0", 0.0}, {"metric", "", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.units) + " " + c.typed);
        AppSettings::instance().setUnits(c.units);
        auto form = open(std::nullopt);
        QTest::keyClicks(form->lineInput("name"), QStringLiteral("Rex"));
        QTest::keyClicks(form->lineInput("weight"), QString::fromUtf8(c.typed));
        QSignalSpy saved(form.get(), &DogFormScreen::saved);
        ASSERT_TRUE(saveAndClose(*form));
        const Doc& d = dog(saved.at(0).at(0).toString().toStdString());
        if (c.stored) {
            EXPECT_DOUBLE_EQ(d["weight"].get<double>(), *c.stored);
        } else {
            EXPECT_FALSE(d.contains("weight"));
        }
        // A weight of 0 is kept but starts no weight history.
        EXPECT_EQ(d.contains("weightLog"), c.stored.value_or(0) > 0);
    }
}

TEST_F(DogFormTest, NegativeOrNonNumericWeightIsRefused) {
    for (const char* typed : {"-3", "abc", "1,2,3"}) {
        SCOPED_TRACE(typed);
        auto form = open(std::nullopt);
        QTest::keyClicks(form->lineInput("name"), QStringLiteral("Rex"));
        QTest::keyClicks(form->lineInput("weight"), QString::fromUtf8(typed));
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTest::qWait(10);
        EXPECT_EQ(form->errorText("weight"), QStringLiteral("Bitte eine Zahl eingeben"));
        EXPECT_TRUE(repo->dogs().empty());
    }
}

TEST_F(DogFormTest, HiddenAndClearedFieldsAreRemoved) {
    const std::string id = addDog(Doc{{"name", "Kaja"},
                                      {"status", "Abgegeben"},
                                      {"leftDate", "2025-01-01"},
                                      {"leftTo", "Familie Berg"},
                                      {"breed", "Sonstige"},
                                      {"breedName", "Eurohound"},
                                      {"coat", "grau"},
                                      {"leader", true}});
    auto form = open(id);
    EXPECT_EQ(form->title(), QStringLiteral("Hund bearbeiten"));
    EXPECT_TRUE(form->fieldShown("leftTo"));
    EXPECT_TRUE(form->fieldShown("breedName"));
    form->setValue("status", Doc("Aktiv"));
    form->setValue("breed", Doc("Hound"));
    EXPECT_FALSE(form->fieldShown("leftDate"));
    EXPECT_FALSE(form->fieldShown("breedName"));
    form->lineInput("coat")->clear();
    form->toggleInput("leader")->click();
    EXPECT_FALSE(form->toggleInput("leader")->isChecked());
    ASSERT_TRUE(saveAndClose(*form));
    const Doc& d = dog(id);
    for (const char* gone : {"leftDate", "leftTo", "breedName", "coat", "leader"}) EXPECT_FALSE(d.contains(gone)) << gone;
    EXPECT_EQ(d["breed"], "Hound");
    EXPECT_EQ(d["status"], "Aktiv");
}

TEST_F(DogFormTest, DogGivenAwayWhileInASavedLineupShowsWhereItStillStands) {
    const std::string id = addDog(Doc{{"name", "Rex"}, {"status", "Aktiv"}});
    repo->add("teams", Doc{{"name", "Team A"}, {"slots", Doc{{"leaderL", id}}}});
    repo->add("trainings", Doc{{"kind", "Tour"}, {"date", "2025-03-12"}, {"slots", Doc{{"wheelR", id}}}});
    auto form = open(id);
    form->setValue("status", Doc("Abgegeben"));
    form->setValue("leftDate", Doc("2025-03-09"));
    QSignalSpy closed(form.get(), &DogFormScreen::closed);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);

    auto* dialog = modal<ZelvDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Rex ist abgegeben"));
    const QString body = dialog->findChild<QLabel*>(QStringLiteral("outRefBody"))->text();
    EXPECT_EQ(body, QStringLiteral("Dieser Hund steht noch in:\n• 🐕 Team A\n• 📅 Tour 2025-03-12\n\n"
                                   "Bitte Aufstellung bzw. Planung anpassen."));
    EXPECT_EQ(dog(id)["status"], "Abgegeben");  // stored before the dialog shows
    EXPECT_FALSE(form->saveButton()->isEnabled());
    EXPECT_EQ(closed.count(), 0);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_TRUE(tests::waitUntil([&] { return closed.count() == 1; }));
}

TEST_F(DogFormTest, EditingADogThatAlreadyLeftShowsNoDialog) {
    const std::string id = addDog(Doc{{"name", "Rex"}, {"status", "Abgegeben"}, {"leftDate", "2025-01-01"}});
    repo->add("teams", Doc{{"name", "Team A"}, {"slots", Doc{{"leaderL", id}}}});
    auto form = open(id);
    QTest::keyClicks(form->lineInput("coat"), QStringLiteral("rot"));
    ASSERT_TRUE(saveAndClose(*form));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(dog(id)["coat"], "rot");
}

TEST_F(DogFormTest, ChangesMadeElsewhereWhileOpenSurviveTheSave) {
    const std::string id = addDog(Doc{{"name", "Rex"}, {"status", "Aktiv"}, {"coat", "schwarz"}, {"weight", 24.0}});
    auto form = open(id);
    // Meanwhile a guide raises the vet flag and someone records a weight on the card.
    repo->patch("dogs", id, Doc{{"needsVet", true}, {"needsVetBy", "u2"}});
    repo->patch("dogs", id, Doc{{"weight", 24.948}, {"weightLog", Doc::array({Doc{{"id", "w1"}, {"date", "2025-03-10"}, {"value", "24.948"}}})}});

    form->lineInput("coat")->clear();
    QTest::keyClicks(form->lineInput("coat"), QStringLiteral("weiß"));
    ASSERT_TRUE(saveAndClose(*form));
    const Doc& d = dog(id);
    EXPECT_EQ(d["coat"], "weiß");
    EXPECT_EQ(d["needsVet"], true);
    EXPECT_EQ(d["needsVetBy"], "u2");
    EXPECT_DOUBLE_EQ(d["weight"].get<double>(), 24.948);
    EXPECT_EQ(d["weightLog"].size(), 1u);
}

TEST_F(DogFormTest, OldFlatParentKeysAreRewrittenOnSave) {
    const std::string id = addDog(Doc{{"name", "Rex"}, {"sireName", "Odin"}, {"sireKennel", "Nord"}, {"sireReg", "R1"}});
    auto form = open(id);
    EXPECT_EQ(form->parentMode("sire")->currentData().toString(), QStringLiteral("ext"));
    ASSERT_TRUE(saveAndClose(*form));
    const Doc& d = dog(id);
    EXPECT_FALSE(d.contains("sireName"));
    EXPECT_FALSE(d.contains("sireKennel"));
    EXPECT_EQ(d["sire"], "Odin");
    EXPECT_EQ(d["sireId"], "");
    EXPECT_EQ(d["sireExt"], (Doc{{"name", "Odin"}, {"kennel", "Nord"}, {"reg", "R1"}}));
}

TEST_F(DogFormTest, ParentErrorsKeepTheFormOpen) {
    struct Case {
        const char* what;
        const char* mode;
        const char* toast;
    };
    const Case cases[] = {
        {"external without name", "ext", "Bitte einen Namen für den externen Hund eintragen."},
        {"register dog not chosen", "dog", "Bitte einen Hund aus der Liste wählen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto form = open(std::nullopt);
        QTest::keyClicks(form->lineInput("name"), QStringLiteral("Rex"));
        form->setValue("damMode", Doc(c.mode));
        EXPECT_EQ(form->parentPicker("dam")->isVisible(), std::string(c.mode) == "dog");
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTest::qWait(10);
        EXPECT_EQ(tests::DogScreensTest::toastText(), QString::fromUtf8(c.toast));
        EXPECT_TRUE(form->saveButton()->isEnabled());
        EXPECT_TRUE(repo->dogs().empty());
    }
}

TEST_F(DogFormTest, SireCandidatesKeepAStoredSireWhoseGenderChanged) {
    const std::string odin = addDog(Doc{{"name", "Odin"}, {"gender", "Rüde"}, {"birth", "2015-01-01"}});
    const std::string thor = addDog(Doc{{"name", "Thor"}, {"gender", "Rüde"}, {"birth", "2016-01-01"}, {"status", "Verstorben"}});
    const std::string luna = addDog(Doc{{"name", "Luna"}, {"gender", "Hündin"}});
    const std::string rex = addDog(Doc{{"name", "Rex"}, {"birth", "2020-01-01"}, {"sireId", odin}, {"sire", "Odin"}});
    repo->patch("dogs", odin, Doc{{"gender", "Hündin"}});
    auto form = open(rex);
    EXPECT_EQ(form->parentMode("sire")->currentData().toString(), QStringLiteral("dog"));
    EXPECT_EQ(form->parentPicker("sire")->shownText(), QStringLiteral("Odin (2015)"));
    // Offered: the stored sire and the other males, dead ones marked; never the dog itself or a female.
    auto pick = form->parentPicker("sire")->pick();
    auto* dialog = modal<PickDialog>();
    ASSERT_TRUE(dialog);
    QStringList offered;
    for (int i = 0; i < dialog->list()->count(); ++i) offered << dialog->list()->item(i)->text();
    dialog->reject();
    EXPECT_TRUE(tests::waitUntil([&] { return pick.isReady(); }));
    EXPECT_TRUE(offered.join('|').contains(QStringLiteral("Odin (2015)")));
    EXPECT_TRUE(offered.join('|').contains(QStringLiteral("Thor (2016) ✝")));
    EXPECT_FALSE(offered.join('|').contains(QStringLiteral("Luna")));
    EXPECT_FALSE(offered.join('|').contains(QStringLiteral("Rex")));
    ASSERT_TRUE(saveAndClose(*form));
    EXPECT_EQ(dog(rex)["sireId"], odin);
    Q_UNUSED(thor);
    Q_UNUSED(luna);
}

TEST_F(DogFormTest, OnlyManagersMaySave) {
    const std::string id = addDog(Doc{{"name", "Rex"}});
    const Doc before = dog(id);
    auto form = open(id, Role::guide);
    EXPECT_FALSE(form->saveButton()->isEnabled());
    QTest::keyClicks(form->lineInput("coat"), QStringLiteral("rot"));
    auto t = form->_save();
    EXPECT_TRUE(t.isReady());
    EXPECT_EQ(tests::DogScreensTest::toastText(),
              QStringLiteral("Nur Admin und Kennelmanager dürfen Hunde anlegen und bearbeiten."));
    EXPECT_EQ(dog(id), before);
}

TEST_F(DogFormTest, DatePickerStoresThePickedDayAndCancelKeepsIt) {
    auto form = open(std::nullopt);
    auto pick = form->_pickDate("birth");
    auto* dialog = modal<ZelvDialog>();
    ASSERT_TRUE(dialog);
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->selectedDate(), QDate(2022, 3, 10));  // three years back for a birth
    EXPECT_EQ(calendar->minimumDate(), QDate(1990, 1, 1));
    calendar->setSelectedDate(QDate(2021, 6, 5));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return pick.isReady(); }));
    EXPECT_EQ(form->workingCopy()["birth"], "2021-06-05");
    EXPECT_EQ(form->dateInput("birth")->text(), QStringLiteral("05.06.2021"));

    auto again = form->_pickDate("birth");
    dialog = modal<ZelvDialog>();
    ASSERT_TRUE(dialog);
    dialog->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return again.isReady(); }));
    EXPECT_EQ(form->workingCopy()["birth"], "2021-06-05");
}

TEST_F(DogFormTest, PhotoIsPickedShrunkAndRemoved) {
    tests::FakeMessenger messenger;
    setPlatformMessenger(&messenger);
    const QString folder = tests::tempDir(QStringLiteral("photos"));
    const QString big = folder + QStringLiteral("/big.png");
    QImage(4000, 3000, QImage::Format_RGB32).save(big);
    const QString bogus = folder + QStringLiteral("/text.jpg");
    {
        QFile f(bogus);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    QString answer = big;
    messenger.answer(engine::kFileSelectorChannel, "openFile", [&](const engine::Value&) { return engine::Value(answer.toStdString()); });

    const std::string id = addDog(Doc{{"name", "Rex"}});
    auto form = open(id);
    EXPECT_EQ(form->photoButton()->text(), QStringLiteral("📷 Foto auswählen"));
    EXPECT_FALSE(form->photoDeleteButton()->isVisible());
    auto t1 = form->_pickPhoto();
    ASSERT_TRUE(tests::waitUntil([&] { return t1.isReady(); }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_TRUE(messenger.calls[0].args.contains("filters"));
    const std::string photo = form->workingCopy()["photo"];
    EXPECT_EQ(photo.rfind("data:image/jpeg;base64,", 0), 0u);
    EXPECT_EQ(QImage::fromData(*DogAvatar::decode(Doc(photo))).size(), QSize(200, 150));
    EXPECT_TRUE(form->avatar()->hasPicture());
    EXPECT_EQ(form->photoButton()->text(), QStringLiteral("📷 Foto ändern"));
    EXPECT_TRUE(form->photoDeleteButton()->isVisible());
    EXPECT_FALSE(dog(id).contains("photo"));  // only the save stores it

    answer = bogus;
    auto t2 = form->_pickPhoto();
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
    EXPECT_EQ(tests::DogScreensTest::toastText(), QStringLiteral("Foto konnte nicht gelesen werden. Bitte JPG oder PNG versuchen."));
    EXPECT_EQ(form->workingCopy()["photo"], photo);

    messenger.answers.clear();
    messenger.answer(engine::kFileSelectorChannel, "openFile", [](const engine::Value&) { return engine::Value(); });
    auto t3 = form->_pickPhoto();
    ASSERT_TRUE(tests::waitUntil([&] { return t3.isReady(); }));
    EXPECT_EQ(form->workingCopy()["photo"], photo);

    ASSERT_TRUE(saveAndClose(*form));
    EXPECT_EQ(dog(id)["photo"], photo);

    auto again = open(id);
    QTest::mouseClick(again->photoDeleteButton(), Qt::LeftButton);
    EXPECT_FALSE(again->avatar()->hasPicture());
    ASSERT_TRUE(saveAndClose(*again));
    EXPECT_FALSE(dog(id).contains("photo"));
    setPlatformMessenger(nullptr);
}

TEST_F(DogFormTest, Screenshot) {
    const std::string odin = addDog(Doc{{"name", "Odin"}, {"gender", "Rüde"}, {"birth", "2015-04-02"}});
    const std::string id = addDog(Doc{{"name", "Nanuk"},
                                      {"gender", "Rüde"},
                                      {"breed", "Alaskan Husky"},
                                      {"coat", "grau-weiß"},
                                      {"birth", "2020-05-14"},
                                      {"leader", true},
                                      {"chip", "276098106543210"},
                                      {"weight", 24.5},
                                      {"harness", "M"},
                                      {"feed", "600 g Trockenfutter"},
                                      {"status", "Aktiv"},
                                      {"sireId", odin},
                                      {"sire", "Odin"},
                                      {"damExt", Doc{{"name", "Kira"}, {"kennel", "Nordlicht"}, {"reg", ""}}}});
    applyZelvTheme(ThemeMode::light, 1.0);
    auto form = open(id);
    form->resize(760, 1560);
    QTest::qWait(50);
    tests::saveScreenshot(form.get(), QStringLiteral("dog_form"));
}

TEST_F(DogFormTest, TheWheelOverTheFormDoesNotEditTheDog) {
    applyZelvTheme(ThemeMode::light, 1.0);  // as the app does at start; it guards the form fields
    const std::string id = addDog(Doc{{"name", "Balu"}, {"status", "Aktiv"}, {"gender", "Rüde"}, {"breed", "Alaskan Husky"}});
    const Doc before = dog(id);
    auto form = open(id);
    QApplication::setActiveWindow(form.get());
    QTest::qWaitForWindowActive(form.get());
    form->lineInput("name")->setFocus(Qt::MouseFocusReason);
    for (const char* key : {"status", "gender", "breed"}) {
        SCOPED_TRACE(key);
        QComboBox* box = form->selectInput(key);
        ASSERT_TRUE(box);
        const int index = box->currentIndex();
        // A scroll of the page that passes over the unfocused field.
        for (int notch : {-120, -120, 120, -120}) {
            QWheelEvent e(QPointF(10, 10), box->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &e);
        }
        EXPECT_EQ(box->currentIndex(), index);
        EXPECT_FALSE(box->hasFocus());
    }
    ASSERT_TRUE(saveAndClose(*form));
    EXPECT_EQ(str(dog(id), "status"), str(before, "status"));
    EXPECT_EQ(str(dog(id), "gender"), str(before, "gender"));
    EXPECT_EQ(str(dog(id), "breed"), str(before, "breed"));
}
