#pragma once
// The fixed appointments of a pregnancy and a litter as kennel tasks. Each
// task carries a breeding key (record id, ":" and the step) so the same
// appointment is never made twice and open ones follow their anchor day.

#include "breeding/br_store.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
}

namespace zelvori::breeding {

// The template of one breeding task.
struct BrTaskSpec {
    std::string key;    // record id + ":" + step
    std::string title;
    std::string due;    // ISO day
    std::string dogId;  // the dam
    std::string time;   // "HH:MM" or empty
};

// The smallest of the mating's days (as text); none without mating or days.
std::optional<std::string> _firstMatingDate(const Doc* mating);

// Ultrasound, X-ray and expected birth; none without the pregnancy or an anchor day.
std::optional<std::vector<BrTaskSpec>> brPregTaskSpecs(const BrData& data, const std::string& pregId);
// Worming, chipping and vaccinating; none without the litter or its birth day.
std::optional<std::vector<BrTaskSpec>> brLitterTaskSpecs(const BrData& data, const std::string& litterId);

// The templates, in order, that no task (open or done) carries the key of.
std::vector<BrTaskSpec> brMissingTasks(const DocMap& tasks, const std::vector<BrTaskSpec>& specs);

// The task document of a template, made by `uid`.
Doc brTaskDoc(const BrData& data, const BrTaskSpec& spec, const std::string& uid);

// Adds the missing templates as tasks of the signed-in user; the number added.
int brMakeTasks(DogRepository& repo, const std::vector<BrTaskSpec>& specs);

// task id -> new due day for every open stage task whose anchor moved.
// Vet appointments are not stage tasks and never move.
std::map<std::string, std::string> brRetimeTasks(const BrData& data);
// Writes brRetimeTasks of the repository, one patch per task.
void brRetime(DogRepository& repo);

}  // namespace zelvori::breeding
