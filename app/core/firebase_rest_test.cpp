/*
 * These tests run typed value encoding and decoding, error building and settings loading without
 * sending a request. Encoded trees are compared with literal JSON and decoded back, and the direct
 * text writer is held against the tree's own dump. The error helpers are static, so no client
 * object is needed. The settings test reuses one file and one environment object from step to
 * step, so later expectations depend on the variables set or removed before them.
 */
#include "core/cloud_settings.h"
#include "core/firebase_rest.h"
#include "testing/test_support.h"

#include <QFile>
#include <gtest/gtest.h>
#include <limits>

using namespace zelvori;

TEST(TypedValues, NumbersKeepTheirKind) {
    EXPECT_EQ(encodeValue(Doc(2.0)).dump(), R"({"doubleValue":2.0})");
    EXPECT_EQ(encodeValue(Doc(2)).dump(), R"({"integerValue":"2"})");
    // This is -(2^53 + 1), which a double cannot hold: a detour through floating point would give
    // ...992. The integer travels as a string for the same reason.
    EXPECT_EQ(encodeValue(Doc(-9007199254740993LL)).dump(), R"({"integerValue":"-9007199254740993"})");

    // The tag decides the kind, not the spelling of the number: a 2 without a fraction under
    // doubleValue must still come back as a float, or writing it again would change its stored
    // type.
    const Doc d = decodeValue(Doc::parse(R"({"doubleValue":2})"));
    EXPECT_TRUE(d.is_number_float());
    EXPECT_EQ(d.get<double>(), 2.0);
    const Doc i = decodeValue(Doc::parse(R"({"integerValue":"-5"})"));
    EXPECT_TRUE(i.is_number_integer());
    EXPECT_EQ(i.get<long long>(), -5);
    EXPECT_EQ(decodeValue(Doc::parse(R"({"integerValue":"9007199254740993"})")).get<long long>(), 9007199254740993LL);
}

TEST(TypedValues, ReadsEveryKind) {
    struct Case { const char* what; const char* typed; const char* plain; };
    // Each row is decoded on its own. Kinds without a plain counterpart and malformed values give
    // null instead of an exception. "12a" makes sure that a leading 12 is not accepted as the
    // number.
    const Case cases[] = {
        {"text", R"({"stringValue":"Luna"})", R"("Luna")"},
        {"boolean", R"({"booleanValue":true})", "true"},
        {"null", R"({"nullValue":null})", "null"},
        {"timestamp as text", R"({"timestampValue":"2025-03-01T10:00:00.123456Z"})", R"("2025-03-01T10:00:00.123456Z")"},
        {"empty list", R"({"arrayValue":{}})", "[]"},
        {"empty map", R"({"mapValue":{}})", "{}"},
        {"reference gives none", R"({"referenceValue":"projects/p/x"})", "null"},
        {"geo point gives none", R"({"geoPointValue":{"latitude":1,"longitude":2}})", "null"},
        {"bad integer text gives none", R"({"integerValue":"12a"})", "null"},
        {"not an object", "7", "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Dumps are compared because the JSON library treats 2 and 2.0 as equal, while their texts
        // differ.
        EXPECT_EQ(decodeValue(Doc::parse(c.typed)).dump(), Doc::parse(c.plain).dump());
    }
}

TEST(TypedValues, ListOfMapsRoundTripsInOrder) {
    // The keys are not in alphabetical order and one list mixes 24.5 with 25, so a reordering on
    // one side or a number kind shared across the list would show in the dumps.
    const Doc plain = Doc::parse(R"({"z":1,"weights":[{"kg":24.5,"date":"2025-01-02"},{"kg":25,"note":null}],"ok":false,"a":"x"})");
    const Doc typed = encodeFields(plain);
    EXPECT_EQ(typed["weights"]["arrayValue"]["values"][0]["mapValue"]["fields"]["kg"].dump(), R"({"doubleValue":24.5})");
    EXPECT_EQ(typed["weights"]["arrayValue"]["values"][1]["mapValue"]["fields"]["kg"].dump(), R"({"integerValue":"25"})");
    EXPECT_EQ(decodeFields(typed).dump(), plain.dump());
    // A null in place of the fields decodes to an empty map, so callers can go on treating the
    // result as an object.
    EXPECT_EQ(decodeFields(Doc()).dump(), "{}");
}

TEST(TypedValues, UnsupportedValueIsRefused) {
    Doc doc = Doc::object();
    doc["blob"] = Doc::binary({1, 2, 3});
    // Caught by hand because the message counts too: it has to name the refused type. FAIL leaves
    // the test when nothing is thrown.
    try {
        encodeFields(doc);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Nicht unterstuetzter Typ: binary");
    }
    // A list is fine as a value but not as the fields themselves, which must be a map.
    EXPECT_THROW(encodeFields(Doc::array()), std::invalid_argument);
}

// A request's typed text is written without the typed tree: the bytes must be the tree's.
TEST(TypedValues, TextWrittenDirectlyIsTheTreesText) {
    // The rows cover number extremes (the largest unsigned 64-bit value, negative zero), escapes
    // and non-ASCII text, keys with spaces, dots or backticks, and empty or nested containers.
    const char* cases[] = {
        "{}",
        R"({"a":null,"b":true,"c":false,"d":0,"e":-9007199254740993,"f":18446744073709551615,"g":2.0,"h":-0.0,"i":1e300,"j":0.1})",
        R"({"text":"Zeile\n\"zitiert\" \\ Tab\t \u0001 \u001f \u007f","gr\u00fc\u00dfe":"\u00c4rger \u201Eja\u201C \ud83d\udc15"})",
        R"({"Box A-1":[],"a.b":{},"1st":[[],[{}]],"`q`":{"x":[1,2.5,"drei",null,{"y":[true]}]}})",
        R"({"weights":[{"kg":24.5,"date":"2025-01-02"},{"kg":25,"note":null}],"z":{"z":{"z":{"z":"tief"}}}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const Doc fields = Doc::parse(text);
        EXPECT_EQ(encodedFieldsText(fields), encodeFields(fields).dump());
    }
    // JSON has no spelling for NaN, so this value cannot come from a parsed row and is set
    // directly.
    Doc nan = Doc::object();
    nan["x"] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(encodedFieldsText(nan), encodeFields(nan).dump());

    // Refused alike: another type, a list for fields, nesting too deep, text that is no UTF-8.
    Doc blob = Doc::object();
    blob["blob"] = Doc::binary({1, 2, 3});
    Doc deep = Doc::object();
    Doc* at = &deep;
    // Each round puts an empty map into the innermost one and moves the pointer to it, which gives
    // 300 nested levels. Earlier levels are not touched again, so the pointer stays valid.
    for (int i = 0; i < 300; ++i) at = &((*at)["m"] = Doc::object());
    Doc broken = Doc::object();
    // The byte 0xFF never occurs in UTF-8. This case stays out of the loop below because it raises
    // the library's type_error, not std::invalid_argument.
    broken["t"] = std::string("a\xff");
    for (const Doc& bad : {blob, Doc::array(), deep}) {
        EXPECT_THROW(encodedFieldsText(bad), std::invalid_argument);
        EXPECT_THROW(encodeFields(bad).dump(), std::invalid_argument);
    }
    EXPECT_THROW(encodedFieldsText(broken), nlohmann::json::type_error);
    EXPECT_THROW(encodeFields(broken).dump(), nlohmann::json::type_error);
}

TEST(RestErrors, MessagesAndStatusFromAnswers) {
    // The code comes from the HTTP status argument, message and status from the error object in
    // the body. A plain 400 is no conflict; here the status text alone makes it one.
    const RestException e = FirebaseRest::_err(400, Doc::parse(R"({"error":{"code":400,"message":"no match","status":"FAILED_PRECONDITION"}})"));
    EXPECT_EQ(e.code, 400);
    EXPECT_EQ(e.message, "no match");
    EXPECT_EQ(e.status, "FAILED_PRECONDITION");
    EXPECT_TRUE(e.isConflict());
    EXPECT_FALSE(e.isDenied());
    EXPECT_EQ(e.toString(), "RestException(400): no match");

    // Without a usable error object the message falls back to the status number. This holds for a
    // missing body and, below, for an error that is a string.
    const RestException html = FirebaseRest::_err(500, std::nullopt);
    EXPECT_EQ(html.message, "Status 500");
    EXPECT_EQ(html.status, "");
    EXPECT_EQ(FirebaseRest::_err(403, Doc::parse(R"({"error":"denied"})")).message, "Status 403");
    EXPECT_TRUE(FirebaseRest::_err(403, std::nullopt).isDenied());
    // A null message counts as missing, so the caller's fallback text is returned.
    EXPECT_EQ(FirebaseRest::_msgOf(Doc::parse(R"({"error":{"message":null}})"), "500"), "500");
    EXPECT_EQ(FirebaseRest::_msgOf(Doc::parse(R"({"error":{"message":"EMAIL_EXISTS"}})"), "400"), "EMAIL_EXISTS");
}

TEST(CloudSettingsLoad, InstallationFileThenEnvironment) {
    const QString dir = tests::tempDir("cloud-settings");
    const QString file = dir + "/zelvori-install.json";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bases are written with and without a trailing slash on purpose, to show below that
    // loading brings them to one form.
    f.write(R"({"identityBase":"https://id.example/v1","tokenBase":"https://tok.example/v1/","firestoreBase":"https://fs.example/v1/",
               "projectId":"kennel-prod","apiKey":"k1","functionsBase":"https://fn.example/","defaultKennelId":"nordlicht",
               "forecastHost":"api.met.example","forecastContact":"ops@kennel.example","forecastCaFile":"certs/met-ca.pem",
               "tileBase":"https://tiles.kennel.example/osm/","appId":"org.kennel.zelvori","webMapHost":"maps.kennel.example"})");
    // Closing flushes the buffered text; the loader opens the file by its path.
    f.close();

    QProcessEnvironment env;
    CloudSettings s = CloudSettings::load(file, env);
    // The identity base gains the slash it lacked, while the functions and tile bases lose theirs.
    EXPECT_EQ(s.identityBase, "https://id.example/v1/");
    EXPECT_EQ(s.functionsBase, "https://fn.example");
    EXPECT_EQ(s.projectId, "kennel-prod");
    EXPECT_TRUE(s.complete());
    EXPECT_EQ(s.forecastHost, "api.met.example");
    EXPECT_EQ(s.forecastContact, "ops@kennel.example");
    // A relative certificate path is resolved against the folder of the installation file.
    EXPECT_EQ(QString::fromStdString(s.forecastCaFile), dir + "/certs/met-ca.pem");
    EXPECT_EQ(s.tileBase, "https://tiles.kennel.example/osm");
    EXPECT_EQ(s.appId, "org.kennel.zelvori");
    EXPECT_EQ(s.webMapHost, "maps.kennel.example");

    env.insert("ZELVORI_API_KEY", "k2");
    EXPECT_EQ(CloudSettings::load(file, env).apiKey, "k2");

    // One variable redirects the service bases together. Project, default kennel and the key from
    // the variable set above keep their values.
    env.insert("ZELVORI_CLOUD_BASE", "http://127.0.0.1:9000/");
    s = CloudSettings::load(file, env);
    EXPECT_EQ(s.identityBase, "http://127.0.0.1:9000/identitytoolkit.googleapis.com/v1/");
    EXPECT_EQ(s.tokenBase, "http://127.0.0.1:9000/securetoken.googleapis.com/v1/");
    EXPECT_EQ(s.firestoreBase, "http://127.0.0.1:9000/v1/");
    EXPECT_EQ(s.functionsBase, "http://127.0.0.1:9000/functions");
    EXPECT_EQ(s.projectId, "kennel-prod");
    EXPECT_EQ(s.apiKey, "k2");
    EXPECT_EQ(s.defaultKennelId, "nordlicht");
    // The emulator answers the forecast too; contact and certificate stay the installation's.
    EXPECT_EQ(s.forecastHost, "127.0.0.1:9000");
    EXPECT_EQ(s.forecastContact, "ops@kennel.example");
    // Its generated tiles too; the identifier and the web map stay the installation's.
    EXPECT_EQ(s.tileBase, "http://127.0.0.1:9000/tiles");
    EXPECT_EQ(s.appId, "org.kennel.zelvori");
    EXPECT_EQ(s.webMapHost, "maps.kennel.example");
    // The cloud base is still set from here on, so the tile and forecast checks also show that a
    // service's own variable wins over it.
    env.insert("ZELVORI_WEB_MAP_HOST", "maps.other.example");
    EXPECT_EQ(CloudSettings::load(file, env).webMapHost, "maps.other.example");
    env.remove("ZELVORI_WEB_MAP_HOST");
    env.insert("ZELVORI_TILE_BASE", "https://other.example/t/");
    EXPECT_EQ(CloudSettings::load(file, env).tileBase, "https://other.example/t");
    env.remove("ZELVORI_TILE_BASE");
    env.insert("ZELVORI_FORECAST_CA_FILE", "/tmp/emulator-tls/ca.pem");
    env.insert("ZELVORI_FORECAST_HOST", "localhost:9001");
    s = CloudSettings::load(file, env);
    // An absolute path is taken as it stands and not joined to the installation folder.
    EXPECT_EQ(s.forecastCaFile, "/tmp/emulator-tls/ca.pem");
    EXPECT_EQ(s.forecastHost, "localhost:9001");

    // A missing file is no error: loading yields incomplete settings. A fresh environment keeps
    // the variables set above out of this check.
    EXPECT_FALSE(CloudSettings::load(dir + "/missing.json", QProcessEnvironment()).complete());
    // Without a word about tiles: the public standard tile server.
    EXPECT_EQ(CloudSettings::load(dir + "/missing.json", QProcessEnvironment()).tileBase, "https://tile.openstreetmap.org");
}
