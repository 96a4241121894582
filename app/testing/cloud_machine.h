#pragma once
// One member's machine against the in-process cloud: a signed-in client, its
// own local store and a started repository, for tests that let several
// machines work offline and then sync.

#include "core/firebase_rest.h"
#include "core/roles.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "emulator_fixture.h"
#include "testing/test_support.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace zelvori::tests {

struct CloudMachine {
    std::unique_ptr<FirebaseRest> rest;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;
};

// Waits until the machine's sync run has ended.
inline void idleMachine(CloudMachine& m) {
    ASSERT_TRUE(waitUntil([&] { return !m.repo->syncing(); }, std::chrono::seconds(20)));
}

// One full run (send and pull) once the running one has ended.
inline void syncMachine(CloudMachine& m) {
    idleMachine(m);
    run(m.repo->sync(true));
}

// Signs `email` in, makes it an active member of `kennel` in `role` and starts
// its repository over a fresh store.
inline std::unique_ptr<CloudMachine> startCloudMachine(LocalCloud& cloud, const std::string& kennel, Role role,
                                                       const std::string& email) {
    auto m = std::make_unique<CloudMachine>();
    m->rest = cloud.signedIn(email);
    const std::string uid = m->rest->uid();
    cloud.emu().seed("kennels/" + kennel + "/members/" + uid, {{"role", roleName(role)}, {"active", true}, {"name", email}});
    m->store = LocalStore::open(kennel, uid, tempDir(QString::fromStdString(email)));
    Membership ms;
    ms.role = role;
    ms.active = true;
    ms.name = email;
    m->repo = std::make_unique<DogRepository>(m->rest.get(), m->store.get(), ms, uid, email);
    m->repo->start();
    idleMachine(*m);
    return m;
}

}  // namespace zelvori::tests
