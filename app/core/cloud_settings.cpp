/*
 * Assembles the endpoints and identifiers of one installation from three layers, each overriding
 * the one before: the installation file, an emulator base that replaces the endpoints as a group,
 * and single environment variables. current() runs this once, on first use, and keeps the result
 * in a shared slot that setCurrent() can fill instead. Unless the environment names the file, the
 * application object must exist before that first use, because the file is searched for beside the
 * program.
 */
#include "core/cloud_settings.h"

#include "core/json_input.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvori {

namespace {

// Empty stays empty, so a missing endpoint is not turned into "/" and complete() can still notice
// it.
std::string withSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

std::string withoutSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// The one slot behind current() and setCurrent(). It is empty until either of them fills it.
std::optional<CloudSettings>& overridden() {
    static std::optional<CloudSettings> s;
    return s;
}

}  // namespace

CloudSettings CloudSettings::forEmulator(const std::string& base, const std::string& apiKey, const std::string& projectId) {
    const std::string b = withoutSlash(base);
    CloudSettings s;
    s.identityBase = b + "/identitytoolkit.googleapis.com/v1/";
    s.tokenBase = b + "/securetoken.googleapis.com/v1/";
    s.firestoreBase = b + "/v1/";
    s.functionsBase = b + "/functions";
    s.updateUrl = b + "/update.json";
    s.projectId = projectId;
    s.apiKey = apiKey;
    // The forecast host carries no scheme, so host and port are taken apart here. port() is -1
    // when the address names none, and then only the host is used; a base without a host leaves
    // the field empty.
    const QUrl url(QString::fromStdString(b));
    if (url.isValid() && !url.host().isEmpty())
        s.forecastHost = (url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString())).toStdString();
    s.tileBase = b + "/tiles";
    return s;
}

QString CloudSettings::installFilePath(const QProcessEnvironment& env) {
    // A file named by the environment is returned without looking whether it exists. If it cannot
    // be opened, load() simply goes on without it.
    const QString named = env.value(QStringLiteral("ZELVORI_INSTALL_FILE"));
    if (!named.isEmpty()) return named;
    // Qt knows the program's folder only once an application object exists.
    if (!QCoreApplication::instance()) return {};
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {dir + QStringLiteral("/zelvori-install.json"), dir + QStringLiteral("/data/zelvori-install.json")}) {
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return {};
}

CloudSettings CloudSettings::load(const QString& installFile, const QProcessEnvironment& env) {
    CloudSettings s;
    if (!installFile.isEmpty()) {
        QFile f(installFile);
        if (f.open(QIODevice::ReadOnly)) {
            // Unreadable JSON becomes a null document, which fails the object test below and
            // leaves the defaults in place.
            const Doc doc = parseJson(f.readAll().toStdString()).value_or(Doc());
            if (doc.is_object()) {
                // A missing or mistyped member reads as empty. The contains() test has to come
                // first, since reading an absent key from a const document is not allowed.
                auto text = [&](const char* key) { return doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : std::string(); };
                s.identityBase = withSlash(text("identityBase"));
                s.tokenBase = withSlash(text("tokenBase"));
                s.firestoreBase = withSlash(text("firestoreBase"));
                s.projectId = text("projectId");
                s.apiKey = text("apiKey");
                s.functionsBase = withoutSlash(text("functionsBase"));
                s.updateUrl = text("updateUrl");
                s.defaultKennelId = text("defaultKennelId");
                s.supportEmail = text("supportEmail");
                s.websiteBase = text("websiteBase");
                s.messengerShareHost = text("messengerShareHost");
                s.forecastHost = text("forecastHost");
                s.forecastContact = text("forecastContact");
                // These two have built-in defaults, so an absent member must not overwrite them
                // with an empty text.
                if (!text("tileBase").empty()) s.tileBase = withoutSlash(text("tileBase"));
                if (!text("appId").empty()) s.appId = text("appId");
                s.webMapHost = text("webMapHost");
                const QString ca = QString::fromStdString(text("forecastCaFile"));
                if (!ca.isEmpty())
                    s.forecastCaFile = (QDir::isRelativePath(ca) ? QFileInfo(installFile).absoluteDir().filePath(ca) : ca).toStdString();
            }
        }
    }
    auto var = [&](const char* name) { return env.value(QString::fromLatin1(name)).toStdString(); };
    const std::string emulator = var("ZELVORI_CLOUD_BASE");
    if (!emulator.empty()) {
        // The project id comes from the environment, else from the file, else it is
        // "demo-zelvori".
        const std::string project = var("ZELVORI_PROJECT_ID").empty() ? (s.projectId.empty() ? "demo-zelvori" : s.projectId) : var("ZELVORI_PROJECT_ID");
        // Starts from fresh settings, so the file's endpoints and its API key do not carry over to
        // the emulator. The members copied below are those forEmulator() leaves alone; a new
        // member of that sort must be added here or its file value is lost.
        CloudSettings e = forEmulator(emulator, var("ZELVORI_API_KEY"), project);
        e.defaultKennelId = s.defaultKennelId;
        e.supportEmail = s.supportEmail;
        e.websiteBase = s.websiteBase;
        e.messengerShareHost = s.messengerShareHost;
        e.forecastContact = s.forecastContact;
        e.forecastCaFile = s.forecastCaFile;
        e.appId = s.appId;
        e.webMapHost = s.webMapHost;
        s = e;
    }
    // Runs after the emulator step, so one variable can still redirect a single endpoint. An empty
    // variable counts as unset and cannot clear a value. A positive slash ends the value with "/",
    // a negative one strips it, zero keeps it as given.
    auto set = [&](const char* name, std::string& target, int slash) {
        std::string v = var(name);
        if (v.empty()) return;
        target = slash > 0 ? withSlash(v) : slash < 0 ? withoutSlash(v) : v;
    };
    set("ZELVORI_IDENTITY_BASE", s.identityBase, 1);
    set("ZELVORI_TOKEN_BASE", s.tokenBase, 1);
    set("ZELVORI_FIRESTORE_BASE", s.firestoreBase, 1);
    set("ZELVORI_PROJECT_ID", s.projectId, 0);
    set("ZELVORI_API_KEY", s.apiKey, 0);
    set("ZELVORI_FUNCTIONS_BASE", s.functionsBase, -1);
    set("ZELVORI_UPDATE_URL", s.updateUrl, 0);
    set("ZELVORI_DEFAULT_KENNEL", s.defaultKennelId, 0);
    set("ZELVORI_FORECAST_HOST", s.forecastHost, 0);
    set("ZELVORI_FORECAST_CONTACT", s.forecastContact, 0);
    set("ZELVORI_FORECAST_CA_FILE", s.forecastCaFile, 0);
    set("ZELVORI_TILE_BASE", s.tileBase, -1);
    set("ZELVORI_APP_ID", s.appId, 0);
    set("ZELVORI_WEB_MAP_HOST", s.webMapHost, 0);
    return s;
}

// The reference points into the shared slot, so a later setCurrent() changes what its holders see.
const CloudSettings& CloudSettings::current() {
    auto& o = overridden();
    if (!o) {
        const auto env = QProcessEnvironment::systemEnvironment();
        o = load(installFilePath(env), env);
    }
    return *o;
}

// Called before the first current(), this also keeps the file and the environment from being read.
void CloudSettings::setCurrent(const CloudSettings& settings) { overridden() = settings; }

}  // namespace zelvori
