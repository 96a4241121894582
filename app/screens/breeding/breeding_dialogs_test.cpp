/*
 * Tests the shared record actions, the deletion flow and the document dialog against a repository
 * filled by each test. The dialogs are coroutines, so a helper starts one, the test works on the
 * open modal, and a shared flag tells when the coroutine has finished. Clicks are followed by
 * waits, because the code after a closed question or a redraw runs through the event loop. Roles
 * are switched within the tests to compare what members with and without the breeding right get.
 */
#include "screens/breeding/breeding_dialogs.h"
#include "screens/breeding/br_controls.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/breeding/breeding_screens_fixture.h"

#include "breeding/br_store.h"
#include "testing/screenshot.h"

#include <QLineEdit>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::tests;

namespace {

// Gives the text of push buttons and the object name of other widgets, so an unexpected widget
// shows up in a failed comparison.
QStringList names(const std::vector<QWidget*>& widgets) {
    QStringList out;
    for (auto* w : widgets) out << (qobject_cast<QPushButton*>(w) ? qobject_cast<QPushButton*>(w)->text() : w->objectName());
    return out;
}

struct Opened {
    // Set once brDocsDialog has completed, not merely when the dialog is hidden.
    bool done = false;
};

// Shares ownership of the flag, because the coroutine writes it after the dialog closes, which may
// be later than the caller's scope.
QCoro::Task<> openDocs(std::shared_ptr<Opened> out, QWidget* context, DogRepository* repo, std::string kind, std::string id) {
    co_await brDocsDialog(context, repo, std::move(kind), std::move(id));
    out->done = true;
}

// Relies on the QCoro task starting at once: openDocs runs until the dialog is open, so the lookup
// on the next line finds it. Dropping the task at the end does not stop the coroutine.
BrModal* docsDialog(std::shared_ptr<Opened> out, QWidget* context, DogRepository* repo, const std::string& kind,
                    const std::string& id) {
    [[maybe_unused]] auto t = openDocs(out, context, repo, kind, id);
    return qobject_cast<BrModal*>(brModalNamed("brModal"));
}

// The named widget wraps the real line edit, hence the second lookup. Failed ASSERTs leave only
// this helper, and the calling test goes on.
void typeInto(QWidget* dialog, const char* field, const QString& text) {
    auto* box = dialog->findChild<QWidget*>(QString::fromLatin1(field));
    ASSERT_TRUE(box) << field;
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_TRUE(edit) << field;
    edit->setText(text);
}

// Looked up for each click, because a redraw replaces the form and its button.
QPushButton* addButton(QWidget* dialog) { return dialog->findChild<QPushButton*>(QStringLiteral("docAdd")); }

}  // namespace

TEST_F(BreedingScreens, RecordActionsFollowTheRight) {
    put("brDocs", "brd1", R"({"ownerKind":"plan","ownerId":"brp1","title":"A"})");
    put("brDocs", "brd2", R"({"ownerKind":"plan","ownerId":"brp1","title":"B"})");
    // Same owner id but another kind. The expected count of 2 therefore shows that documents are
    // matched by kind and id together.
    put("brDocs", "brd3", R"({"ownerKind":"mating","ownerId":"brp1","title":"C"})");
    BreedingScreen screen(*repo, "overview", "breeding", &window);
    const auto data = breeding::brDataOf(*repo);
    auto* extra = BreedingScreen::_act(QStringLiteral("+ Deckung"), {});
    auto acts = screen._acts(data, "plan", "brp1", {}, {extra});
    EXPECT_EQ(names(acts), (QStringList{"+ Deckung", "📎 Dokumente (2)", "✏️ Bearbeiten", "🗑"}));
    // The final false leaves out the delete button. This owner has no documents, so the button
    // carries no number.
    auto noDelete = screen._acts(data, "preg", "brg1", {}, {}, false);
    EXPECT_EQ(names(noDelete), (QStringList{"📎 Dokumente", "✏️ Bearbeiten"}));
    std::unique_ptr<QWidget> add(screen._add(QStringLiteral("+ Wurf"), {}));
    ASSERT_TRUE(qobject_cast<QPushButton*>(add.get()));
    EXPECT_EQ(qobject_cast<QPushButton*>(add.get())->text(), QStringLiteral("+ Wurf"));
    // These widgets were not placed in any layout here, so the test deletes them itself; that
    // includes extra, which is part of acts.
    for (auto* w : acts) delete w;
    for (auto* w : noDelete) delete w;

    use(Role::doghandler);
    BreedingScreen readOnly(*repo, "overview", "breeding", &window);
    auto* own = BreedingScreen::_act(QStringLiteral("Welpen"), {});
    // The tab's own action is passed through unchanged without the right; editing and deleting
    // disappear.
    auto viewOnly = readOnly._acts(breeding::brDataOf(*repo), "plan", "brp1", {}, {own});
    EXPECT_EQ(names(viewOnly), (QStringList{"Welpen", "📎 Dokumente (2)"}));
    std::unique_ptr<QWidget> none(readOnly._add(QStringLiteral("+ Wurf"), {}));
    // The cast yields null both for a missing widget and for one that is not a push button, so
    // either passes as "no add button".
    EXPECT_FALSE(qobject_cast<QPushButton*>(none.get()));
    for (auto* w : viewOnly) delete w;
}

// Two litters, one with a pup linked to an existing dog and one with a pup that is not. The first
// must be refused, the second deleted along with its pup.
TEST_F(BreedingScreens, DeleteAsksAndRefusesLittersWithAdoptedPups) {
    const auto taken = dog(R"({"name":"Aki"})");
    put("brLit", "brl1", R"({"name":"A"})");
    put("brPups", "bru1", R"({"litterId":"brl1","dogId":")" + taken + R"(","status":"stays"})");
    put("brLit", "brl2", R"({"name":"B"})");
    put("brPups", "bru2", R"({"litterId":"brl2","status":"litter"})");
    BreedingScreen screen(*repo, "litters", "breeding", &window);
    screen.show();

    auto acts = screen._acts(breeding::brDataOf(*repo), "litter", "brl1", {});
    // The delete button comes last among the actions.
    QPushButton* del = qobject_cast<QPushButton*>(acts.back());
    ASSERT_TRUE(del);
    QTest::mouseClick(del, Qt::LeftButton);
    EXPECT_TRUE(brToastShows(QStringLiteral("Dieser Wurf hat bereits übernommene Hunde und kann nicht gelöscht werden.")));
    // The refusal comes before the question, so no dialog may be open.
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(repo->collection("brLit").count("brl1"));
    EXPECT_TRUE(repo->collection("brPups").count("bru1"));
    for (auto* w : acts) delete w;

    // "Abbrechen" deletes nothing; "Löschen" takes the litter with its pups.
    for (const bool confirm : {false, true}) {
        [[maybe_unused]] auto t = brDeleteItem(&screen, repo.get(), "litter", "brl2");
        auto* ask = brModalNamed("brConfirm");
        ASSERT_TRUE(ask);
        EXPECT_TRUE(brTexts(ask).contains(QStringLiteral("Wirklich löschen?")));
        EXPECT_EQ(ask->findChild<QPushButton*>(QStringLiteral("yesButton"))->text(), QStringLiteral("Löschen"));
        QTest::mouseClick(ask->findChild<QPushButton*>(confirm ? QStringLiteral("yesButton") : QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }));
        // The modal is closed, but the coroutine may still have to resume and apply the deletion,
        // so it gets a few milliseconds of event loop.
        QTest::qWait(10);
        EXPECT_EQ(repo->collection("brLit").count("brl2"), confirm ? 0u : 1u);
        // The pup was not named in the call; it goes because deleting a litter takes its pups
        // along.
        EXPECT_EQ(repo->collection("brPups").count("bru2"), confirm ? 0u : 1u);
    }

    // Without the right nothing happens at all.
    use(Role::guide);
    // Without the right brDeleteItem ends at its first check, before any question.
    [[maybe_unused]] auto t = brDeleteItem(&window, repo.get(), "litter", "brl1");
    QTest::qWait(20);
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_TRUE(repo->collection("brLit").count("brl1"));
}

// Follows one dialog through a rejected entry, two added ones and a deletion, so each step builds
// on the documents left by the one before.
TEST_F(BreedingScreens, DocumentsAddListAndDelete) {
    const auto fee = dog(R"({"name":"Fee","gender":"Hündin"})");
    put("brPlans", "brp1", R"({"damId":")" + fee + R"(","status":"planned"})");
    // The one document with a date, which decides its place in the list and the form of its line
    // later on.
    put("brDocs", "brd0", R"({"ownerKind":"plan","ownerId":"brp1","title":"Alt","cat":"vet","date":"2025-12-01"})");

    auto out = std::make_shared<Opened>();
    BrModal* d = docsDialog(out, &window, repo.get(), "plan", "brp1");
    ASSERT_TRUE(d);
    EXPECT_EQ(brButtonTexts(d), (QStringList{"+ Dokument", "Schließen"}));
    EXPECT_TRUE(brTexts(d, QStringLiteral("docHint"))
                    .contains(QStringLiteral("Hier wird nur der Nachweis (Titel, Datum, Ablageort/Link) geführt. "
                                             "Die Datei selbst liegt dort, wo du sie speicherst.")));

    // A title of blanks adds nothing.
    typeInto(d, "docTitleField", QStringLiteral("   "));
    QTest::mouseClick(addButton(d), Qt::LeftButton);
    EXPECT_TRUE(brToastShows(QStringLiteral("Bitte einen Titel eintragen.")));
    // Just the seeded document is there.
    EXPECT_EQ(repo->collection("brDocs").size(), 1u);

    // Category "Laborbericht", date cleared, a place that looks like markup.
    typeInto(d, "docTitleField", QStringLiteral(" Befund "));
    d->findChild<BrSelect*>(QStringLiteral("docCatField"))->choose("lab");
    // The date field starts with today's date, so an empty stored date below proves that clearing
    // it reached the state.
    QTest::mouseClick(d->findChild<BrDateField*>(QStringLiteral("docDateField"))->clearButton(), Qt::LeftButton);
    typeInto(d, "docUrlField", QStringLiteral("<a href=\"http://x\">Ordner</a>"));
    QTest::mouseClick(addButton(d), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return repo->collection("brDocs").size() == 2u; }));
    // Gives the redraw time to replace the form before its new fields are read.
    QTest::qWait(10);
    // The next one keeps category and (cleared) date; title and place start empty.
    EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("docTitleField"))->findChild<QLineEdit*>()->text(), QString());
    EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("docUrlField"))->findChild<QLineEdit*>()->text(), QString());
    // Only title and place are entered this time. The "lab" category and the empty date expected
    // of this document can come only from the state kept across the redraw.
    typeInto(d, "docTitleField", QStringLiteral("Zweiter"));
    typeInto(d, "docUrlField", QStringLiteral("Ordner Zucht 2026, Regal 3"));
    QTest::mouseClick(addButton(d), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return repo->collection("brDocs").size() == 3u; }));
    QTest::qWait(10);
    Doc first, second;
    for (const auto& [id, doc] : repo->collection("brDocs")) {
        // The new records get ids the test does not know, so they are found by title. " Befund "
        // was typed with blanks and must be stored without them.
        if (doc["title"] == "Befund") first = doc;
        if (doc["title"] == "Zweiter") second = doc;
    }
    EXPECT_EQ(first["cat"], "lab");
    EXPECT_EQ(first["date"], "");
    EXPECT_EQ(first["dogId"], "");
    EXPECT_EQ(first["by"], "u1");
    EXPECT_EQ(second["cat"], "lab");
    EXPECT_EQ(second["date"], "");

    // The dated one first; undated lines start with the category; the place is plain text.
    EXPECT_EQ(brTexts(d, QStringLiteral("docTitle")), (QStringList{"Alt", "Befund", "Zweiter"}));
    const auto lines = brShown<QLabel>(d, QStringLiteral("docLine"));
    ASSERT_EQ(lines.size(), 3);
    // The stored 2025-12-01 and "vet" appear as a German date and the category's label; no place
    // was stored, so the line ends there.
    EXPECT_EQ(lines[0]->text(), QStringLiteral("01.12.2025 · Tierarztunterlagen"));
    EXPECT_EQ(lines[1]->text(), QStringLiteral("Laborbericht · <a href=\"http://x\">Ordner</a>"));
    EXPECT_EQ(lines[1]->textFormat(), Qt::PlainText);
    EXPECT_FALSE(lines[1]->openExternalLinks());
    d->resize(520, 760);
    // Lets the toast about the missing title disappear first, so that it does not end up in the
    // screenshot; the limit is three times its display time.
    ASSERT_TRUE(waitUntil([] { return !currentToast(); }, std::chrono::milliseconds(3 * kToastMs)));
    saveScreenshot(d, QStringLiteral("breeding_documents"));

    // × asks first; "Löschen" removes the document.
    auto dels = brShown<QToolButton>(d, QStringLiteral("docDelete"));
    ASSERT_EQ(dels.size(), 3);
    // The buttons are in list order, so the first belongs to "Alt", the record "brd0".
    QTest::mouseClick(dels[0], Qt::LeftButton);
    auto* ask = brModalNamed("brConfirm");
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->findChild<QPushButton*>(QStringLiteral("yesButton"))->text(), QStringLiteral("Löschen"));
    QTest::mouseClick(ask->findChild<QPushButton*>(QStringLiteral("yesButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !repo->collection("brDocs").count("brd0"); }));
    // Removing the record and redrawing the list are separate steps, so each has its own wait.
    ASSERT_TRUE(waitUntil([&] { return brTexts(d, QStringLiteral("docTitle")) == QStringList{"Befund", "Zweiter"}; }));
    QTest::mouseClick(d->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return out->done; }));

    // A plan's documents are not the dam's.
    auto dam = std::make_shared<Opened>();
    // Fee is the dam of the plan, which still has two documents. Her own list must be empty
    // nevertheless, since those belong to the kind "plan".
    d = docsDialog(dam, &window, repo.get(), "dog", fee);
    ASSERT_TRUE(d);
    EXPECT_EQ(brTexts(d, QStringLiteral("docNone")), QStringList{"Keine Einträge."});
    EXPECT_TRUE(brTexts(d, QStringLiteral("docTitle")).isEmpty());
    // Rejecting the dialog completes the coroutine just as the close button does.
    d->reject();
    ASSERT_TRUE(waitUntil([&] { return dam->done; }));
}

// A vet may read the documents of a litter but gets no means to change them.
TEST_F(BreedingScreens, DocumentsReadOnlyWithoutTheRight) {
    put("brDocs", "brd0", R"({"ownerKind":"litter","ownerId":"brl1","title":"Wurfabnahme","cat":"vet","date":"2026-02-01"})");
    use(Role::vet);
    auto out = std::make_shared<Opened>();
    BrModal* d = docsDialog(out, &window, repo.get(), "litter", "brl1");
    ASSERT_TRUE(d);
    EXPECT_EQ(brTexts(d, QStringLiteral("docTitle")), QStringList{"Wurfabnahme"});
    EXPECT_TRUE(brShown<QToolButton>(d, QStringLiteral("docDelete")).isEmpty());
    // The form is not built at all, rather than shown disabled.
    EXPECT_FALSE(d->findChild<QWidget*>(QStringLiteral("docForm")));
    EXPECT_EQ(brButtonTexts(d), QStringList{"Schließen"});
    d->reject();
    ASSERT_TRUE(waitUntil([&] { return out->done; }));
}
