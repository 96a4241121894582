#include "core/ui/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace zelvori {

namespace {

QPointer<QTranslator>& qtTranslatorSlot() {
    static QPointer<QTranslator> t;
    return t;
}

QLocale qtLocaleFor(const std::string& lang) {
    // "no" is the app's code for Norwegian; Qt names its texts after Bokmål.
    if (lang == "no") return QLocale(QLocale::NorwegianBokmal, QLocale::Norway);
    QLocale l(QString::fromStdString(lang));
    if (l.language() == QLocale::C) return QLocale(QLocale::German, QLocale::Germany);
    return l;
}

}  // namespace

void applyQtLanguage(const std::string& lang) {
    const QLocale locale = qtLocaleFor(lang.empty() ? std::string("de") : lang);
    QLocale::setDefault(locale);
    auto* app = QCoreApplication::instance();
    if (!app) return;
    if (QTranslator* old = qtTranslatorSlot()) {
        app->removeTranslator(old);
        old->deleteLater();
    }
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* t = new QTranslator(app);
    // Tries qtbase_de_DE, then qtbase_de; an English choice needs none.
    if (locale.language() != QLocale::English && t->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        app->installTranslator(t);
        qtTranslatorSlot() = t;
    } else {
        delete t;
        qtTranslatorSlot() = nullptr;
    }
}

QString qtLanguageName() { return QLocale().name(); }

bool qtTranslationLoaded() { return !qtTranslatorSlot().isNull(); }

}  // namespace zelvori
