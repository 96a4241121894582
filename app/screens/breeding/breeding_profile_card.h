#pragma once
// The breeding card on a dog's page: status and figures, litters, offspring,
// heats with the next expected one, documents, and the way into the
// breeding screen. Only for members who may breed and for the vet; only for
// a dog with a breeding status or something recorded. Only reads.

#include <QPointer>
#include <QWidget>
#include <string>

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class BreedingProfileCard : public QWidget {
    Q_OBJECT
public:
    BreedingProfileCard(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);
    // The card is there (the member may see it and the dog has breeding data).
    bool shown() const { return _shown; }
    void rebuild();

protected:
    bool event(QEvent* event) override;

private:
    void _applyShown();
    QPointer<DogRepository> _repo;
    std::string _dogId;
    QWidget* _content = nullptr;
    bool _shown = false;
};

}  // namespace zelvori::screens
