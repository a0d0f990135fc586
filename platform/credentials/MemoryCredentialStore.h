// A credential store held in memory, with scripted failures and delays, for tests and for runs
// that must not touch the desktop's keyring.
//
//   auto store = std::make_shared<Corvane::MemoryCredentialStore>();
//   store->setAvailable(false);               // like a locked keyring
//   store->failNext(Corvane::SecCredFailed);  // the next save, load or erase answers 4
#pragma once

#include "platform/credentials/CredentialStore.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>

namespace Corvane {

// Thread-safe, so a test can look inside while a client's worker thread uses it.
class MemoryCredentialStore : public CredentialStore {
public:
    bool isAvailable() override;
    SecCredResult save(const Credentials& credentials) override;
    SecCredResult load(Credentials& out) override;
    bool contains() override;
    SecCredResult erase() override;

    void setAvailable(bool available);
    // The following save, load or erase answers `result` instead of acting; queued in order.
    void failNext(SecCredResult result);
    // Every following operation first waits this long, like a slow keyring daemon.
    void setDelay(std::chrono::milliseconds delay);
    // Puts an account in (or takes it out) without going through save.
    void setStored(std::optional<Credentials> credentials);
    std::optional<Credentials> stored() const;
    // How many save, load and erase calls reached the store.
    int operationCount() const;

private:
    // The scripted failure for this operation, if one is queued; counts the operation.
    std::optional<SecCredResult> begin();

    mutable std::mutex m_mutex;
    bool m_available = true;
    std::deque<SecCredResult> m_failures;
    std::chrono::milliseconds m_delay{0};
    std::optional<Credentials> m_stored;
    int m_operations = 0;
};

}  // namespace Corvane
