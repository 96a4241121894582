#pragma once
// One tour, guide by guide: the lead guide's own team and every tour unit with
// its line-up, equipment and guest notes. Managers add, edit, move and remove
// units here.

#include "core/doc.h"
#include "training/tour_members.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <string>

class QLabel;
class QMenu;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class TourOverviewScreen : public QWidget {
    Q_OBJECT
public:
    TourOverviewScreen(DogRepository& repo, std::string planId, QWidget* parent = nullptr);

    // "" while the plan is missing.
    QString titleText() const { return _title; }
    bool mayChange() const;
    void rebuild();
    // Replaces the member-name map and the directory names, then rebuilds.
    void setMembers(MemberNames members);
    void setDirectory(DirectoryNames directory);

    // The guide's name as the headings show it.
    std::string guideName(const Doc& plan, const std::string& uid) const;

    QCoro::Task<> _add();
    QCoro::Task<> _edit(std::string unitId);
    void _save(const Doc& patch);
    void _move(const std::string& unitId, const std::string& uid);
    void _remove(const std::string& unitId);

    // Of the last build: the tiles' titles and subtitles, the unit menus by unit id.
    QStringList tileTitles() const;
    QStringList tileSubtitles() const;
    QMenu* menuOf(const std::string& unitId) const;
    QPushButton* addButton() const { return _addButton; }
    QWidget* content() const { return _content; }

signals:
    void titleChanged(const QString& title);

private:
    QCoro::Task<> _loadNames();
    QWidget* _tile(const Doc& plan, const Doc& record, const QString& title, const std::string& unitId);
    QString _lineupText(const Doc& plan, const Doc& record) const;
    // Guide choices, dogs not to offer and free equipment for the dialog.
    struct DialogInputs;
    DialogInputs _inputs(const Doc& plan, const std::string& unitId) const;

    QPointer<DogRepository> _repo;
    std::string _planId;
    MemberNames _members;
    DirectoryNames _directory;
    QString _title;
    QWidget* _content = nullptr;
    QPushButton* _addButton = nullptr;
};

}  // namespace zelvori::screens
