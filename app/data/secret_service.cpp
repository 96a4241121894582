// libsecret first: its GLib headers use the word "signals", which Qt defines as a macro.
#include <libsecret/secret.h>

#include "data/saved_login.h"

#include <cstdlib>
#include <stdexcept>

namespace zelvori {

namespace {

const SecretSchema* schema() {
    // Static because callers keep only the pointer. The entry with the null name ends the
    // attribute list.
    static const SecretSchema s = {
        "org.zelvori.Login",
        SECRET_SCHEMA_NONE,
        {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Read, write and erase all find the item by this value; changing it would leave tokens already
// stored out of reach.
constexpr auto kEntry = "refresh-token";

[[noreturn]] void fail(GError* error) {
    // The message is copied before the error that owns it is freed. A null error gets the fixed
    // text.
    std::string msg = error && error->message ? error->message : "secret service failed";
    if (error) g_error_free(error);
    throw std::runtime_error(msg);
}

class LibsecretStore : public SecretStore {
public:
    std::string read() override {
        GError* error = nullptr;
        // A missing entry gives null without an error, which becomes the empty string below. The
        // last nullptr ends the attribute pairs.
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "entry", kEntry, nullptr);
        if (error) fail(error);
        std::string out = value ? value : "";
        if (value) secret_password_free(value);
        return out;
    }
    void write(const std::string& secret) override {
        GError* error = nullptr;
        // An item with the same attributes is replaced, so repeated writes leave one token.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, "Zelvori login", secret.c_str(), nullptr, &error, "entry", kEntry,
                                   nullptr);
        if (error) fail(error);
    }
    void erase() override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "entry", kEntry, nullptr);
        // The error is freed and dropped, so unlike read and write this never throws for a service
        // failure.
        if (error) g_error_free(error);
    }
};

}  // namespace

std::unique_ptr<SecretStore> secretServiceStore() {
    // Without a session bus there is no service to ask; probing would only wait.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return nullptr;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    if (!service) return nullptr;
    // Only the connection test needed this reference; the store's calls name no service and use
    // the default one.
    g_object_unref(service);
    auto store = std::make_unique<LibsecretStore>();
    try {
        // The value is ignored: an empty result still proves the service answers, and only a throw
        // rejects it.
        store->read();  // a bus without a running service fails here
    } catch (const std::exception&) {
        return nullptr;
    }
    return store;
}

}  // namespace zelvori
