#pragma once
// Where the cloud services live: endpoints, project id and web API key of one
// installation. Nothing of it is built into the program.

#include <QProcessEnvironment>
#include <QString>
#include <string>

namespace zelvori {

struct CloudSettings {
    std::string identityBase;   // version-1 root of the identity service, ends with "/"
    std::string tokenBase;      // version-1 root of the secure token service, ends with "/"
    std::string firestoreBase;  // version-1 root of the document store, ends with "/"
    std::string projectId;
    std::string apiKey;
    std::string functionsBase;  // function URLs are this plus "/" + name
    std::string updateUrl;      // the update manifest update.json
    std::string defaultKennelId;
    std::string supportEmail;
    std::string websiteBase;
    // Host of the messenger's web share address (https://<host>/?text=...).
    std::string messengerShareHost;
    // The weather forecast service: host (and port) of its https address, the
    // operator's contact sent in the User-Agent, and a PEM file of the CA that
    // issues its server certificate, trusted for that request only.
    std::string forecastHost;
    std::string forecastContact;
    std::string forecastCaFile;
    // The map tiles "<tileBase>/{z}/{x}/{y}.png", and the application's
    // identifier that every tile request carries as its User-Agent.
    std::string tileBase = kPublicTileBase;
    // Host (and port) of the public web map service that point and route
    // links open (https://<host>/maps...); no links without one.
    std::string webMapHost;
    std::string appId = kDefaultAppId;

    static constexpr const char* kPublicTileBase = "https://tile.openstreetmap.org";
    static constexpr const char* kDefaultAppId = "com.zelvori.app";

    bool complete() const { return !identityBase.empty() && !tokenBase.empty() && !firestoreBase.empty() && !projectId.empty(); }

    // The layout of the local emulator below `base` (e.g. http://127.0.0.1:8765);
    // the forecast goes to the same host and port over TLS, the tiles to its
    // generated stand-in under "/tiles".
    static CloudSettings forEmulator(const std::string& base, const std::string& apiKey, const std::string& projectId);

    // The installation file (JSON object with the member names above), then
    // the environment: ZELVORI_CLOUD_BASE points every endpoint at a local
    // emulator, and ZELVORI_IDENTITY_BASE, ZELVORI_TOKEN_BASE,
    // ZELVORI_FIRESTORE_BASE, ZELVORI_PROJECT_ID, ZELVORI_API_KEY,
    // ZELVORI_FUNCTIONS_BASE, ZELVORI_UPDATE_URL, ZELVORI_DEFAULT_KENNEL,
    // ZELVORI_FORECAST_HOST, ZELVORI_FORECAST_CONTACT, ZELVORI_FORECAST_CA_FILE,
    // ZELVORI_TILE_BASE, ZELVORI_APP_ID, ZELVORI_WEB_MAP_HOST override single values. A relative forecastCaFile in the installation
    // file is taken relative to that file's folder.
    static CloudSettings load(const QString& installFile, const QProcessEnvironment& env);

    // The installation file in use: $ZELVORI_INSTALL_FILE, else
    // "zelvori-install.json" beside the program or in its data folder.
    static QString installFilePath(const QProcessEnvironment& env);

    // Loaded once from the process environment; tests may replace it.
    static const CloudSettings& current();
    static void setCurrent(const CloudSettings& settings);
};

}  // namespace zelvori
