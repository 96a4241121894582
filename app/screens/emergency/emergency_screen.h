#pragma once
// The page for when a dog is hurt or someone needs help on the trail: the
// dog's emergency card, the kennel's vets and emergency contacts headed by the
// members who can decide (with their availability today), the own position
// with a map link, and an alarm to the whole kennel.

#include "core/doc.h"
#include "emergency/emergency_facts.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class FirebaseRest;
class SearchPickerField;
struct PickItem;
namespace tracking {
class LocationService;
}
}  // namespace zelvori

namespace zelvori::screens {

class EmergencyScreen : public QWidget {
    Q_OBJECT
public:
    // The wait for one position.
    static constexpr std::chrono::milliseconds kLocateLimit{15000};

    // `rest` lists the member directory (the repository's client when null);
    // `location` is the position source (none: the settings' replay file or
    // the platform's, made at the first locate).
    explicit EmergencyScreen(DogRepository& repo, FirebaseRest* rest = nullptr, tracking::LocationService* location = nullptr,
                             QWidget* parent = nullptr);
    ~EmergencyScreen() override;

    void rebuild();
    void setDog(std::optional<std::string> dogId);
    QCoro::Task<> _loadCrew();
    QCoro::Task<> _locate();
    void _send(bool withLink);

    // What is shown, for tests.
    const std::optional<std::string>& dogId() const { return _dogId; }
    const std::vector<emergency::CrewMember>& crew() const { return _crew; }
    bool crewLoaded() const { return _crewLoaded; }
    const QString& status() const { return _status; }
    const std::optional<QString>& mapLink() const { return _mapLink; }
    bool locating() const { return _locating; }
    SearchPickerField* dogPicker() const { return _dogPicker; }
    QPlainTextEdit* noteField() const { return _note; }
    // Shortens the wait for a position (tests).
    void setLocateLimit(std::chrono::milliseconds limit) { _limit = limit; }

private:
    std::vector<PickItem> _dogItems() const;
    QWidget* _facts();
    QWidget* _dogCard(const std::string& dogId, const Doc& dog);
    QWidget* _crewCard(const emergency::CrewMember& member, const std::string& today, bool manager);
    QWidget* _contactCard(const Doc& contact);
    QWidget* _location();
    void _rebuildLocation();
    void _finishLocate(int run, QString status, std::optional<QString> link);
    tracking::LocationService& _source();
    FirebaseRest* _client() const;

    DogRepository& _repo;
    FirebaseRest* _rest = nullptr;
    QPointer<tracking::LocationService> _loc;
    std::unique_ptr<tracking::LocationService> _ownLoc;
    std::chrono::milliseconds _limit = kLocateLimit;

    std::optional<std::string> _dogId;
    std::vector<emergency::CrewMember> _crew;
    bool _crewLoaded = false;
    QString _status;
    std::optional<QString> _mapLink;
    bool _locating = false;
    int _locateRun = 0;  // raised by every locate, so a late answer of an earlier one changes nothing
    std::string _lastAlarmId;

    SearchPickerField* _dogPicker = nullptr;
    QPlainTextEdit* _note = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _factsBox = nullptr;
    QWidget* _locationBox = nullptr;
};

}  // namespace zelvori::screens
