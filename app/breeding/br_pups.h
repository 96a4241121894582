#pragma once
// Pups: making the pups of a litter, adopting one into the dog register
// (dog document, weight log, care entries and links both ways), carrying
// later weighings and health entries over once each, and pup weights as
// read, shown and typed. Nothing here writes; callers write the results.

#include "breeding/br_store.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::breeding {

// `count` new pups of the litter, numbered on after the pups it has; empty
// when the litter does not exist or the count is below 1. Added with brAdd.
std::vector<Doc> brNewPups(const BrData& data, const std::string& litterId, int count, const std::string& uid);

// Why the pup cannot be adopted (first reason), none when it can.
std::optional<QString> brAdoptError(const BrData& data, const std::string& pupId);

struct BrAdoption {
    Doc dog;
    DocMap care;         // care id -> care document
    Doc pupPatch;
    DocMap docPatches;   // "brDocs" id -> fields
};

// The adoption of a pup that brAdoptError lets through, as dog `dogId`.
// Written in this order: the dog (save), each care document (put), the pup
// patch, each document patch.
BrAdoption brBuildAdoption(const BrData& data, const std::string& pupId, const std::string& uid,
                           const std::string& dogId);

// The dog id of an adoption: "dg-" + pup id, or a new id when that dog exists
// already or the pup id is not fit to be part of one.
std::string brAdoptionDogId(const BrData& data, const std::string& pupId);

// True for a text that may be spliced into a document id: 1 to 128 letters,
// digits, "_" or "-". Ids built from a pup's fields pass it or are not made.
bool brIdPartOk(std::string_view part);

// The care documents (id -> document) of one health entry of the pup, none
// that exists already in `stored` or `built` (the ones made earlier in the
// same run) or was copied before (the pup's hSync).
DocMap brHealthToCare(const Doc& pup, const std::string& pupId, const std::string& dogId, const Doc& entry,
                      const DocMap& stored, const DocMap& built, const std::string& uid);

// New weight log entries of the adopted pup's dog and the grown list of
// copied weighing ids; none when nothing is new or the pup has no dog.
std::optional<std::pair<std::vector<Doc>, std::vector<std::string>>> brSyncWeights(const BrData& data,
                                                                                 const std::string& pupId);

// The note of a health entry's care document.
std::string brHealthNote(const Doc& entry);
// One line of the pup dialog's health list.
std::string brHealthLine(const Doc& entry);

// Grams for a list: "512 g", "512.3 g"; empty for no number.
std::string brWtFmt(const Doc& value);
// Grams for an input field: "512", "512.3"; empty for no number.
std::string brWtShow(const Doc& value);
// Typed grams ("1,5" reads as 1.5): a finite number above 0, else none.
std::optional<double> brWtParse(const std::string& text);
// Grams of the newest weighing, else the birth weight, else the empty text.
Doc brLastWeight(const Doc& pup);

// Grams as a dog's kilogram text: four decimals at most, at least one ("2.0").
std::string brKgText(double grams);

}  // namespace zelvori::breeding
