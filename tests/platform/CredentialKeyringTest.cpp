// The credential clients against a real Secret Service: a private D-Bus session bus with its own
// GNOME Keyring daemon, both started by the test in a fresh temporary home and ended by it.
#include "platform/credentials/LocalCredentialsClient.h"
#include "platform/credentials/SecretServiceStore.h"
#include "platform/credentials/SharedCredentialsClient.h"
#include "support/TempDir.h"

#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/prctl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Corvane;

// This value is searched for in the files below the temporary home and in the captured log lines,
// so it has to be text that would not turn up there by chance.
const std::string kPassword = "Keyring-Test-Pw-7d1f0c";
const std::string kFingerprint = "md.fingerprint=fp-3a9e;";
// Used twice, and both uses must agree: it is written to the daemon's standard input at start, and
// `unlockKeyring` sends it again over D-Bus before each test.
const std::string kKeyringPassword = "keyring-unlock-pw";

// Walks PATH one entry at a time. With "/usr/bin:/bin" the first colon is at 8, so the first entry
// is "/usr/bin" and the next search starts at 9; there no colon is left, "/bin" is tried and the
// loop ends. An unset PATH is treated as empty and gives false, and empty entries are skipped
// instead of being read as the current directory.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

#if defined(__SANITIZE_THREAD__)
// A constant tested at run time, not an #if around the tests, so that they are still compiled
// under ThreadSanitizer and are reported as skipped.
constexpr bool kThreadSanitizer = true;  // GLib is not built for it: its atomics read as races
#else
constexpr bool kThreadSanitizer = false;
#endif

bool toolsPresent() {
    return onPath("dbus-daemon") && onPath("dbus-send") && onPath("gnome-keyring-daemon") && onPath("secret-tool");
}

// A child process with pipes on its stdin and stdout, started without a shell.
struct Child {
    // -1 marks a process or descriptor that is not held. `stop` relies on it to know what is left
    // to close or end.
    pid_t pid = -1;
    int in = -1;
    int out = -1;

    // A daemon's diagnostics go nowhere; a tool's join its output, so nothing it prints (secret-tool
    // prints secrets) reaches the test log.
    static Child start(const std::vector<std::string>& argv, bool keepErrors = false) {
        int toChild[2], fromChild[2];
        Child child;
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            return child;
        }
        // The argument array is built before the fork, because allocating memory in the child of a
        // process with several threads can deadlock. The pointers borrow from `argv`, which
        // outlives the exec call, and the list must end in a null pointer.
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        const pid_t parent = getpid();
        child.pid = fork();
        if (child.pid == 0) {
            // The daemons end with the test process, even when it is killed before its clean-up.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died between fork and prctl, in which case the death signal
            // would never come. A changed parent id shows this, and the child ends itself.
            if (getppid() != parent) {
                _exit(127);
            }
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            // With `keepErrors` both output streams share one pipe, so a caller finds the text it
            // looks for whichever stream the tool printed it on.
            const int errors = keepErrors ? fromChild[1] : open("/dev/null", O_WRONLY);
            dup2(errors, 2);
            // A child that kept the writing end of its own input pipe would never see that input
            // end, even after the test closes its side.
            close(toChild[1]);
            close(fromChild[0]);
            execvp(args[0], args.data());
            // Reached only when the program could not be executed. It must be `_exit`: a plain
            // exit would run the handlers copied from the test process, `stopDaemons` among them,
            // and so signal the daemons the parent still uses.
            _exit(127);
        }
        // The parent gives up the child's ends. If it kept the writing end of the output pipe,
        // `readAll` would never see the end of the output and would run into its time limit.
        close(toChild[0]);
        close(fromChild[1]);
        child.in = toChild[1];
        child.out = fromChild[0];
        return child;
    }

    // Reads one byte at a time so that nothing after the newline is taken from the pipe. It blocks
    // until a newline or the end of the output, and the newline itself is dropped.
    std::string readLine() const {
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }

    // Everything the child prints until it closes its output, or "" once `seconds` have passed.
    std::string readAll(int seconds) const {
        std::string text;
        char buffer[512];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            // The limit covers the whole output, not each read: every round waits only for the
            // time still left, so a child that keeps printing slowly cannot extend it. On a
            // timeout the text gathered so far is dropped.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{out, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return "";
            }
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0) {
                return text;
            }
            text.append(buffer, static_cast<size_t>(n));
        }
    }

    // Closes the input first, then asks the process to end and waits for it, so that no zombie
    // stays behind. Setting the fields back to -1 makes a second call do nothing, which matters
    // because a descriptor or process number may since have been reused.
    void stop() {
        if (in >= 0) {
            close(in);
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) {
            close(out);
        }
        pid = in = out = -1;
    }
};

// Runs a program to its end and returns what it printed; one that hangs is ended after 10 s.
std::string run(const std::vector<std::string>& argv) {
    // The exit status is not looked at; callers judge by the text alone. The input is closed
    // straight away, so a tool that reads it finds the end at once, and `in` is set to -1 to keep
    // `stop` from closing the same number again.
    Child child = Child::start(argv, true);
    close(child.in);
    child.in = -1;
    const std::string text = child.readAll(10);
    child.stop();
    return text;
}

// Looks for the bytes of `needle` in each regular file below `root`. Other entries, such as the
// sockets daemons place in a runtime directory, are passed over. Files are read in binary and
// whole, so a match cannot be lost at a buffer boundary.
bool fileTreeContains(const fs::path& root, const std::string& needle) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(needle) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// Runs the credential clients against daemons shared by all tests of the suite, while `SetUp`
// brings the keyring back to a known state for each test. The environment has to point at the
// temporary home before the daemons start, and at the private bus before GLib first connects,
// since that connection is then kept.
class CredentialKeyringTest : public ::testing::Test {
protected:
    // The daemons start once per process and end with it: GLib keeps its session bus connection
    // for the life of the process, so a second bus would not be seen by a repeated run.
    static void SetUpTestSuite() {
        // The first two conditions are the ones `SetUp` skips on, so they must stay in step: a
        // case left out here but not skipped there would fail on `s_ready`. The third keeps a
        // repeated run from starting a second pair of daemons.
        if (!toolsPresent() || kThreadSanitizer || s_bus.pid > 0) {
            return;
        }
        // Registered at run time, after the static members were initialised, so it runs before
        // they are destroyed and can still use them.
        std::atexit(stopDaemons);
        s_temp = std::make_unique<TempDir>("keyring");
        s_home = s_temp->path();
        // Values are stored in the order of `kEnvironment`, because `stopDaemons` pairs them by
        // index. An empty optional records a variable that was not set, which is different from
        // one set to an empty string.
        for (const char* name : kEnvironment) {
            const char* value = std::getenv(name);
            s_savedEnvironment.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        fs::create_directories(s_home / "run");
        // A runtime directory is expected to be open to its owner alone, whatever the umask made
        // of the new directory.
        fs::permissions(s_home / "run", fs::perms::owner_all);
        setenv("HOME", s_home.c_str(), 1);
        setenv("XDG_DATA_HOME", (s_home / "data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (s_home / "run").c_str(), 1);
        unsetenv("DISPLAY");
        // With --nofork the daemon remains the process that was started, so `stop` and the
        // parent-death signal reach it. It prints its address on descriptor 1, the pipe that the
        // next line reads; waiting for that line also means the bus is listening before the
        // keyring daemon is started.
        s_bus = Child::start({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
        const std::string address = s_bus.readLine();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        s_keyring = Child::start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"});
        // The daemon reads the login keyring's password from its standard input until it closes.
        ssize_t written = write(s_keyring.in, kKeyringPassword.data(), kKeyringPassword.size());
        (void)written;
        close(s_keyring.in);
        s_keyring.in = -1;
        // No client may ask for the Secret Service before this daemon owns its name, or the bus
        // would start a second daemon of its own, one without an unlocked keyring.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // The question goes to the bus itself, and asking whether a name has an owner does not
            // start the service. With 200 attempts and a pause of 50 ms the loop sleeps for at
            // most 10 s; if it runs out, `waitUntilAvailable` still decides the result.
            const std::string owned = run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                           "string:org.freedesktop.secrets"});
            if (owned.find("boolean true") != std::string::npos) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        s_ready = waitUntilAvailable();
    }

    // Undoes the set-up in reverse: the clients go while the keyring still answers, the keyring
    // before the bus it talks on, and the temporary home only once no daemon is using it. The
    // environment is restored last.
    static void stopDaemons() {
        LocalCredentialsClient::releaseInstance();
        SharedCredentialsClient::releaseInstance();
        s_keyring.stop();
        s_bus.stop();
        s_temp.reset();
        for (size_t i = 0; i < s_savedEnvironment.size(); ++i) {
            if (s_savedEnvironment[i]) {
                setenv(kEnvironment[i], s_savedEnvironment[i]->c_str(), 1);
            } else {
                unsetenv(kEnvironment[i]);
            }
        }
    }

    void SetUp() override {
        if (!toolsPresent()) {
            GTEST_SKIP() << "dbus-daemon, dbus-send, gnome-keyring-daemon or secret-tool is not installed";
        }
        if (kThreadSanitizer) {
            GTEST_SKIP() << "GLib's D-Bus threads are not instrumented for ThreadSanitizer";
        }
        ASSERT_TRUE(s_ready) << "the private keyring did not come up";
        // Every test starts from an unlocked keyring holding none of the program's items, whatever
        // ran before it in this process.
        ASSERT_TRUE(unlockKeyring()) << "the login keyring could not be unlocked";
        // The keyring must be unlocked before this loop, as the test that locks it leaves its item
        // behind. The search afterwards confirms that the clearing worked, since `run` reports no
        // exit status.
        for (const char* schema : {"org.corvane.Zindle.Credentials", "org.corvane.SharedCredentials"}) {
            run({"secret-tool", "clear", "xdg:schema", schema});
            ASSERT_EQ(searchSchema(schema).find("attribute.user"), std::string::npos) << schema;
        }
        engine::setLogSink([this](const std::string& line) { m_log.push_back(line); });
        // No store factory set earlier in the process may remain, because these tests look for the
        // items in the real keyring with secret-tool.
        LocalCredentialsClient::setStoreFactory(nullptr);
        SharedCredentialsClient::setStoreFactory(nullptr);
    }

    // Googletest calls this after a skipped or failed `SetUp` too, when `m_log` may be empty. The
    // clients are released while the sink is still set, so lines they log on the way out are
    // checked as well. The sink is then removed because it captures this fixture, which is about
    // to be destroyed.
    void TearDown() override {
        LocalCredentialsClient::releaseInstance();
        SharedCredentialsClient::releaseInstance();
        engine::setLogSink(nullptr);
        for (const std::string& line : m_log) {
            EXPECT_EQ(line.find(kPassword), std::string::npos) << "a log line holds the password";
        }
    }

    static bool waitUntilAvailable() {
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Each attempt creates a new store, so a failure from the time before the service was
            // ready is not carried into the next one.
            auto store = SecretServiceStore::create(SecretServiceStore::Kind::Local);
            if (store && store->isAvailable()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Unlocks the login keyring with its password, as a login does, without a prompt: through the
    // daemon's master-password call, on a plain session opened on this process's own bus connection.
    static bool unlockKeyring() {
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!bus) {
            g_clear_error(&error);
            return false;
        }
        GVariant* opened = g_dbus_connection_call_sync(
            bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
            g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE,
            5000, nullptr, &error);
        bool unlocked = false;
        if (opened) {
            GVariant* output = nullptr;
            const char* session = nullptr;
            // The & in the format makes `session` a pointer into `opened`, so `opened` must stay
            // alive until the unlock call has been made. `output` is a reference of its own and is
            // released separately.
            g_variant_get(opened, "(v&o)", &output, &session);
            // A Secret Service secret: the session path, the cipher parameters, the value and its
            // content type. A plain session does not encrypt, so the parameters are an empty array
            // and the password goes as its raw bytes. The new variant is floating and is taken
            // over by the call arguments below, so it is not released here.
            GVariant* master = g_variant_new(
                "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kKeyringPassword.data(), kKeyringPassword.size(), 1),
                "text/plain");
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new("(o@(oayays))", "/org/freedesktop/secrets/collection/login", master), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
            // Any reply counts as success; a D-Bus error or the 5 s timeout gives null. `error` is
            // still null when this call is made, because it runs only after `OpenSession`
            // succeeded.
            unlocked = reply != nullptr;
            if (reply) g_variant_unref(reply);
            g_variant_unref(output);
            g_variant_unref(opened);
        }
        g_clear_error(&error);
        g_object_unref(bus);
        return unlocked;
    }

    static std::string searchSchema(const std::string& schema) {
        return run({"secret-tool", "search", "--all", "xdg:schema", schema});
    }

    static constexpr const char* kEnvironment[] = {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "DISPLAY",
                                                   "DBUS_SESSION_BUS_ADDRESS"};
    static inline std::vector<std::optional<std::string>> s_savedEnvironment;
    static inline std::unique_ptr<TempDir> s_temp;
    static inline fs::path s_home;
    static inline Child s_bus;
    static inline Child s_keyring;
    static inline bool s_ready = false;
    std::vector<std::string> m_log;
};

TEST_F(CredentialKeyringTest, LocalStoreKeepsOneItemUnderTheAppSchemaAndClearsIt) {
    LocalCredentialsClient& local = *LocalCredentialsClient::getInstance();
    ASSERT_TRUE(local.credentialsClientAvailable());
    // Two accounts are saved so that the search below can tell replacing from adding: only the
    // second address may be listed.
    EXPECT_EQ(local.storeCredentials("old@example.org", "older-password"), SecCredSuccess);
    EXPECT_EQ(local.storeCredentials("ann@example.org", kPassword), SecCredSuccess);
    EXPECT_TRUE(local.savedCredentialsExist());
    std::string email, password;
    EXPECT_EQ(local.retrieveCredentials(email, password), SecCredSuccess);
    EXPECT_EQ(email, "ann@example.org");
    EXPECT_EQ(password, kPassword);
    const std::string listed = searchSchema("org.corvane.Zindle.Credentials");
    EXPECT_NE(listed.find("attribute.user = ann@example.org"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("old@example.org"), std::string::npos) << "saving replaces the earlier account";
    EXPECT_FALSE(fileTreeContains(s_home, kPassword)) << "the keyring file holds the password in the clear";

    EXPECT_EQ(local.clearCredentials(), SecCredSuccess);
    EXPECT_FALSE(local.savedCredentialsExist());
    EXPECT_EQ(searchSchema("org.corvane.Zindle.Credentials").find("attribute.user"), std::string::npos);
}

TEST_F(CredentialKeyringTest, APasswordWithoutItsEmailIsResultNine) {
    LocalCredentialsClient& local = *LocalCredentialsClient::getInstance();
    ASSERT_EQ(local.storeCredentials("", kPassword), SecCredSuccess);
    // The address starts out non-empty to show that `retrieveCredentials` overwrites it, and does
    // not just leave it alone when no email was stored.
    std::string email = "x", password;
    EXPECT_EQ(local.retrieveCredentials(email, password), SecCredPasswordOnly);
    EXPECT_EQ(email, "");
    EXPECT_EQ(password, kPassword);
    local.clearCredentials();
}

TEST_F(CredentialKeyringTest, SharedStoreRoundTripsThroughTheMainThreadQueue) {
    struct Listener : ISharedCredentialsListener {
        std::vector<std::string> heard;
        void onClientInitialized(SecCredResult r) override { heard.push_back("init " + std::to_string(r)); }
        void onCredentialsRetrieved(SecCredResult r, std::string u, std::string p, std::string f) override {
            // The password is recorded only as "pw" or "?", so a failed comparison does not print
            // it. Empty values leave their separators in place: result 3 with nothing found
            // becomes "retrieved 3  ? ", with two spaces before the mark and one after it.
            heard.push_back("retrieved " + std::to_string(r) + " " + u + " " + (p == kPassword ? "pw" : "?") + " " + f);
        }
        void onCredentialsStored(SecCredResult r) override { heard.push_back("stored " + std::to_string(r)); }
        void onCredentialsCleared(SecCredResult r) override { heard.push_back("cleared " + std::to_string(r)); }
    } listener;
    SharedCredentialsClient& shared = *SharedCredentialsClient::getInstance();
    shared.addListener(&listener);
    EXPECT_TRUE(shared.credentialSharingAvailable());
    shared.initializeClientAsync();
    shared.storeCredentialsAsync("ann@example.org", kPassword, kFingerprint);
    shared.retrieveCredentialsAsync();
    shared.clearCredentialsAsync();
    shared.retrieveCredentialsAsync();
    // Both steps are needed, in this order: first the queued operations finish, then `drain` runs
    // the notifications on this thread. The listener is a local object, so it is removed before
    // the test returns.
    shared.waitUntilIdle();
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(shared.isInitialized());
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"init 0", "stored 0",
                                                         "retrieved 0 ann@example.org pw " + kFingerprint, "cleared 0",
                                                         "retrieved 3  ? "}));
    EXPECT_EQ(searchSchema("org.corvane.SharedCredentials").find("attribute.user"), std::string::npos);
    shared.removeListener(&listener);
}

TEST_F(CredentialKeyringTest, ALockedKeyringIsUnavailableWithoutAPrompt) {
    LocalCredentialsClient& local = *LocalCredentialsClient::getInstance();
    ASSERT_EQ(local.storeCredentials("ann@example.org", kPassword), SecCredSuccess);
    // With --print-reply dbus-send waits for the answer, so the lock request has been handled
    // before the checks start. The keyring stays locked when the test ends; the next `SetUp`
    // unlocks it.
    run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets",
         "org.freedesktop.Secret.Service.Lock", "array:objpath:/org/freedesktop/secrets/collection/login"});
    // Every call returns at once: none of them may wait for an unlock prompt.
    EXPECT_FALSE(local.credentialsClientAvailable());
    EXPECT_FALSE(local.savedCredentialsExist());
    std::string email, password;
    EXPECT_EQ(local.retrieveCredentials(email, password), SecCredUnavailable);
    EXPECT_EQ(local.storeCredentials("ann@example.org", kPassword), SecCredUnavailable);
    EXPECT_EQ(password, "");
}

}  // namespace
