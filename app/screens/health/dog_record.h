#pragma once
// The record tab and the protocol tab of the dog profile: the dog's medical
// record (printable) and its health audit log. Both read the repository and
// rebuild when it changes; neither writes anything.

#include "health/record.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Shows a page above the current one (the profile's navigator); without one
// the page opens as a window of its own.
using PageOpener = std::function<void(QWidget* page)>;

class DogRecordView : public QWidget {
    Q_OBJECT
public:
    DogRecordView(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    void setPageOpener(PageOpener opener) { _opener = std::move(opener); }
    // The lines of the last build, newest first.
    const std::vector<health::RecEntry>& entries() const { return _entries; }
    void rebuild();
    // The save-or-print choice for the record as a one-table PDF.
    void print();
    void openReport();

private:
    std::vector<health::RecEntry> _collect() const;
    QPointer<DogRepository> _repo;
    std::string _dogId;
    std::vector<health::RecEntry> _entries;
    PageOpener _opener;
    QVBoxLayout* _list = nullptr;
};

class DogProtocolView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPage = 30;
    // The audit kinds offered as filters, in menu order.
    static const std::vector<std::string>& filterKinds();

    DogProtocolView(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);

    int limit() const { return _limit; }
    const std::string& kindFilter() const { return _kindFilter; }
    void setKindFilter(const std::string& kind);
    void showMore();
    void rebuild();

private:
    QPointer<DogRepository> _repo;
    std::string _dogId;
    int _limit = kPage;
    std::string _kindFilter;
    QComboBox* _filter = nullptr;
    QLabel* _count = nullptr;
    QVBoxLayout* _list = nullptr;
    QPushButton* _more = nullptr;
};

}  // namespace zelvori::screens
