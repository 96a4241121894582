#pragma once
// The profile's blocks: a titled card of label/value lines, and the training
// tab (load, statistics, planned trainings, last runs) made of such cards.

#include "dogs/dog_stats.h"

#include <QFrame>
#include <QPointer>
#include <string>
#include <vector>

class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// A card with the title in the small title style, a divider and one line per
// row (label in a 140 px column). Shows nothing when there are no rows.
class ProfileSection : public QFrame {
    Q_OBJECT
public:
    explicit ProfileSection(const dogs::StatBlock& block, QWidget* parent = nullptr);
    const dogs::StatBlock& block() const { return _block; }

private:
    dogs::StatBlock _block;
};

// Adds one ProfileSection per block (16 px above each) to `col`.
void addProfileSections(QVBoxLayout* col, const std::vector<dogs::StatBlock>& blocks);

// The training tab of one dog, computed anew from all trainings on every
// repository change.
class DogTrainingTab : public QWidget {
    Q_OBJECT
public:
    DogTrainingTab(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);
    const std::vector<dogs::StatBlock>& blocks() const { return _blocks; }
    void rebuild();

private:
    QPointer<DogRepository> _repo;
    std::string _dogId;
    std::vector<dogs::StatBlock> _blocks;
    QWidget* _content = nullptr;
};

}  // namespace zelvori::screens
