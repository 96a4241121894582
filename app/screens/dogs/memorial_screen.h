#pragma once
// Dogs that died stay in the register: the memorial lists them, newest death
// first, and managers open their profiles from it. The late-entry bar in a
// deceased dog's record tab adds care entries and weights dated back to the
// dog's life, marked as late entries.

#include "core/doc.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Every deceased dog (death date or status "Verstorben"), latest death first,
// dogs without a date last.
std::vector<std::pair<std::string, const Doc*>> memorialDogs(const DocMap& dogs);
// "2014 – 2023 · Krebs": the years ("?" when the stored day is too short) and the cause.
QString memorialSubtitle(const Doc& dog);
// Kilograms as the stored weight text: two decimals, shortest form ("23", "23.46", "23.1").
std::string lateWeightText(double kg);
// The dog's weight log with a late entry added, sorted by day.
Doc withLateWeight(const Doc& weightLog, const std::string& date, const std::string& value, const std::string& uid);

class MemorialScreen : public QWidget {
    Q_OBJECT
public:
    explicit MemorialScreen(DogRepository& repo, QWidget* parent = nullptr);

    // The listed dogs' ids of the last build, in order.
    const std::vector<std::string>& listed() const { return _listed; }
    QWidget* card(const std::string& dogId) const;
    QLabel* emptyLabel() const { return _empty; }
    // A tap on a card: managers get the dog's profile; false when nothing opened.
    bool openDog(const std::string& dogId);
    void rebuild();

private:
    QPointer<DogRepository> _repo;
    std::vector<std::string> _listed;
    QWidget* _content = nullptr;
    QLabel* _empty = nullptr;
};

class NachtragBar : public QFrame {
    Q_OBJECT
public:
    NachtragBar(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    // Today as yyyy-mm-dd.
    static std::string isoToday();
    // Whether the card is shown (an existing deceased dog and a manager).
    bool active() const { return _active; }
    void rebuild();
    // The care entry page in its late-entry mode.
    void openLateCare();
    // The weight dialog; completes when it is closed.
    QCoro::Task<> _weight(QWidget* context);

private:
    QPointer<DogRepository> _repo;
    std::string _dogId;
    bool _active = false;
};

}  // namespace zelvori::screens
