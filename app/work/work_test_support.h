#pragma once
// A repository on a temporary store, without a cloud, for the work rules' tests.
#include "core/roles.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/local_store.h"
#include "testing/test_support.h"

#include <memory>
#include <string>

namespace zelvori::work::testing {

struct Repo {
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<DogRepository> repo;

    explicit Repo(Role role, const std::string& uid = "me", const std::string& name = "Mia") {
        store = LocalStore::open("k1", uid, tests::tempDir(QString::fromStdString("work_" + uid)));
        Membership m;
        m.role = role;
        m.active = true;
        m.name = name;
        repo = std::make_unique<DogRepository>(nullptr, store.get(), m, uid, uid + "@example.org");
    }
    DogRepository* operator->() { return repo.get(); }
    DogRepository& operator*() { return *repo; }
    // The outbox records written so far for one collection.
    int writes(const std::string& coll) {
        int n = 0;
        for (const auto& op : store->pending())
            if (op.coll == coll) ++n;
        return n;
    }
};

inline Doc j(const char* text) { return Doc::parse(text); }

}  // namespace zelvori::work::testing
