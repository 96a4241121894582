// The app library's entry: the engine calls it once with its context and the
// view to build into.
#include <zelvori/engine.h>

#include "core/platform.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QWidget* buildRootView(const zelvori::engine::EntryContext& context, QWidget* parent) {
    auto* root = new QWidget(parent);
    root->setObjectName(QStringLiteral("rootView"));
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(QStringLiteral("zelvori"), root);
    title->setAlignment(Qt::AlignCenter);
    QFont f = title->font();
    f.setPointSize(28);
    f.setBold(true);
    title->setFont(f);
    auto* version = new QLabel(QStringLiteral("Version ") + QString::fromStdString(context.version), root);
    version->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addStretch();
    return root;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget* zelvori_app_entry(const zelvori::engine::EntryContext* context, QWidget* parent) {
    if (!context || context->apiVersion != zelvori::engine::kEntryApiVersion) return nullptr;
    zelvori::setPlatformMessenger(context->messenger);
    return buildRootView(*context, parent);
}
