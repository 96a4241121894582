#pragma once
// A member "Anna" (anna@example.org) of the kennel "nord" ("Nordlicht") on the
// in-process cloud, signed in through a real Session whose first pull is done.

#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zelvori::tests {

inline std::unique_ptr<Session> signedInMember(LocalCloud& cloud, const QString& dir, LoginStorage* logins, const std::string& role = "admin") {
    const std::string uid = cloud.emu().createAccount("anna@example.org", "secret1");
    cloud.emu().seed("userKennels/" + uid, {{"kennelId", "nord"}});
    cloud.emu().seed("kennels/nord", {{"name", "Nordlicht"}});
    cloud.emu().seed("kennels/nord/members/" + uid,
                     {{"role", role}, {"active", true}, {"name", "Anna"}, {"perms", emulator::Json::array()}, {"noticeVersion", 1}});
    auto s = std::make_unique<Session>(cloud.client(), Session::Options{dir, logins});
    run(s->login(QStringLiteral("anna@example.org"), QStringLiteral("secret1")));
    EXPECT_EQ(s->state(), SessionState::ready);
    EXPECT_TRUE(waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->syncing(); }));
    return s;
}

}  // namespace zelvori::tests
