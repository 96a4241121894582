#pragma once
// The dog count card: how many dogs live in the kennel and, as chips, how
// many of them have each status, sex and pen. The number and each chip lead
// to the dog list, unfiltered or filtered to the chip's dogs.

#include <QFrame>
#include <functional>

class QLabel;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class DogCountCard : public QFrame {
    Q_OBJECT
public:
    // `expanded` is the card's state as the page keeps it across rebuilds;
    // the more and less chips change it and ask for a rebuild through it.
    DogCountCard(const DogRepository& repo, std::function<void()> onDogs, bool expanded,
                 std::function<void(bool)> setExpanded, QWidget* parent = nullptr);
    static constexpr int kCollapsedChips = 4;

    QWidget* header() const { return _header; }
    QLabel* totalLabel() const { return _total; }
    // The chips in order, the more or less chip last when there is one.
    const std::vector<QPushButton*>& chips() const { return _chips; }

private:
    QWidget* _header = nullptr;
    QLabel* _total = nullptr;
    std::vector<QPushButton*> _chips;
};

}  // namespace zelvori::screens
