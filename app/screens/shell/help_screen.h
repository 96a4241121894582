#pragma once
// The in-app manual: chapters for the member's role, searchable by title and text.

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace zelvori {

class Session;

struct HelpChapter {
    std::string id;
    QString title;
    QString body;  // paragraphs separated by line breaks
    std::string icon;
};

std::vector<HelpChapter> helpChapters(Session& session);
// Chapters whose lower-cased title or body contains the trimmed, lower-cased query.
std::vector<HelpChapter> filterHelp(const std::vector<HelpChapter>& chapters, const QString& query);

class HelpScreen : public QWidget {
    Q_OBJECT
public:
    explicit HelpScreen(Session& session, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }
    // Ids of the chapters shown and whether each is expanded.
    std::vector<std::pair<std::string, bool>> shown() const;

private:
    void _rebuild();
    Session& _session;
    QLineEdit* _search = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QString _query;
    std::map<std::string, bool> _expanded;  // "help_<id>_<true|false>"
    std::vector<std::pair<std::string, bool>> _shown;
};

}  // namespace zelvori
