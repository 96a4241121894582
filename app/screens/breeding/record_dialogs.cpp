/*
 * Stores what the breeding dialogs collect and runs the question for a number of pups. A dialog's
 * fields go through brStoreRecord, which picks between patching the stored record and adding a new
 * one. Pups follow a chain: brAskPups checks the right, awaits brAskNumber, turns away numbers out
 * of range and hands the rest to brMakePups. The coroutines guard what they use after the wait
 * with QPointer, because widgets and the repository can be destroyed while a dialog is open.
 */
#include "screens/breeding/record_dialogs.h"

#include "breeding/br_pups.h"
#include "breeding/br_records.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

std::optional<std::string> brStoreRecord(DogRepository& repo, const std::string& collection, const std::string& id,
                                         bool storedAtOpen, const Doc& fields) {
    if (!breeding::brCanEdit(repo.membership())) return std::nullopt;
    // Looked up again: another member's sync may have deleted it while the dialog was open,
    // and a patch would bring it back without its author and creation time.
    if (storedAtOpen && !id.empty() && repo.collection(collection).count(id)) {
        repo.patch(collection, id, fields);
        return id;
    }
    // Also reached for a record deleted since the dialog opened, so callers must link to the
    // returned id and not to the one they passed in.
    return breeding::brAdd(repo, collection, fields);
}

QWidget* brDateBox(BrDateField* field) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 10);
    col->addWidget(field);
    return box;
}

QWidget* brSideBySide(const std::vector<QWidget*>& fields) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    for (QWidget* f : fields) h->addWidget(f, 1, Qt::AlignTop);
    return row;
}

std::string brTextOf(const Doc& record, std::string_view key) {
    const Doc* v = field(record, key);
    return v ? asText(*v) : std::string();
}

// A caller that has waited must pass a guarded pointer: a destroyed widget behind a raw one is not
// null.
bool brShown(const QWidget* context) { return context && context->isVisible(); }

namespace {

// A whole number with an optional sign, kept negative; anything else is 0.
long long brAskedNumber(const QString& typed) {
    const bool negative = typed.startsWith(QLatin1Char('-'));
    const QString digits = negative || typed.startsWith(QLatin1Char('+')) ? typed.mid(1) : typed;
    // Refuses a second sign: "-+4" leaves "+4", which starts with no digit, so the result is 0.
    if (digits.isEmpty() || !digits[0].isDigit()) return 0;
    const long long n = breeding::_int(digits.toStdString()).value_or(0);
    return negative ? -n : n;
}

}  // namespace

QCoro::Task<std::optional<long long>> brAskNumber(QWidget* context, QString question, QString initial) {
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("brAskNumber"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(question);
    auto* edit = new QLineEdit(initial);
    edit->setObjectName(QStringLiteral("brAskNumberField"));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    d->setContent(edit);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(QStringLiteral("OK"), kFilled);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // Read as the dialog closes with OK: the field is gone once it has closed.
    auto answer = std::make_shared<QString>();
    // The shared string outlives the dialog, so the text is still readable after the wait.
    QObject::connect(ok, &QPushButton::clicked, d, [d, edit, answer] {
        *answer = edit->text().trimmed();
        d->accept();
    });
    d->addAction(cancel);
    d->addAction(ok);
    edit->setFocus();
    const int result = co_await ZelvDialog::openAndWait(d);
    // Cancelling gives no value, which callers can tell from the 0 of unreadable text.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return brAskedNumber(*answer);
}

int brMakePups(DogRepository& repo, const std::string& litterId, long long count) {
    // The range is checked on the long long, before the cast to int below could cut a huge number
    // down to a valid one.
    if (count < 1 || count > breeding::kBrMaxPups || !breeding::brCanEdit(repo.membership())) return 0;
    const auto pups = breeding::brNewPups(breeding::brDataOf(repo), litterId, static_cast<int>(count), repo.uid());
    int made = 0;
    for (const Doc& pup : pups)
        if (breeding::brAdd(repo, "brPups", pup)) ++made;
    // Can be lower than `count`, as an add that returns no id isn't counted.
    return made;
}

QCoro::Task<> brAskPups(QWidget* context, DogRepository* repo, std::string litterId, QString question, QString initial) {
    QPointer<QWidget> ctx = context;
    QPointer<DogRepository> r = repo;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    const auto n = co_await brAskNumber(context, question, initial);
    // Unreadable text arrives as 0 and ends here silently, like a negative number; only one above
    // the bound gets a message.
    if (!n || *n < 1 || !r) co_return;
    if (*n > breeding::kBrMaxPups) {
        if (ctx) brToast(ctx, zelvori::tr("br.pups_bound", "Bitte eine Zahl von 1 bis 30 eingeben."));
        co_return;
    }
    brMakePups(*r, litterId, *n);
}

}  // namespace zelvori::screens
