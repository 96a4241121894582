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

}  // namespace

QLocale qtLocaleFor(const std::string& lang) {
    // "no" is the app's code for Norwegian; Qt names its texts after Bokmål.
    if (lang == "no") return QLocale(QLocale::NorwegianBokmal, QLocale::Norway);
    QLocale l(QString::fromStdString(lang));
    if (l.language() == QLocale::C) return QLocale(QLocale::German, QLocale::Germany);
    return l;
}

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
    // "qt_<lang>" names all of Qt's texts for a language (for Swedish it is the
    // only catalogue there is); "qtbase_<lang>" where that is missing. Each tries
    // the country first (qt_de_DE, then qt_de). An English choice needs none.
    const auto loadCatalogue = [&](const QString& name) { return t->load(locale, name, QStringLiteral("_"), folder); };
    if (locale.language() != QLocale::English && (loadCatalogue(QStringLiteral("qt")) || loadCatalogue(QStringLiteral("qtbase")))) {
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
