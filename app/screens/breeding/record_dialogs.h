#pragma once
// Creating and editing breeding plans, matings, pregnancies and litters, and
// what their cards start: vet appointments, stage tasks and pups. Every
// dialog does nothing without the breeding right and completes once it is
// closed and all its writes are made.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class BrDateField;

// A new plan (empty id, or the id of a plan that is gone) or the stored one.
QCoro::Task<> brPlanDialog(QWidget* context, DogRepository* repo, std::string id = {});
// `fromPlan`: a new mating filled from that plan.
QCoro::Task<> brMatingDialog(QWidget* context, DogRepository* repo, std::string id = {}, std::string fromPlan = {});
// `fromMating`: a new pregnancy filled from that mating.
QCoro::Task<> brPregDialog(QWidget* context, DogRepository* repo, std::string id = {}, std::string fromMating = {});
// Books one vet examination of the pregnancy as a task.
QCoro::Task<> brPregVet(QWidget* context, DogRepository* repo, std::string pregId);
// Adds the pregnancy's missing stage tasks and says how many.
QCoro::Task<> brPregTasks(QWidget* context, DogRepository* repo, std::string pregId);
// `fromPreg`: a new litter filled from that pregnancy. A new litter then
// offers to create its pups.
QCoro::Task<> brLitterDialog(QWidget* context, DogRepository* repo, std::string id = {}, std::string fromPreg = {});
// Adds the litter's missing stage tasks and says how many.
QCoro::Task<> brLitterTasks(QWidget* context, DogRepository* repo, std::string litterId);

// A number asked for: the typed whole number ("abc" gives 0, a negative one
// stays negative), none when cancelled.
QCoro::Task<std::optional<long long>> brAskNumber(QWidget* context, QString question, QString initial);
// Adds `count` pups to the litter; none below 1 or above kBrMaxPups. The number added.
int brMakePups(DogRepository& repo, const std::string& litterId, long long count);
// Asks how many pups to add and adds them; a number above the bound is refused with a message.
QCoro::Task<> brAskPups(QWidget* context, DogRepository* repo, std::string litterId, QString question, QString initial);

// --- shared by the dialogs ---

// Writes a dialog's field set: merged into the record when it was stored when
// the dialog opened and still is; otherwise (new, or deleted meanwhile by a
// sync) added as a new complete record. The record's id; none without the right.
std::optional<std::string> brStoreRecord(DogRepository& repo, const std::string& collection, const std::string& id,
                                         bool storedAtOpen, const Doc& fields);
// A date field with the room below that every field leaves.
QWidget* brDateBox(BrDateField* field);
// Fields side by side, sharing the width.
QWidget* brSideBySide(const std::vector<QWidget*>& fields);
// A stored value as text (a number as its digits); empty when missing.
std::string brTextOf(const Doc& record, std::string_view key);
// The calling view is still there and shown.
bool brShown(const QWidget* context);

}  // namespace zelvori::screens
