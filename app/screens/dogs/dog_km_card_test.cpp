/*
 * Drives the kilometre dialog and card of one training through the repository and reads the stored
 * documents back. The base fixture supplies the user "u1", the admin role and the pinned day. The
 * fixture here adds four dogs and the 20 km run "t1" that the tests work on. Most steps go through
 * record(), which fills a new dialog, validates it and passes the result to the card's _save, so
 * input checks and storage are tested as one path.
 */
#include "screens/dogs/dog_km_card.h"

#include "core/ui/pickers.h"
#include "screens/dogs/dog_screens_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The dogs differ in what the dialog has to tell apart: a leader, a plain dog, one with a death
// date but no status, and one with the status "Abgegeben". The run lists Alf and an id that
// belongs to no dog.
struct DogKmTest : tests::DogScreensTest {
    std::string a, b, c, gone;
    DogKmTest() {
        a = repo->save(std::nullopt, Doc::parse(R"({"name":"Alf","leader":true})"));
        b = repo->save(std::nullopt, Doc::parse(R"({"name":"Bo"})"));
        c = repo->save(std::nullopt, Doc::parse(R"({"name":"Cleo","death":"2024-01-01"})"));
        gone = repo->save(std::nullopt, Doc::parse(R"({"name":"Weg","status":"Abgegeben"})"));
        Doc t = Doc{{"status", "durchgeführt"}, {"date", "2025-03-09"}, {"distKm", 20.0}, {"createdBy", "other"}};
        t["dogIds"] = Doc::array({a, "missing"});
        repo->put("trainings", "t1", t);
    }
    // Looked up on every call, so an expectation after a save sees the document as it is stored
    // then.
    const Doc& training() { return repo->collection("trainings").at("t1"); }

    // Records through the dialog; the error text ("" when saved).
    QString record(DogKmCard& card, bool in, const std::string& dog, const QString& km, const std::string& reason = {}) {
        DogKmDialog d(*repo, training());
        // The side is set before the dog, because the dogs on offer depend on it.
        d.setSwappedIn(in);
        d.setDog(dog);
        d.distanceField()->setText(km);
        // findData gives -1 for a reason the box does not hold; max turns that into the first
        // entry.
        d.reasonBox()->setCurrentIndex(std::max(0, d.reasonBox()->findData(QString::fromStdString(reason))));
        const auto v = d.validate();
        if (!v) return d.errorText();
        card._save(dog, d.swappedIn(), d.reason(), *v);
        return {};
    }
};

}  // namespace

// The limit is the run's 20 km. 20,01 is refused, while 20.0001 passes and is stored as 20.0, so a
// surplus that rounding removes does not count as over the limit.
TEST_F(DogKmTest, RangeAndRounding) {
    DogKmCard card(*repo, "t1");
    EXPECT_EQ(card.lines(), QStringList());
    ASSERT_TRUE(card.editButton());
    EXPECT_EQ(record(card, false, a, QStringLiteral("20,01")), QStringLiteral("Bitte eine Strecke von 0 bis 20,0 km eingeben"));
    EXPECT_EQ(record(card, false, a, QStringLiteral("-1")), QStringLiteral("Bitte eine Strecke von 0 bis 20,0 km eingeben"));
    EXPECT_EQ(record(card, false, a, QStringLiteral("12 km")), QStringLiteral("Bitte eine Strecke von 0 bis 20,0 km eingeben"));
    EXPECT_EQ(record(card, false, a, QStringLiteral("20.0001")), QString());
    EXPECT_EQ(training()["dogKm"][a], 20.0);
    // An integer 20 would compare equal to 20.0 as well, so the stored type needs a check of its
    // own.
    EXPECT_TRUE(training()["dogKm"][a].is_number_float());

    DogKmDialog d(*repo, training());
    d.distanceField()->setText(QStringLiteral("3"));
    EXPECT_FALSE(d.validate());
    EXPECT_EQ(d.errorText(), QStringLiteral("Bitte einen Hund wählen"));
}

TEST_F(DogKmTest, MilesAreStoredAsKilometres) {
    // The settings are global, so this must come before the dialog reads the input; the base
    // fixture resets them afterwards.
    AppSettings::instance().setUnits("us");
    DogKmCard card(*repo, "t1");
    EXPECT_EQ(record(card, false, a, QStringLiteral("5")), QString());
    // 5 miles are 8.04672 km, stored with two decimals as 8.05.
    EXPECT_DOUBLE_EQ(training()["dogKm"][a].get<double>(), 8.05);
}

TEST_F(DogKmTest, TakingOutInjuredAddsAnObservationAndSwappingInAppends) {
    DogKmCard card(*repo, "t1");
    EXPECT_EQ(record(card, false, a, QStringLiteral("0"), "injured"), QString());
    ASSERT_EQ(repo->collection("observations").size(), 1u);
    const Doc& obs = repo->collection("observations").begin()->second;
    EXPECT_EQ(obs["text"], "Verletzt – Aus der Tour genommen");
    EXPECT_EQ(obs["dogId"], a);
    // The date is the run's own, not the pinned today, which is 2025-03-10.
    EXPECT_EQ(obs["date"], "2025-03-09");
    EXPECT_EQ(obs["reportedBy"], "u1");
    EXPECT_EQ(obs["resolved"], false);
    // The card's lines are polled because they need not be up to date the moment the save returns.
    ASSERT_TRUE(tests::waitUntil([&] { return card.lines().size() == 1; }));
    EXPECT_EQ(card.lines()[0], QStringLiteral("Alf 🏅: 0,0 km von 20,0 km · Verletzt"));

    // Swapped in: the run's dogs, the given-away dog and missing ids are not offered; a death date alone is.
    DogKmDialog d(*repo, training());
    d.setSwappedIn(true);
    std::vector<std::string> offered;
    for (const auto& [id, label] : d.offered()) offered.push_back(id);
    std::sort(offered.begin(), offered.end());
    std::vector<std::string> want{b, c};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(offered, want);

    // A reason kept for a swapped-in dog writes no observation; the dog is appended once.
    EXPECT_EQ(record(card, true, b, QStringLiteral("10"), "tired"), QString());
    EXPECT_EQ(record(card, true, b, QStringLiteral("8")), QString());
    EXPECT_EQ(repo->collection("observations").size(), 1u);
    EXPECT_EQ(training()["dogIds"], Doc::array({a, "missing", b}));
    EXPECT_EQ(training()["dogKm"][b], 8.0);
    // The second recording carried no reason, so no entry from the first may remain.
    EXPECT_FALSE(training()["dogKmReason"].contains(b));
}

TEST_F(DogKmTest, WhoSeesWhat) {
    struct Case {
        Role role;
        bool recorded;
        bool card;
        bool button;
    };
    // "t1" was created by "other", so the guide "u1" gets no button. Without a record there is
    // nothing for a guide to read and the card stays hidden, while the kennel manager needs it to
    // enter one.
    const Case cases[] = {
        {Role::kennelmanager, false, true, true},
        {Role::guide, false, false, false},
        {Role::guide, true, true, false},
        {Role::vet, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roleName(c.role) + (c.recorded ? " with record" : ""));
        // The new repository works on the same store, so the dogs and "t1" are there for every
        // role.
        repo = makeRepo(c.role);
        Doc f = Doc::object();
        f["dogKm"] = c.recorded ? Doc{{a, 5.0}} : Doc::object();
        repo->patch("trainings", "t1", f);
        DogKmCard card(*repo, "t1");
        EXPECT_EQ(!card.isHidden(), c.card);
        EXPECT_EQ(card.editButton() != nullptr, c.button);
    }
    Doc t = Doc{{"createdBy", "x"}, {"assignedTo", {"u1"}}};
    // Being assigned is enough for a guide, even though "x" created the run; the role "other" is
    // refused in spite of the same assignment.
    EXPECT_TRUE(DogKmCard::canEdit(Role::guide, "u1", t));
    EXPECT_FALSE(DogKmCard::canEdit(Role::guide, "u2", t));
    EXPECT_FALSE(DogKmCard::canEdit(Role::other, "u1", t));
}

TEST_F(DogKmTest, ATrainingDeletedWhileTheDialogIsOpenIsNotBroughtBack) {
    DogKmCard card(*repo, "t1");
    DogKmDialog d(*repo, training());
    d.setDog(a);
    d.distanceField()->setText(QStringLiteral("12"));
    const auto km = d.validate();
    ASSERT_TRUE(km);
    // Deleted on another machine; the sync brings the deletion here.
    repo->removeDoc("trainings", "t1");
    // The distance was validated while the run still existed, so _save itself has to notice that
    // "t1" is gone.
    card._save(a, false, "injured", *km);
    EXPECT_FALSE(repo->collection("trainings").count("t1")) << "no training made of the kilometres alone";
    EXPECT_TRUE(repo->collection("observations").empty());
}
