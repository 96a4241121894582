#pragma once
// The writes the server refused: listed with their reason, copied as JSON,
// sent again or discarded. Opened from the sync badge as a page of its own.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <qcoro/qcorotask.h>

class QToolButton;
class QVBoxLayout;

namespace zelvori {

class DogRepository;

// "05.03.2025 14:07" in local time for milliseconds since the epoch.
QString rejectedTimeText(std::int64_t atMs);
// The data as JSON indented by one blank, cut to `maxLines` lines with "…".
QString rejectedDataText(const QString& json, int maxLines = 6);

class RejectedScreen : public QWidget {
    Q_OBJECT
public:
    explicit RejectedScreen(DogRepository& repo, QWidget* parent = nullptr);

    void copyAll();
    void retryAll();
    void retry(std::int64_t rid);
    QCoro::Task<> discard(std::int64_t rid);

private:
    void _rebuild();
    void _run(const std::function<void()>& action);
    DogRepository& _repo;
    QToolButton* _copy = nullptr;
    QVBoxLayout* _body = nullptr;
    QPointer<QWidget> _content;
};

// "Endgültig verwerfen?" with Abbrechen / Verwerfen; true only for Verwerfen.
QCoro::Task<bool> askDiscardRejected(QWidget* context);

}  // namespace zelvori
