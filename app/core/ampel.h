#pragma once
// A dog's readiness light as the repository hands it to every page: the
// result the health rules compute (health/health.h) and the words it is shown
// with. Kept here so the repository can hold lights without knowing the rules.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace zelvori {

enum class Ampel { green = 0, yellow = 1, red = 2 };

// 2 or more red, 1 yellow, anything else green.
Ampel ampelFromLevel(long long level);
inline int ampelIndex(Ampel a) { return static_cast<int>(a); }
// "Ampel.green", "Ampel.yellow", "Ampel.red".
std::string ampelName(Ampel a);
// "Einsatzbereit", "Nur nach Prüfung einsatzbereit", "Nicht einsatzbereit", translated.
QString ampelStatusWord(Ampel a);

struct AmpReason {
    int lvl = 1;          // 1 yellow, 2 red
    std::string kind;     // vet, restr, inj, med, meddue, obs, heat, heatchk, load, loadpending
    QString text;
    std::string ref;
    // The key under which a manual status acknowledges this reason.
    std::string key() const { return kind + ":" + ref; }
    bool operator==(const AmpReason&) const = default;
};

struct AmpelResult {
    Ampel level = Ampel::green;
    QStringList texts;
    std::vector<AmpReason> reasons;  // red before yellow
    Ampel autoLevel = Ampel::green;
    std::string source = "auto";     // "auto", "manual" or "suspended"
    bool suspended = false;
    std::vector<AmpReason> newYellow;

    QString label() const;
    QString marks() const;
    QStringList blockLines() const;
    bool operator==(const AmpelResult&) const = default;
};

}  // namespace zelvori
