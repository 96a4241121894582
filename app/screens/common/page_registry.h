#pragma once
// Pages and dialog actions by name, so a screen can open another area's page
// without linking it. Areas register their factories at start-up; a name
// nobody registered opens a titled placeholder page.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

using PageFactory = std::function<QWidget*(DogRepository& repo, const Doc& args)>;
using PageAction = std::function<QCoro::Task<>(QWidget* context, DogRepository& repo, Doc args)>;
using PagePusher = std::function<void(QWidget* context, QWidget* page)>;

void registerPage(const std::string& name, PageFactory factory);
void registerAction(const std::string& name, PageAction action);
bool hasPage(const std::string& name);
bool hasAction(const std::string& name);

// A page with a title bar showing `title` and `body` below it.
QWidget* titledPage(const QString& title, QWidget* body);

// The registered page, else a placeholder titled `title` (the name when empty)
// listing the arguments. Its object name is "page_" + name.
QWidget* makePage(const std::string& name, DogRepository& repo, const Doc& args, const QString& title = {});

// The navigator puts pages above the current one; without one a page opens
// as a window of its own.
void setPagePusher(PagePusher pusher);
void pushPage(QWidget* context, QWidget* page);
QWidget* openPage(QWidget* context, const std::string& name, DogRepository& repo, const Doc& args, const QString& title = {});

// Runs the registered action; without one a placeholder dialog titled
// `title` lists the arguments. Completes when it has ended.
QCoro::Task<> runAction(QWidget* context, std::string name, DogRepository& repo, Doc args, QString title = {});

}  // namespace zelvori::screens
