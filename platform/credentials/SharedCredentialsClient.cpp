/*
 * Runs credential requests one at a time on a worker thread and hands the answers to listeners on
 * the main thread. A request becomes a job in a queue; the worker takes it out, calls the store
 * and passes the result to a runCallback method, which posts it to the engine's main-thread queue,
 * where a notifyListeners method delivers it. The mutex guards the job queue and the busy and
 * stopping flags, while the listener list and the initialised flag are changed without it and
 * belong to the main thread.
 */
#include "platform/credentials/SharedCredentialsClient.h"

#include "platform/credentials/SecretServiceStore.h"

#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>

#include <algorithm>

namespace Corvane {

namespace {

std::unique_ptr<SharedCredentialsClient>& instance() {
    static std::unique_ptr<SharedCredentialsClient> client;
    return client;
}

// Empty until a factory is set, which getInstance() takes as the choice of the Secret Service.
SharedCredentialsClient::StoreFactory& factory() {
    static SharedCredentialsClient::StoreFactory storeFactory;
    return storeFactory;
}

// Building a std::string from a null pointer is undefined, so null becomes the empty string here.
std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

}  // namespace

// A client is made even when the store is null, so callers get a usable pointer and the failure is
// logged once per client; its requests then answer SecCredUnavailable.
SharedCredentialsClient* SharedCredentialsClient::getInstance() {
    std::unique_ptr<SharedCredentialsClient>& client = instance();
    if (!client) {
        std::shared_ptr<CredentialStore> store =
            factory() ? factory()() : SecretServiceStore::create(SecretServiceStore::Kind::Shared);
        if (!store) {
            engine::log("Failed to set up shared credentials client");
        }
        client.reset(new SharedCredentialsClient(std::move(store)));
    }
    return client.get();
}

void SharedCredentialsClient::releaseInstance() {
    instance().reset();
}

void SharedCredentialsClient::setStoreFactory(StoreFactory storeFactory) {
    factory() = std::move(storeFactory);
}

// The worker starts in the body, once every member it touches has been constructed. Without a
// store there is no thread, and start() accepts no job that would need one.
SharedCredentialsClient::SharedCredentialsClient(std::shared_ptr<CredentialStore> store)
    : m_store(std::move(store)), m_self(std::make_shared<SharedCredentialsClient*>(this)) {
    if (m_store) {
        m_thread = std::thread([this] { run(); });
    }
}

SharedCredentialsClient::~SharedCredentialsClient() {
    {
        // The flag is set under the mutex so that the worker cannot test its wait condition, miss
        // the change and then sleep through the notification, which would leave join() waiting
        // forever.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

// Null and already registered listeners are ignored, so adding twice still gives one call per
// answer.
void SharedCredentialsClient::addListener(ISharedCredentialsListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void SharedCredentialsClient::removeListener(ISharedCredentialsListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

SecCredResult SharedCredentialsClient::initializeClientAsync() {
    return start([this](CredentialStore& store) {
        runCallback_onClientInitialized(store.isAvailable() ? SecCredSuccess : SecCredUnavailable);
    });
}

SecCredResult SharedCredentialsClient::retrieveCredentialsAsync() {
    return start([this](CredentialStore& store) {
        Credentials saved;
        const SecCredResult result = store.load(saved);
        // The pointers reach into the local `saved`, which is gone when the job ends; the callback
        // copies the text before returning.
        runCallback_onCredentialsRetrieved(result, saved.email.c_str(), saved.password.c_str(),
                                           saved.fingerprint.c_str());
    });
}

SecCredResult SharedCredentialsClient::storeCredentialsAsync(const std::string& user, const std::string& password,
                                                             const std::string& fingerprint) {
    // The credentials are copied into the job because the worker may run it after the caller's
    // strings are gone.
    return start([this, saved = Credentials{user, password, fingerprint}](CredentialStore& store) {
        runCallback_onCredentialsStored(store.save(saved));
    });
}

SecCredResult SharedCredentialsClient::clearCredentialsAsync() {
    return start([this](CredentialStore& store) { runCallback_onCredentialsCleared(store.erase()); });
}

bool SharedCredentialsClient::isInitialized() const {
    return m_initialized;
}

bool SharedCredentialsClient::credentialSharingAvailable() {
    return m_store && m_store->isAvailable();
}

void SharedCredentialsClient::runCallback_onClientInitialized(SecCredResult result) {
    postToMain([result](SharedCredentialsClient& client) {
        // Set before the listeners are told, so isInitialized() is already true inside their
        // callbacks. A later failed initialisation does not clear it.
        if (result == SecCredSuccess) {
            client.m_initialized = true;
        }
        client.notifyListeners_onClientInitialized(result);
    });
}

void SharedCredentialsClient::runCallback_onCredentialsRetrieved(SecCredResult result, const char* user,
                                                                 const char* password, const char* fingerprint) {
    postToMain([result, u = text(user), p = text(password), f = text(fingerprint)](SharedCredentialsClient& client) {
        client.notifyListeners_onCredentialsRetrieved(result, u, p, f);
    });
}

void SharedCredentialsClient::runCallback_onCredentialsStored(SecCredResult result) {
    postToMain([result](SharedCredentialsClient& client) { client.notifyListeners_onCredentialsStored(result); });
}

void SharedCredentialsClient::runCallback_onCredentialsCleared(SecCredResult result) {
    postToMain([result](SharedCredentialsClient& client) { client.notifyListeners_onCredentialsCleared(result); });
}

void SharedCredentialsClient::notifyListeners_onClientInitialized(SecCredResult result) {
    forEachListener([result](ISharedCredentialsListener& listener) { listener.onClientInitialized(result); });
}

void SharedCredentialsClient::notifyListeners_onCredentialsRetrieved(SecCredResult result, const std::string& user,
                                                                     const std::string& password,
                                                                     const std::string& fingerprint) {
    // Capturing by reference works because forEachListener() makes its calls before it returns.
    forEachListener([&](ISharedCredentialsListener& listener) {
        listener.onCredentialsRetrieved(result, user, password, fingerprint);
    });
}

void SharedCredentialsClient::notifyListeners_onCredentialsStored(SecCredResult result) {
    forEachListener([result](ISharedCredentialsListener& listener) { listener.onCredentialsStored(result); });
}

void SharedCredentialsClient::notifyListeners_onCredentialsCleared(SecCredResult result) {
    forEachListener([result](ISharedCredentialsListener& listener) { listener.onCredentialsCleared(result); });
}

void SharedCredentialsClient::waitUntilIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // An empty queue is not enough: the worker removes a job before running it, so the last one
    // may still be in progress while m_busy is set.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

// Success means only that the job was queued; the store's own result arrives through the
// listeners.
SecCredResult SharedCredentialsClient::start(std::function<void(CredentialStore&)> job) {
    if (!m_store) {
        return SecCredUnavailable;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
    return SecCredSuccess;
}

void SharedCredentialsClient::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Tested before the queue is read, so stopping wins over waiting jobs.
        if (m_stopping) {
            return;
        }
        std::function<void(CredentialStore&)> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the removal, so waitUntilIdle() cannot see an empty queue and
        // an idle worker in between.
        m_busy = true;
        // The store runs without the lock, so new requests can be queued while it is slow.
        lock.unlock();
        job(*m_store);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
}

void SharedCredentialsClient::postToMain(std::function<void(SharedCredentialsClient&)> call) {
    // m_self dies with the client, so an answer that runs later finds the weak pointer expired and
    // does nothing. Locking it keeps only the pointer cell alive, not the client, which is why the
    // client must be destroyed on the main thread.
    std::weak_ptr<SharedCredentialsClient*> self = m_self;
    engine::MainThreadQueue::getInstance().post([self, call = std::move(call)] {
        if (std::shared_ptr<SharedCredentialsClient*> client = self.lock()) {
            call(**client);
        }
    });
}

void SharedCredentialsClient::forEachListener(const std::function<void(ISharedCredentialsListener&)>& call) {
    // A listener may add or remove listeners, or replace the running scene, from inside its call.
    const std::vector<ISharedCredentialsListener*> snapshot = m_listeners;
    for (ISharedCredentialsListener* listener : snapshot) {
        // With A, B and C registered, if A removes B and adds D, B is skipped here, C is still
        // called, and D is not in the snapshot.
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            call(*listener);
        }
    }
}

}  // namespace Corvane
