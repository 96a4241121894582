#include "data/dog_repository.h"

namespace zelvori {

// Sending the outbox and pulling come with the cloud client; until then a run
// has nothing to do and the outbox simply waits.
QCoro::Task<> DogRepository::sync(bool force) {
    Q_UNUSED(force);
    co_return;
}

}  // namespace zelvori
