#include "screens/common/page_registry.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

namespace zelvori::screens {

namespace {

std::map<std::string, PageFactory>& pages() {
    static std::map<std::string, PageFactory> m;
    return m;
}
std::map<std::string, PageAction>& actions() {
    static std::map<std::string, PageAction> m;
    return m;
}
PagePusher& pusher() {
    static PagePusher p;
    return p;
}

QString argLines(const Doc& args) {
    QStringList lines;
    if (args.is_object())
        for (auto it = args.begin(); it != args.end(); ++it)
            lines << QString::fromStdString(it.key()) + QStringLiteral(": ") + QString::fromStdString(asText(it.value()));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void registerPage(const std::string& name, PageFactory factory) { pages()[name] = std::move(factory); }
void registerAction(const std::string& name, PageAction action) { actions()[name] = std::move(action); }
bool hasPage(const std::string& name) { return pages().count(name) > 0; }
bool hasAction(const std::string& name) { return actions().count(name) > 0; }

QWidget* titledPage(const QString& title, QWidget* body) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QLabel(title);
    bar->setObjectName(QStringLiteral("pageTitle"));
    QFont f = bar->font();
    f.setPixelSize(20);
    f.setWeight(QFont::DemiBold);
    bar->setFont(f);
    bar->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(bar);
    if (body) layout->addWidget(body, 1);
    return page;
}

QWidget* makePage(const std::string& name, DogRepository& repo, const Doc& args, const QString& title) {
    QWidget* page = nullptr;
    if (auto it = pages().find(name); it != pages().end()) {
        page = it->second(repo, args);
    } else {
        auto* body = new QLabel(argLines(args));
        body->setObjectName(QStringLiteral("placeholderArgs"));
        body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        body->setContentsMargins(16, 8, 16, 16);
        body->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().muted.name()));
        page = titledPage(title.isEmpty() ? QString::fromStdString(name) : title, body);
    }
    page->setObjectName(QStringLiteral("page_") + QString::fromStdString(name));
    return page;
}

void setPagePusher(PagePusher p) { pusher() = std::move(p); }

void pushPage(QWidget* context, QWidget* page) {
    if (pusher()) {
        pusher()(context, page);
        return;
    }
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->resize(context ? context->window()->size() : QSize(480, 720));
    page->show();
}

QWidget* openPage(QWidget* context, const std::string& name, DogRepository& repo, const Doc& args, const QString& title) {
    QWidget* page = makePage(name, repo, args, title);
    pushPage(context, page);
    return page;
}

QCoro::Task<> runAction(QWidget* context, std::string name, DogRepository& repo, Doc args, QString title) {
    if (auto it = actions().find(name); it != actions().end()) {
        PageAction action = it->second;
        co_await action(context, repo, std::move(args));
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

}  // namespace zelvori::screens
