#pragma once
// The care entries of today's plan (the day plan's care items: routine care
// and medication gives with their state), kept for one repository and shared
// by the pages that show them. Reading the whole care history takes a while,
// so after the first read only the entries a change names are read again.

#include "dashboard/dayplan.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelvori {
class DogRepository;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class CareDayItems : public QObject {
    Q_OBJECT
public:
    // The repository's instance, made on first use. It follows the repository's
    // notices before any page that asked for it afterwards, so pages read it current.
    static CareDayItems& of(DogRepository& repo);
    // The instance kept for one day other than today (the one last asked for),
    // so a page showing another day does not read the whole care history on every build.
    static CareDayItems& ofOtherDay(DogRepository& repo);

    // The care items of `day` in the day plan's order (by time, then entry id).
    std::vector<dashboard::PlanItem> items(const std::string& day);
    // Counts every change of what items() gives, for pages that skip an unchanged list.
    int revision() const { return _revision; }
    // "careId|date" of the gives waiting in the outbox as the items show them: the
    // outbox as of the repository's last notification, which may be older than the store's.
    const std::set<std::string>& pending() const { return _pending; }

signals:
    void itemsChanged();

private:
    CareDayItems(DogRepository& repo, bool otherDay);
    std::string _todayNow() const;
    void _readAll();
    void _readSome(const std::set<std::string>& careIds);
    void _follow(const Changes& what);
    void _followStatus();
    void _settle();
    void _dayGives();
    std::vector<Doc> _careTasks() const;

    QPointer<DogRepository> _repo;
    std::string _day;
    bool _otherDay = false;  // keeps the day it was asked for instead of following today
    std::string _readOn;     // today when the items were read: a new day reads them anew
    bool _read = false;
    std::map<std::string, dashboard::PlanItem> _items;           // care id -> item of the day
    std::map<std::string, std::string> _gives;                   // medLog id -> care id, entries of the day
    std::map<std::string, std::vector<std::string>> _taskCare;   // task id -> care ids it marks
    std::set<std::string> _pending;                              // gives still waiting to be sent
    bool _stale = false;  // a write since the last notice: its notice is taken before reading
    bool _settling = false;
    int _revision = 0;
};

}  // namespace zelvori::screens
