#pragma once
// The saved line-ups of the kennel: one card per line-up with its dogs by
// position and, in the full view, the open plans built from it. Managers
// create, edit and delete them.

#include "core/doc.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class TeamsScreen : public QWidget {
    Q_OBJECT
public:
    // `full` adds each line-up's open plans to its summary.
    TeamsScreen(DogRepository& repo, bool full, QWidget* parent = nullptr);

    // Opens the editor as a page ("Neue Aufstellung" without id, else
    // "Bearbeiten"); completes when the page closes.
    static QCoro::Task<> edit(QWidget* context, DogRepository* repo, std::optional<std::string> id, Doc doc);
    // The summary lines of one saved line-up.
    static QStringList _summary(const DogRepository& repo, const Doc& team, const std::string& id, bool full);
    // Asks "Team „<name>“ löschen?" and removes the line-up on "Löschen".
    static QCoro::Task<> _delete(QWidget* context, DogRepository* repo, std::string id, QString name);

    void rebuild();
    int builds() const { return _builds; }

    // Of the last build: the cards' line-up ids in order, the empty text, the new button.
    const std::vector<std::string>& listed() const { return _listed; }
    QWidget* card(const std::string& id) const;
    QLabel* emptyLabel() const { return _empty; }
    QPushButton* newButton() const { return _new; }

private:
    // What the cards show: per line-up in order, its id, name and summary.
    QStringList _face() const;

    QPointer<DogRepository> _repo;
    QStringList _shown;
    int _builds = 0;
    bool _full = false;
    std::vector<std::string> _listed;
    QWidget* _content = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _new = nullptr;
};

}  // namespace zelvori::screens
