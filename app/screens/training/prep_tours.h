#pragma once
// The preparation list of the field staff: the plans of today and the next
// six days that need teams prepared or dogs brought back.

#include "core/doc.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

// The list entry of one plan on `day`: "📅", the title and the lines of the
// preparation rules; tappable only with `onTap`. With `phaseLines` and a day
// the entry says what is to be done on that day of the plan.
QWidget* prepTourTile(const DogRepository& repo, const Doc& plan, const std::optional<std::string>& day,
                      std::function<void()> onTap, bool phaseLines, QWidget* parent = nullptr);

class PrepToursScreen : public QWidget {
    Q_OBJECT
public:
    // Follows the session's repository and member; a dog handler sees the
    // days of preparing and returning only, with what is to be done.
    explicit PrepToursScreen(Session& session, QWidget* parent = nullptr);
    // Over one repository; its membership's role decides the same.
    explicit PrepToursScreen(DogRepository& repo, QWidget* parent = nullptr);

    void rebuild();
    // Of the last build: the day headings, and each entry's title by heading.
    QStringList headings() const;
    QWidget* content() const { return _content; }

private:
    void _follow(DogRepository* repo);
    bool _phaseFlag() const;

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    QWidget* _content = nullptr;
};

}  // namespace zelvori::screens
