/*
 * Tests two credential clients against an in-memory store that can be made unavailable, slow or
 * failing. The local client answers directly through return codes and output strings. The shared
 * client hands requests to a worker, which posts answers to the main-thread queue, and listeners
 * hear them when that queue is drained. Both clients are singletons created on first use from a
 * store factory, so each fixture installs its factory first and releases the client afterwards.
 * The store is shared with the test, which can change its behaviour between calls.
 */
#include "platform/credentials/LocalCredentialsClient.h"
#include "platform/credentials/MemoryCredentialStore.h"
#include "platform/credentials/SharedCredentialsClient.h"

#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Corvane;

// One shared value lets a test compare what comes back with exactly what was stored.
const std::string kPassword = "c0rrect-h0rse-battery";

// Captures the engine log, so tests can prove the set-up lines and the absence of secrets.
class LogCapture {
public:
    LogCapture() {
        // Create the capture before the client is first used, since a set-up failure is logged at
        // that moment. The sink points at this object, so the destructor removes it.
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() { engine::setLogSink(nullptr); }
    bool mentions(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

class LocalCredentialsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory returns the fixture's own store, so what a test sets on m_store is what the
        // client sees.
        LocalCredentialsClient::setStoreFactory([this] { return m_store; });
    }
    void TearDown() override {
        // Releasing the client makes the next test build a new one from its own factory instead of
        // reusing this store.
        LocalCredentialsClient::releaseInstance();
        LocalCredentialsClient::setStoreFactory(nullptr);
    }
    LocalCredentialsClient& client() { return *LocalCredentialsClient::getInstance(); }

    std::shared_ptr<MemoryCredentialStore> m_store = std::make_shared<MemoryCredentialStore>();
};

TEST_F(LocalCredentialsClientTest, StoresRetrievesAndClearsOneAccount) {
    EXPECT_TRUE(client().credentialsClientAvailable());
    EXPECT_FALSE(client().savedCredentialsExist());
    EXPECT_EQ(client().storeCredentials("ann@example.org", kPassword), SecCredSuccess);
    EXPECT_EQ(client().storeCredentials("bob@example.org", "second"), SecCredSuccess);
    EXPECT_TRUE(client().savedCredentialsExist());
    std::string email, password;
    EXPECT_EQ(client().retrieveCredentials(email, password), SecCredSuccess);
    EXPECT_EQ(email, "bob@example.org") << "a new account replaces the old one";
    EXPECT_EQ(password, "second");
    EXPECT_EQ(client().clearCredentials(), SecCredSuccess);
    EXPECT_FALSE(client().savedCredentialsExist());
    EXPECT_EQ(client().clearCredentials(), SecCredSuccess) << "clearing an empty store succeeds";
}

// On failure the output strings must keep their old contents, which the "untouched" markers
// reveal. On success both are written: the password-only row expects the e-mail to become empty,
// not to stay "untouched".
TEST_F(LocalCredentialsClientTest, RetrievalResultsAndWhatTheyFillIn) {
    struct Case {
        const char* why;
        std::optional<Credentials> stored;
        bool available;
        // Zero can mark "no scripted failure" because it is not a failure code.
        SecCredResult scripted;  // 0: none
        SecCredResult expected;
        bool fills;
    };
    const std::vector<Case> cases = {
        {"a whole account", Credentials{"ann@example.org", kPassword, ""}, true, 0, SecCredSuccess, true},
        {"a password without its e-mail gives 9 and the password", Credentials{"", kPassword, ""}, true, 0,
         SecCredPasswordOnly, true},
        {"nothing stored", std::nullopt, true, 0, SecCredNotFound, false},
        {"a stored item without a readable password", Credentials{"ann@example.org", "", ""}, true, 0,
         SecCredUnreadable, false},
        {"a locked keyring", Credentials{"ann@example.org", kPassword, ""}, false, 0, SecCredUnavailable, false},
        {"a platform failure code passes through", Credentials{"ann@example.org", kPassword, ""}, true, 17, 17,
         false},
    };
    for (const Case& c : cases) {
        m_store->setStored(c.stored);
        m_store->setAvailable(c.available);
        // The scripted result applies to the next operation, so it is set just before the call and
        // does not leak into the following row.
        if (c.scripted != 0) {
            m_store->failNext(c.scripted);
        }
        std::string email = "untouched", password = "untouched";
        EXPECT_EQ(client().retrieveCredentials(email, password), c.expected) << c.why;
        EXPECT_EQ(password, c.fills ? kPassword : "untouched") << c.why;
        // The stored account is read only when the row fills the outputs, so the row with nothing
        // stored never dereferences an empty optional.
        EXPECT_EQ(email, c.fills ? c.stored->email : "untouched") << c.why;
    }
}

// An account is present in the store, so savedCredentialsExist() answering false shows that an
// unreachable store is treated as having nothing to offer.
TEST_F(LocalCredentialsClientTest, AnUnavailableStoreAnswersFalseAndFails) {
    m_store->setStored(Credentials{"ann@example.org", kPassword, ""});
    m_store->setAvailable(false);
    EXPECT_FALSE(client().credentialsClientAvailable());
    EXPECT_FALSE(client().savedCredentialsExist());
    EXPECT_NE(client().storeCredentials("ann@example.org", kPassword), SecCredSuccess);
    EXPECT_NE(client().clearCredentials(), SecCredSuccess);
}

TEST_F(LocalCredentialsClientTest, AFailedSetUpIsLoggedOnceAndLeavesTheStoreUnavailable) {
    LogCapture log;
    // Replaces the fixture's factory before the first client() call; once the instance exists, a
    // new factory would come too late for it.
    LocalCredentialsClient::setStoreFactory([] { return std::shared_ptr<CredentialStore>(); });
    client();
    client();
    // Two calls to client() must leave a single line, so asking again must not log the failure
    // again.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Failed to set up local credentials client"}));
    EXPECT_FALSE(client().credentialsClientAvailable());
    EXPECT_FALSE(client().savedCredentialsExist());
    std::string email, password;
    EXPECT_NE(client().retrieveCredentials(email, password), SecCredSuccess);
    EXPECT_NE(client().storeCredentials("ann@example.org", kPassword), SecCredSuccess);
}

// Records what each listener hears, in order, and can act on the client from inside a call.
class RecordingListener : public ISharedCredentialsListener {
public:
    // Listeners write to one shared journal, so it shows the order between them as well as what
    // each one heard. The journal must outlive them.
    RecordingListener(std::string name, std::vector<std::string>& journal) : m_name(std::move(name)), m_journal(journal) {}
    void onClientInitialized(SecCredResult result) override { note("init " + std::to_string(result)); }
    void onCredentialsRetrieved(SecCredResult result, std::string user, std::string password,
                                std::string fingerprint) override {
        // Fields are separated by single spaces even when empty, so a missing account reads as the
        // code followed by three spaces.
        note("retrieved " + std::to_string(result) + " " + user + " " + password + " " + fingerprint);
    }
    void onCredentialsStored(SecCredResult result) override { note("stored " + std::to_string(result)); }
    void onCredentialsCleared(SecCredResult result) override { note("cleared " + std::to_string(result)); }

    std::function<void()> onAny;

private:
    void note(const std::string& what) {
        m_journal.push_back(m_name + ": " + what);
        // The hook runs after the entry is written, so the journal is complete before a test
        // changes the client from inside the callback.
        if (onAny) {
            onAny();
        }
    }
    std::string m_name;
    std::vector<std::string>& m_journal;
};

class SharedCredentialsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue is process-wide, and an answer left by an earlier test could otherwise be
        // delivered here.
        engine::MainThreadQueue::getInstance().clear();
        SharedCredentialsClient::setStoreFactory([this] { return m_store; });
    }
    void TearDown() override {
        SharedCredentialsClient::releaseInstance();
        SharedCredentialsClient::setStoreFactory(nullptr);
        // Cleared and not drained: listeners are locals of the test body and are already destroyed
        // by now.
        engine::MainThreadQueue::getInstance().clear();
    }
    SharedCredentialsClient& client() { return *SharedCredentialsClient::getInstance(); }
    // Lets the worker answer everything started, then delivers the answers as a frame would.
    void settle() {
        // Waiting comes first, because a drain that ran before the worker had posted its answers
        // would deliver nothing.
        client().waitUntilIdle();
        engine::MainThreadQueue::getInstance().drain();
    }

    std::shared_ptr<MemoryCredentialStore> m_store = std::make_shared<MemoryCredentialStore>();
    std::vector<std::string> m_journal;
};

TEST_F(SharedCredentialsClientTest, AnswersArriveOnTheMainThreadInRequestOrder) {
    RecordingListener a("a", m_journal);
    client().addListener(&a);
    // The delay keeps the worker busy while more requests are made, so they really overlap.
    m_store->setDelay(std::chrono::milliseconds(5));
    EXPECT_FALSE(client().isInitialized());
    // Overlapping requests are queued, never refused.
    EXPECT_EQ(client().initializeClientAsync(), SecCredSuccess);
    EXPECT_EQ(client().storeCredentialsAsync("ann@example.org", kPassword, "md.fingerprint=f1;"), SecCredSuccess);
    EXPECT_EQ(client().retrieveCredentialsAsync(), SecCredSuccess);
    EXPECT_EQ(client().clearCredentialsAsync(), SecCredSuccess);
    EXPECT_EQ(client().retrieveCredentialsAsync(), SecCredSuccess);
    client().waitUntilIdle();
    EXPECT_TRUE(m_journal.empty()) << "nothing is heard before the main thread drains";
    // The worker has finished by now, yet the client is not initialised: that state changes when
    // the answer is delivered, not when the work is done.
    EXPECT_FALSE(client().isInitialized());
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(client().isInitialized());
    // The first retrieval sees the stored account and the second, queued after the clearing, gets
    // code 3 with empty texts. That holds only if requests run strictly in order.
    EXPECT_EQ(m_journal, (std::vector<std::string>{
                             "a: init 0",
                             "a: stored 0",
                             "a: retrieved 0 ann@example.org " + kPassword + " md.fingerprint=f1;",
                             "a: cleared 0",
                             "a: retrieved 3   ",
                         }));
}

TEST_F(SharedCredentialsClientTest, AnUnavailableStoreAnswersInitialisationWithAFailure) {
    RecordingListener a("a", m_journal);
    client().addListener(&a);
    m_store->setAvailable(false);
    EXPECT_FALSE(client().credentialSharingAvailable());
    // The return value says only that the request was accepted; the failure itself arrives later
    // as code 2.
    EXPECT_EQ(client().initializeClientAsync(), SecCredSuccess);
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: init 2"}));
    EXPECT_FALSE(client().isInitialized());
}

TEST_F(SharedCredentialsClientTest, ListenersAreHeldOnceAndHeardInOrder) {
    RecordingListener a("a", m_journal), b("b", m_journal);
    client().addListener(&a);
    client().addListener(&b);
    // Adding a again must neither double its calls nor move it behind b.
    client().addListener(&a);
    client().clearCredentialsAsync();
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: cleared 0", "b: cleared 0"}));
    m_journal.clear();
    client().removeListener(&a);
    // Removing a listener that is no longer held must do no harm.
    client().removeListener(&a);
    client().clearCredentialsAsync();
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"b: cleared 0"}));
}

// When the answer arrives the list is a, b. The hook in a removes b and adds c, so b must be
// skipped although its turn was next, and c waits for the next answer, which a and c then hear.
TEST_F(SharedCredentialsClientTest, AListenerMayChangeTheListWhileItIsBeingCalled) {
    RecordingListener a("a", m_journal), b("b", m_journal), c("c", m_journal);
    client().addListener(&a);
    client().addListener(&b);
    // a, like a scene replaced from inside its callback, removes b and adds c.
    a.onAny = [&] {
        client().removeListener(&b);
        client().addListener(&c);
    };
    client().storeCredentialsAsync("ann@example.org", kPassword, "");
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: stored 0"})) << "b was removed, c joined after the answer";
    // The hook is dropped so that the second answer does not change the list again.
    a.onAny = nullptr;
    m_journal.clear();
    client().storeCredentialsAsync("ann@example.org", kPassword, "");
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: stored 0", "c: stored 0"}));
}

TEST_F(SharedCredentialsClientTest, NullTextsFromThePlatformArriveAsEmptyTexts) {
    RecordingListener a("a", m_journal);
    client().addListener(&a);
    // Called directly, as a platform callback would be, without the worker; the answer still goes
    // through the queue and needs a drain.
    client().runCallback_onCredentialsRetrieved(0, nullptr, kPassword.c_str(), nullptr);
    engine::MainThreadQueue::getInstance().drain();
    // The two spaces after 0 enclose the empty user name, and the last one precedes the empty
    // fingerprint.
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: retrieved 0  " + kPassword + " "}));
}

// The listener is still alive when the queue is drained, so the empty journal shows that the
// answer was dropped because its client had gone.
TEST_F(SharedCredentialsClientTest, AnswersQueuedForAReleasedClientAreDropped) {
    RecordingListener a("a", m_journal);
    client().addListener(&a);
    client().retrieveCredentialsAsync();
    client().waitUntilIdle();
    SharedCredentialsClient::releaseInstance();
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(m_journal.empty());
}

TEST_F(SharedCredentialsClientTest, AFailedSetUpIsLoggedAndNoRequestStarts) {
    LogCapture log;
    // With no store, each request must be refused by its return value at once, so no caller waits
    // for an answer that will not come.
    SharedCredentialsClient::setStoreFactory([] { return std::shared_ptr<CredentialStore>(); });
    EXPECT_NE(client().initializeClientAsync(), SecCredSuccess);
    EXPECT_NE(client().retrieveCredentialsAsync(), SecCredSuccess);
    EXPECT_NE(client().storeCredentialsAsync("ann@example.org", kPassword, ""), SecCredSuccess);
    EXPECT_NE(client().clearCredentialsAsync(), SecCredSuccess);
    EXPECT_FALSE(client().credentialSharingAvailable());
    EXPECT_FALSE(client().isInitialized());
    // Repeated use of the client after the failure must not add further lines.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"Failed to set up shared credentials client"}));
}

// The store's own code 42 must reach the listener without being mapped to a general failure.
TEST_F(SharedCredentialsClientTest, StoreFailuresReachTheListenersUnchanged) {
    RecordingListener a("a", m_journal);
    client().addListener(&a);
    m_store->failNext(42);
    client().storeCredentialsAsync("ann@example.org", kPassword, "");
    m_store->setAvailable(false);
    client().clearCredentialsAsync();
    settle();
    EXPECT_EQ(m_journal, (std::vector<std::string>{"a: stored 42", "a: cleared 2"}));
    // A failed store operation must leave nothing behind, and the clearing failed too, so it
    // cannot be what emptied the store.
    EXPECT_FALSE(m_store->stored().has_value());
}

}  // namespace
