// A stand-in app library for the host's tests: a label and a record of its arguments.
#include <zelvori/engine.h>

#include <QLabel>
#include <QString>

extern "C" __attribute__((visibility("default"))) QWidget* zelvori_app_entry(const zelvori::engine::EntryContext* ctx, QWidget* parent) {
    QStringList args;
    for (const auto& a : ctx->arguments) args << QString::fromStdString(a);
    auto* label = new QLabel(QStringLiteral("test app ") + args.join(QLatin1Char('|')), parent);
    label->setObjectName(QStringLiteral("testAppRoot"));
    label->setProperty("version", QString::fromStdString(ctx->version));
    return label;
}
