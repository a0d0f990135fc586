// The credential store shared with the maker's other apps: asynchronous, answers on the main thread.
//
//   auto* shared = Corvane::SharedCredentialsClient::getInstance();
//   shared->addListener(this);
//   if (shared->retrieveCredentialsAsync() == 0) { /* onCredentialsRetrieved follows on a later frame */ }
#pragma once

#include "platform/credentials/CredentialStore.h"
#include "platform/credentials/ISharedClientCallbackHandler.h"
#include "platform/credentials/ISharedCredentialsListener.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvane {

// Requests run one after another on a worker thread, in the order they were made; a request made
// while another runs waits its turn, it is never refused. Each answer is posted to the engine's
// main-thread queue and handed there to every listener in order.
class SharedCredentialsClient : public ISharedClientCallbackHandler {
public:
    using StoreFactory = std::function<std::shared_ptr<CredentialStore>()>;

    // Creates the client on first use; logs once when no store could be set up.
    static SharedCredentialsClient* getInstance();
    // Waits for the request in progress; requests not yet run and answers not yet delivered are dropped.
    static void releaseInstance();
    // Used by the next getInstance() that creates the client; an empty function restores the
    // Secret Service. A factory returning null stands for a store that cannot be set up.
    static void setStoreFactory(StoreFactory factory);

    ~SharedCredentialsClient() override;
    SharedCredentialsClient(const SharedCredentialsClient&) = delete;
    SharedCredentialsClient& operator=(const SharedCredentialsClient&) = delete;

    // Not owned; a listener is held once, and must be removed before it is destroyed.
    void addListener(ISharedCredentialsListener* listener);
    void removeListener(ISharedCredentialsListener* listener);

    // Each returns 0 when the request was started, non-zero when it could not be.
    SecCredResult initializeClientAsync();
    SecCredResult retrieveCredentialsAsync();
    SecCredResult storeCredentialsAsync(const std::string& user, const std::string& password,
                                        const std::string& fingerprint);
    SecCredResult clearCredentialsAsync();

    // True once an initialisation has been answered with 0.
    bool isInitialized() const;
    // Whether the store answers right now.
    bool credentialSharingAvailable();

    void runCallback_onClientInitialized(SecCredResult result) override;
    void runCallback_onCredentialsRetrieved(SecCredResult result, const char* user, const char* password,
                                            const char* fingerprint) override;
    void runCallback_onCredentialsStored(SecCredResult result) override;
    void runCallback_onCredentialsCleared(SecCredResult result) override;

    // Main thread: the answer to every listener in list order. A listener added meanwhile waits for
    // the next answer; one removed meanwhile hears nothing more.
    void notifyListeners_onClientInitialized(SecCredResult result);
    void notifyListeners_onCredentialsRetrieved(SecCredResult result, const std::string& user,
                                                const std::string& password, const std::string& fingerprint);
    void notifyListeners_onCredentialsStored(SecCredResult result);
    void notifyListeners_onCredentialsCleared(SecCredResult result);

    // Blocks until the worker has answered every request started so far; the answers may still
    // wait in the main-thread queue.
    void waitUntilIdle();

private:
    explicit SharedCredentialsClient(std::shared_ptr<CredentialStore> store);

    SecCredResult start(std::function<void(CredentialStore&)> job);
    void run();
    // Queues `call` for the main thread, dropped if the client is gone by then.
    void postToMain(std::function<void(SharedCredentialsClient&)> call);
    // Calls `call` on each listener still registered, over a copy of the list.
    void forEachListener(const std::function<void(ISharedCredentialsListener&)>& call);

    std::shared_ptr<CredentialStore> m_store;  // null when set-up failed
    std::vector<ISharedCredentialsListener*> m_listeners;
    bool m_initialized = false;
    std::shared_ptr<SharedCredentialsClient*> m_self;  // main thread; queued answers hold it weakly

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void(CredentialStore&)>> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace Corvane
