/*
 * Keeps two process-wide maps from a name to a callable, one for screens and one for actions, and
 * turns a name plus arguments into a widget or a running task. Page factories, page actions and
 * feature actions are wrapped in lambdas of the general ScreenArgs form when they are registered,
 * so both ways of looking up meet the same entry. An unknown name gives a placeholder widget or
 * dialog, except in runFeatureAction, which returns false.
 */
#include "screens/common/page_registry.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/text_size.h"
#include "core/ui/theme.h"
#include "data/session.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori {

namespace {

std::map<std::string, FeatureScreenFactory>& screenTable() {
    static std::map<std::string, FeatureScreenFactory> m;
    return m;
}
std::map<std::string, ScreenAction>& actionTable() {
    static std::map<std::string, ScreenAction> m;
    return m;
}
PagePusher& pusherSlot() {
    static PagePusher p;
    return p;
}
// The QPointer turns null when the Session is destroyed, so activeSession() then gives null. It
// does not own the session.
QPointer<Session>& sessionSlot() {
    static QPointer<Session> s;
    return s;
}

// One line per key: {"dogId":"d1"} gives "dogId: d1". Anything but an object gives an empty text.
QString argLines(const Doc& args) {
    QStringList lines;
    if (args.is_object())
        for (auto it = args.begin(); it != args.end(); ++it)
            lines << QString::fromStdString(it.key()) + QStringLiteral(": ") + QString::fromStdString(asText(it.value()));
    return lines.join(QLatin1Char('\n'));
}

// Arguments for a page opened over `repo`: the active session comes along when it owns that repository.
ScreenArgs argsFor(DogRepository& repo, const Doc& params, const QString& title) {
    ScreenArgs a;
    a.repo = &repo;
    a.params = params.is_object() ? params : Doc::object();
    a.title = title;
    // For an embedded page `back` stays unset rather than false, since false would still ask for a
    // title bar, only without the arrow.
    if (!boolean(a.params, "embedded")) a.back = true;
    if (Session* s = activeSession(); s && s->repo() == &repo) a.session = s;
    return a;
}

// A free coroutine with by-value parameters, so action and arguments live in its frame across
// suspensions; a coroutine lambda would lose its captures once its closure is gone. The repository
// is only pointed to and must outlive the action. Without one the task ends without calling it.
QCoro::Task<> callPageAction(screens::PageAction action, QWidget* context, ScreenArgs args) {
    if (!args.repo) co_return;
    co_await action(context, *args.repo, std::move(args.params));
}

// Gives a plain function the task form. QCoro tasks start eagerly, so the action has already run
// when this returns.
QCoro::Task<> callFeatureAction(FeatureAction action, QWidget* context, ScreenArgs args) {
    action(context, args);
    co_return;
}

// Holds its own copy of the action, so replacing or erasing the table entry during a suspension
// does not destroy the running closure.
QCoro::Task<> runFound(ScreenAction action, QWidget* context, ScreenArgs args) {
    co_await action(context, std::move(args));
}

}  // namespace

void registerFeatureScreen(const std::string& name, FeatureScreenFactory factory) {
    if (factory) screenTable()[name] = std::move(factory);
    else screenTable().erase(name);
}

bool hasFeatureScreen(const std::string& name) { return screenTable().count(name) > 0; }

QWidget* buildFeatureScreen(const std::string& name, const ScreenArgs& args, const QString& title, QWidget* parent) {
    if (auto it = screenTable().find(name); it != screenTable().end()) {
        FeatureScreenFactory factory = it->second;  // a factory may register others
        if (QWidget* w = factory(args, parent)) {
            // For factories that ignore `parent`, as those behind registerPage cannot see it.
            if (parent && w->parentWidget() != parent) w->setParent(parent);
            return w;
        }
    }
    auto* w = new QWidget(parent);
    w->setObjectName(QStringLiteral("placeholder_") + QString::fromStdString(name));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(16, 16, 16, 16);
    // The stretches of 1 here and 2 below split the spare height one to two: of 300 pixels, 100 go
    // above the texts and 200 under them.
    col->addStretch(1);
    auto* heading = new QLabel(title, w);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setProperty("heading", true);
    heading->setAlignment(Qt::AlignCenter);
    followTextSize(heading, 1.4);
    col->addWidget(heading);
    auto* note = new QLabel(zelvori::tr("shell.coming", "Dieser Bereich folgt in einer späteren Version."), w);
    note->setProperty("muted", true);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(2);
    return w;
}

void registerScreenAction(const std::string& name, ScreenAction action) {
    if (action) actionTable()[name] = std::move(action);
    else actionTable().erase(name);
}

bool hasScreenAction(const std::string& name) { return actionTable().count(name) > 0; }

void registerFeatureAction(const std::string& name, FeatureAction action) {
    // Has to be checked before wrapping: the lambda below is never empty, so the name would count
    // as registered and throw std::bad_function_call when run.
    if (!action) {
        actionTable().erase(name);
        return;
    }
    registerScreenAction(name, [action](QWidget* context, ScreenArgs args) {
        return callFeatureAction(action, context, std::move(args));
    });
}

// True means started, not done: an action from screens::registerAction without a repository does
// nothing and still gives true. Everything up to the first suspension runs before this returns.
bool runFeatureAction(const std::string& name, QWidget* context, const ScreenArgs& args) {
    auto it = actionTable().find(name);
    if (it == actionTable().end()) return false;
    // Runs on by itself; the caller does not wait for it.
    [[maybe_unused]] auto run = runFound(it->second, context, args);
    return true;
}

void setActiveSession(Session* session) { sessionSlot() = session; }
Session* activeSession() { return sessionSlot().data(); }

void setPagePusher(PagePusher pusher) { pusherSlot() = std::move(pusher); }
const PagePusher& pagePusher() { return pusherSlot(); }

namespace screens {

void registerPage(const std::string& name, PageFactory factory) {
    if (!factory) {
        registerFeatureScreen(name, {});
        return;
    }
    // The page factory gets neither `back` nor `title`; pushPage later frames a page without a
    // back control. Null for a missing repository makes the caller show its placeholder.
    registerFeatureScreen(name, [factory](const ScreenArgs& args, QWidget* parent) -> QWidget* {
        if (!args.repo) return nullptr;
        QWidget* w = factory(*args.repo, args.params);
        if (w && parent) w->setParent(parent);
        return w;
    });
}

void registerAction(const std::string& name, PageAction action) {
    if (!action) {
        registerScreenAction(name, {});
        return;
    }
    registerScreenAction(name, [action](QWidget* context, ScreenArgs args) {
        return callPageAction(action, context, std::move(args));
    });
}

bool hasPage(const std::string& name) { return hasFeatureScreen(name); }
bool hasAction(const std::string& name) { return hasScreenAction(name); }

// Looks in the table itself instead of calling buildFeatureScreen, because its placeholder lists
// the arguments. The factory gets no parent, so the caller has to push or delete the page.
QWidget* makePage(const std::string& name, DogRepository& repo, const Doc& args, const QString& title) {
    QWidget* page = nullptr;
    if (auto it = screenTable().find(name); it != screenTable().end()) {
        FeatureScreenFactory factory = it->second;
        page = factory(argsFor(repo, args, title), nullptr);
    }
    if (!page) {
        auto* body = new QLabel(argLines(args));
        body->setObjectName(QStringLiteral("placeholderArgs"));
        body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        body->setContentsMargins(16, 8, 16, 16);
        body->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
        page = titledPage(title.isEmpty() ? QString::fromStdString(name) : title, body);
    }
    // Comes last so that it replaces the name a factory or titledPage has set.
    page->setObjectName(QStringLiteral("page_") + QString::fromStdString(name));
    return page;
}

// The result is the page itself, which on the stack may sit inside a titled frame and so differ
// from PageStack::top().
QWidget* openPage(QWidget* context, const std::string& name, DogRepository& repo, const Doc& args, const QString& title) {
    QWidget* page = makePage(name, repo, args, title);
    pushPage(context, page);
    return page;
}

// Name, args and title are taken by value because the coroutine may outlive the caller's own;
// `context` and `repo` are not copied and must stay alive while the action uses them.
QCoro::Task<> runAction(QWidget* context, std::string name, DogRepository& repo, Doc args, QString title) {
    if (auto it = actionTable().find(name); it != actionTable().end()) {
        ScreenAction action = it->second;
        co_await action(context, argsFor(repo, args, title));
        co_return;
    }
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("action_") + QString::fromStdString(name));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title.isEmpty() ? QString::fromStdString(name) : title);
    auto* body = new QLabel(argLines(args));
    body->setObjectName(QStringLiteral("placeholderArgs"));
    d->setContent(body);
    auto* close = styledButton(zelvori::tr("btn.close", "Schließen"), kTextButton);
    QObject::connect(close, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(close);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace screens

}  // namespace zelvori
