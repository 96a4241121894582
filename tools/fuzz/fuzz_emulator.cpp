// The emulator's request handling: the request head as the server parses it,
// then the handler. "@T" in the head stands for a signed-in member's ID token,
// "@C" for the control token, so the fuzzer reaches past the sign-in.
#include "fuzz_target.h"

#include "cloud_emulator.h"
#include "http_server.h"

#include <memory>

using namespace zelvori;
using emulator::Json;

namespace {

struct World {
    std::unique_ptr<emulator::CloudEmulator> emu;
    QByteArray idToken;
    int runs = 0;

    void build() {
        emu = std::make_unique<emulator::CloudEmulator>(emulator::CloudEmulator::Options{"key", {}, {}});
        const std::string uid = emu->createAccount("anna@example.org", "secret1", "u1");
        emu->seed("kennels/k1", Json{{"name", "Nordlicht"}, {"adminCount", 1}});
        emu->seed("kennels/k1/members/" + uid, Json{{"role", "kennelmanager"}, {"active", true}, {"perms", Json::array()}});
        emu->seed("kennels/k1/members/a1", Json{{"role", "admin"}, {"active", true}});
        emu->seed("kennels/k1/dogs/d1", Json{{"name", "Luna"}, {"km", 1.5}});
        emulator::HttpRequest signIn;
        signIn.method = "POST";
        signIn.path = "/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword";
        signIn.query = {{"key", "key"}};
        signIn.body = R"({"email":"anna@example.org","password":"secret1"})";
        const auto answer = emu->handle(signIn);
        idToken = QByteArray::fromStdString(Json::parse(answer.body.toStdString()).value("idToken", ""));
    }
};

}  // namespace

ZELV_FUZZ_TARGET(emulator) {
    fuzz::ensureApp();
    static World world;
    if (!world.emu || ++world.runs % 2000 == 0) world.build();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype end = input.indexOf("\r\n\r\n");
    QByteArray head = end < 0 ? input : input.left(end);
    head.replace("@T", world.idToken);
    head.replace("@C", QByteArray::fromStdString(world.emu->controlToken()));
    emulator::HttpRequest req;
    qsizetype length = 0;
    if (emulator::parseRequestHead(head, req, length, emulator::HttpServer::kDefaultMaxBody) != 0) return 0;
    req.body = end < 0 ? QByteArray() : input.mid(end + 4);
    req.loopback = true;
    try {
        (void)world.emu->handle(req);
    } catch (const std::exception&) {
        // The server answers 500 and goes on; the state must stay usable.
    }
    (void)world.emu->log().dump();
    world.emu->clearLog();
    return 0;
}
