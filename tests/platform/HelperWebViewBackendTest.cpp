// The program's side of the web-view helper, against small stand-in helpers written by the test:
// the line protocol both ways, questions answered on the main thread, and a helper that dies.
#include "platform/webview/CorvaneWebViewHelper.h"
#include "platform/webview/HelperWebViewBackend.h"

#include <engine/base/MainThreadQueue.h>
#include <engine/render/FontCache.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Corvane::CorvaneWebViewHelper;

// Gives each test an empty main-thread queue, a directory named after the process, and page events
// written to heard as text. The handlers capture this fixture, so they must be taken out again
// before it is destroyed.
class HelperWebViewBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue is shared by the whole process; work left by an earlier test would otherwise
        // run in this one.
        engine::MainThreadQueue::getInstance().clear();
        dir = fs::temp_directory_path() / ("zindle-webview-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Corvane::WebViewPageEvents events;
        // The value returned here is the answer to the helper's question, and goes back to it as
        // the "allow" field.
        events.shouldStartLoading = [this](int tag, const std::string& url) {
            heard.push_back("should " + std::to_string(tag) + " " + url);
            return allow;
        };
        events.didFinishLoading = [this](int tag, const std::string& url) {
            heard.push_back("finished " + std::to_string(tag) + " " + url);
        };
        events.didFailLoading = [this](int tag, const std::string& url) {
            heard.push_back("failed " + std::to_string(tag) + " " + url);
        };
        events.onJsCallback = [this](int tag, const std::string& message) {
            heard.push_back("js " + std::to_string(tag) + " " + message);
        };
        CorvaneWebViewHelper::setPageEvents(events);
    }
    void TearDown() override {
        // The backend goes first, then the handlers, then whatever is still queued, since handlers
        // and queued work may point into this fixture. The directory goes last because the
        // helper's script lies in it.
        CorvaneWebViewHelper::setBackend(nullptr);
        CorvaneWebViewHelper::setPageEvents({});
        engine::MainThreadQueue::getInstance().clear();
        fs::remove_all(dir);
    }
    // A stand-in helper: a shell script talking over descriptor 3.
    std::string helper(const std::string& body) {
        const std::string path = (dir / "helper.sh").string();
        // The stream is a temporary, so the script is written out and closed by the end of this
        // statement, before it can be started.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        // A file made by a stream has no execute permission, and without it the script could not
        // be started.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }
    void use(const std::string& path) {
        CorvaneWebViewHelper::setBackend(std::make_shared<Corvane::HelperWebViewBackend>(path, ""));
    }
    // Stands in for the main loop: runs queued work on this thread, with 2 ms rests, until done()
    // holds. It gives up after 10 s with false, so a lost event fails the test instead of hanging
    // it. heard has no lock and relies on the handlers running from drain().
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine::MainThreadQueue::getInstance().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    fs::path dir;
    std::vector<std::string> heard;
    bool allow = true;
};

TEST_F(HelperWebViewBackendTest, NoHelperNoView) {
    use((dir / "missing-helper").string());
    // The missing program has to show in the return value itself; no event is waited for.
    EXPECT_EQ(CorvaneWebViewHelper::createWebView(), -1);
}

TEST_F(HelperWebViewBackendTest, EventsComeBackAndQuestionsAreAnsweredOnTheMainThread) {
    const std::string answerFile = (dir / "answer.txt").string();
    const std::string commandsFile = (dir / "commands.txt").string();
    // The script's order is the protocol's: it reads create, cookie and load, asks its question,
    // then blocks until the answer comes. sed takes the number out of the create line, so
    // {"op":"create","tag":5} gives 5, and the quotes close around $tag to let the shell fill it
    // in. The last cat keeps the helper alive until its socket closes, so its end adds no failure
    // to the events.
    use(helper("read -r create <&3\n"
               "echo \"$create\" >> '" + commandsFile + "'\n"
               "tag=$(echo \"$create\" | sed 's/.*\"tag\":\\([0-9]*\\).*/\\1/')\n"
               "read -r cookie <&3\n"
               "echo \"$cookie\" >> '" + commandsFile + "'\n"
               "read -r load <&3\n"
               "echo \"$load\" >> '" + commandsFile + "'\n"
               "echo '{\"ev\":\"ask\",\"tag\":'$tag',\"id\":7,\"url\":\"https://127.0.0.1/next\"}' >&3\n"
               "read -r answer <&3\n"
               "echo \"$answer\" > '" + answerFile + "'\n"
               "echo '{\"ev\":\"finished\",\"tag\":'$tag',\"url\":\"https://127.0.0.1/next\"}' >&3\n"
               "echo '{\"ev\":\"script\",\"tag\":'$tag',\"message\":\"corvane:homeClicked\"}' >&3\n"
               "cat <&3 > /dev/null\n"));
    const int tag = CorvaneWebViewHelper::createWebView();
    ASSERT_NE(tag, -1);
    CorvaneWebViewHelper::setMedableCookie(tag, "md.sid", "s3cr3t", "127.0.0.1:8443");
    CorvaneWebViewHelper::loadUrl(tag, "https://127.0.0.1/portal/");
    // The pump has to run for the script to get on: the question is answered from the queue, and
    // "finished" follows the answer.
    ASSERT_TRUE(pumpUntil([&] { return heard.size() >= 3; }));
    const std::string t = std::to_string(tag);
    EXPECT_EQ(heard, (std::vector<std::string>{"should " + t + " https://127.0.0.1/next",
                                               "finished " + t + " https://127.0.0.1/next",
                                               "js " + t + " corvane:homeClicked"}));
    // The script writes this file before it sends "finished", which has been heard by now, so the
    // line is complete.
    std::ifstream answer(answerFile);
    std::string line;
    std::getline(answer, line);
    EXPECT_EQ(line, R"({"op":"answer","id":7,"allow":true})");
    std::ifstream commands(commandsFile);
    std::vector<std::string> sent;
    while (std::getline(commands, line)) sent.push_back(line);
    // Lines are compared as text, so the order of the keys and the lack of spaces count too.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], R"({"op":"create","tag":)" + t + "}");
    EXPECT_EQ(sent[1], R"({"op":"cookie","tag":)" + t + R"(,"name":"md.sid","value":"s3cr3t","host":"127.0.0.1:8443"})");
    EXPECT_EQ(sent[2], R"({"op":"load","tag":)" + t + R"(,"url":"https://127.0.0.1/portal/"})");
}

TEST_F(HelperWebViewBackendTest, AHelperThatDiesFailsItsPagesAndTheNextViewStartsAnother) {
    const std::string starts = (dir / "starts.txt").string();
    // The script takes two commands and exits with its page still loading. Each start appends a
    // line, which lets the test count the starts.
    use(helper("echo started >> '" + starts + "'\nread -r create <&3\nread -r load <&3\nexit 1\n"));
    const int tag = CorvaneWebViewHelper::createWebView();
    ASSERT_NE(tag, -1);
    CorvaneWebViewHelper::loadUrl(tag, "https://127.0.0.1/portal/");
    ASSERT_TRUE(pumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"failed " + std::to_string(tag) + " https://127.0.0.1/portal/"}));
    // Commands to the dead helper go nowhere, quietly.
    CorvaneWebViewHelper::evaluateJS(tag, "setAppMode();");
    CorvaneWebViewHelper::removeWebView(tag);
    EXPECT_NE(CorvaneWebViewHelper::createWebView(), -1);
    // Exactly two lines: the commands sent to the dead helper must not have started one, while the
    // new view must. The file is polled because the script writes it in its own time.
    ASSERT_TRUE(pumpUntil([&] {
        std::ifstream in(starts);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        return all == "started\nstarted\n";
    }));
}

}  // namespace

namespace {

// The descriptors open in process `pid`, by number, with what each points at.
std::map<int, std::string> openDescriptors(const std::string& pid) {
    std::map<int, std::string> open;
    std::error_code error;
    // With an error code the loop is empty, not an exception, when the process has gone. Listing
    // "self" also shows the descriptor that reads the directory, so callers look at the targets.
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        std::error_code unreadable;
        open[fd] = fs::read_symlink(entry.path(), unreadable).string();
    }
    return open;
}

// Whatever the game holds open (fonts, sockets, files), the helper gets only its own socket
// beside the standard three; so do the web processes it starts.
TEST_F(HelperWebViewBackendTest, TheHelperHoldsOnlyItsOwnSocket) {
    // The pair and the file below are opened without close-on-exec, so a plain fork and exec would
    // hand them to the helper.
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int file = ::open("/etc/hostname", O_RDONLY);
    ASSERT_GE(file, 0);
    auto& fonts = engine::FontCache::getInstance();
    const auto font = fonts.get(engine::FontCache::defaultFontPath(), 20);
    ASSERT_NE(font, nullptr);
    // The game's own font files are opened close-on-exec, whoever is started later.
    int fontDescriptors = 0;
    for (const auto& [fd, target] : openDescriptors("self")) {
        if (target != engine::FontCache::defaultFontPath()) continue;
        ++fontDescriptors;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "font descriptor " << fd;
    }
    // Without this, a loop that matched no descriptor would pass.
    EXPECT_GT(fontDescriptors, 0);
    const std::string pidFile = (dir / "pid").string();
    // The process id is written to another name and moved into place, so a reader never finds half
    // a number. exec keeps that id while sleep takes the shell's place.
    use(helper("echo $$ > '" + pidFile + ".tmp'; mv '" + pidFile + ".tmp' '" + pidFile + "'\nexec sleep 30\n"));
    ASSERT_NE(CorvaneWebViewHelper::createWebView(), -1);
    std::string pid;
    ASSERT_TRUE(pumpUntil([&] {
        std::ifstream(pidFile) >> pid;
        std::error_code error;
        // Until the exec the process is still the shell, which may hold the script open on a
        // descriptor of its own and spoil the list.
        return !pid.empty() && fs::read_symlink("/proc/" + pid + "/exe", error).filename().string().find("sleep") == 0;
    })) << "the stand-in helper never came to sleep";
    const auto open = openDescriptors(pid);
    std::vector<int> numbers;
    for (const auto& [fd, target] : open) numbers.push_back(fd);
    std::string listing;
    for (const auto& [fd, target] : open) listing += std::to_string(fd) + " -> " + target + "\n";
    EXPECT_EQ(numbers, (std::vector<int>{0, 1, 2, 3})) << listing;
    // A missing descriptor 3 gives 1 and fails; otherwise rfind from 0 gives 0 just when the
    // target starts with "socket:".
    EXPECT_EQ(open.count(3) ? open.at(3).rfind("socket:", 0) : 1u, 0u) << listing;
    CorvaneWebViewHelper::setBackend(nullptr);
    ::close(pair[0]);
    ::close(pair[1]);
    ::close(file);
}

}  // namespace
