#pragma once
// The read-only page of one training or tour: when, who, which dogs in which
// line-up, the tour units, equipment and weather. It writes nothing.

#include "core/doc.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QPushButton;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

class PlanViewScreen : public QWidget {
    Q_OBJECT
public:
    // Follows the session's repository when it is replaced.
    PlanViewScreen(Session& session, std::string planId, QWidget* parent = nullptr);
    PlanViewScreen(DogRepository& repo, std::string planId, QWidget* parent = nullptr);

    // The title bar's text; "" while the plan is missing.
    QString titleText() const { return _title; }
    void rebuild();

    // Of the last build: the general rows (label, value), the section
    // headings, the line-up text (when not drawn), the unit blocks' lines.
    std::vector<std::pair<QString, QString>> generalRows() const;
    QStringList sectionHeadings() const;
    QWidget* content() const { return _content; }
    QPushButton* overviewButton() const { return _overview; }

signals:
    void titleChanged(const QString& title);

private:
    void _follow(DogRepository* repo);
    QString _dogName(const Doc& plan, const std::string& id) const;
    QString _lineupText(const Doc& plan, const Doc& record) const;
    QWidget* _section(const QString& heading, QWidget* body, const char* name);
    QWidget* _general(const Doc& plan);
    QWidget* _lineup(const Doc& plan);
    QWidget* _units(const Doc& plan);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    std::string _planId;
    QString _title;
    QWidget* _content = nullptr;
    QPushButton* _overview = nullptr;
};

}  // namespace zelvori::screens
