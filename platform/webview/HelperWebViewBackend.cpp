/*
 * Runs web views in a child process and exchanges JSON lines with it over a socket pair. Each view
 * operation builds a command document and sends it as one line; creating a view first starts the
 * child if none is running. A reader thread cuts the child's output into lines and posts them to
 * the main thread, where they become page events, answers or finished snapshots. The map of last
 * URLs doubles as the record of live views, so a lost child can be reported as a failed load for
 * each of them.
 */
#include "platform/webview/HelperWebViewBackend.h"
#include "platform/webview/HelperMessages.h"

#include "platform/webview/BrowserWebViewBackend.h"
#include "platform/webview/CorvaneWebViewHelper.h"

#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>

// Before SDL's window-system header, whose X11 macros (Bool, None) would break it.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <vector>

extern char** environ;

namespace Corvane {

// What the queued events share with the backend: `backend` is cleared when the backend goes, so
// a late event finds nobody. Read and written on the main thread only.
struct HelperWebViewBackend::Shared {
    HelperWebViewBackend* backend = nullptr;
};

namespace {

// The first number after the standard three. Closing everything from 4 up therefore spares this
// socket.
constexpr int kChildFd = 3;

// The compact writer puts out no line breaks and escapes those inside strings, so a script of
// several lines still travels as one protocol line.
std::string toJson(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// `op` is referenced, not copied, so it must outlive the document; the callers pass string
// literals.
rapidjson::Document command(const char* op, int tag) {
    rapidjson::Document doc(rapidjson::kObjectType);
    doc.AddMember("op", rapidjson::StringRef(op), doc.GetAllocator());
    doc.AddMember("tag", tag, doc.GetAllocator());
    return doc;
}

// The value is copied into the document's allocator, so the caller's string may go away. The name
// is only referenced and must live as long as the document.
void addText(rapidjson::Document& doc, const char* name, const std::string& value) {
    doc.AddMember(rapidjson::StringRef(name), rapidjson::Value(value.c_str(), doc.GetAllocator()), doc.GetAllocator());
}

// The game's window, when it is an X11 one: the helper's window goes inside it.
unsigned long gameWindowX11() {
#if defined(SDL_VIDEO_DRIVER_X11)
    // Tries the window of the current GL context, then the focused one, then SDL's window 1, since
    // the game may have no GL context or focus at this moment.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window) window = SDL_GetKeyboardFocus();
    if (!window) window = SDL_GetWindowFromID(1);
    if (!window) return 0;
    SDL_SysWMinfo info;
    // SDL reads this version to learn which layout the caller's structure has, so it must be
    // filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        return static_cast<unsigned long>(info.info.x11.window);
    }
#endif
    return 0;
}

}  // namespace

// Starts no process: that waits for the first createWebView().
HelperWebViewBackend::HelperWebViewBackend(std::string helperPath, std::string caFile)
    : m_helperPath(std::move(helperPath)), m_caFile(std::move(caFile)), m_shared(std::make_shared<Shared>()) {
    m_shared->backend = this;
}

HelperWebViewBackend::~HelperWebViewBackend() {
    // Cleared before stop(), because stopping makes the reader post one more notice, which runs
    // when this object no longer exists.
    m_shared->backend = nullptr;
    stop();
}

std::string HelperWebViewBackend::defaultHelperPath() {
    char path[PATH_MAX];
    // readlink() writes no terminating zero, so the string below is built from the returned
    // length.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "zindle-webview";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    // For example, a program at /opt/game/bin/app gives /opt/game/bin/zindle-webview.
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/zindle-webview";
}

bool HelperWebViewBackend::isRunning() const { return m_fd >= 0; }

// Does nothing when a helper is already running, so each new view may call it. On failure m_fd
// stays -1 and a later call tries again.
bool HelperWebViewBackend::start() {
    if (m_fd >= 0) return true;
    if (access(m_helperPath.c_str(), X_OK) != 0) return false;
    int fds[2];
    // Both ends close on exec; the copy that dup2 makes at kChildFd does not, and so it alone
    // reaches the helper.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    std::vector<std::string> args = {m_helperPath, "--fd", std::to_string(kChildFd)};
    if (!m_caFile.empty()) {
        args.push_back("--ca-file");
        args.push_back(m_caFile);
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, so `args` must be complete before this loop
    // and stay unchanged until the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kChildFd);
    // Only its own socket beside the standard three: whatever else the game holds (fonts,
    // sockets, the database) stays out of the helper and of the web processes it starts, even a
    // descriptor someone opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildFd + 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The game must not keep the helper's end open, or the reader would see no end of stream when
    // the helper dies.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        engine::log("The web view helper could not be started");
        return false;
    }
    m_fd = fds[0];
    m_pid = pid;
    // The thread gets copies of the descriptor and the shared pointer, not `this`, so it touches
    // no member that the main thread changes.
    const int fd = m_fd;
    std::shared_ptr<Shared> shared = m_shared;
    m_reader = std::thread([fd, shared] {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            // One read may hold several lines or part of one. Whatever follows the last line break
            // stays in `pending` until the next read completes it.
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                engine::MainThreadQueue::getInstance().post([shared, line = std::move(line)] {
                    if (shared->backend) shared->backend->onEvent(line);
                });
            }
        }
        engine::MainThreadQueue::getInstance().post([shared, fd] {
            // After stop() m_fd is -1, so a notice from a reader that was ended on purpose does
            // nothing.
            if (shared->backend && shared->backend->m_fd == fd) shared->backend->onHelperGone();
        });
    });
    return true;
}

void HelperWebViewBackend::stop() {
    if (m_fd >= 0) {
        // The helper ends when its pipe closes.
        shutdown(m_fd, SHUT_RDWR);
    }
    // shutdown() has made the blocked read() return. The join comes before close(), so the
    // descriptor's number cannot be reused while the thread still reads from it.
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (m_pid > 0) {
        int status = 0;
        // Zero means the helper still runs: it is told to end and then waited for, so no zombie
        // process is left.
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, &status, 0);
        }
    }
    m_pid = -1;
}

void HelperWebViewBackend::onHelperGone() {
    // Every page it showed has failed; the next view starts a new helper.
    std::map<int, std::string> shown;
    // The map is emptied first, so a failure callback that creates a view adds to a fresh map and
    // does not disturb the loop below.
    shown.swap(m_lastUrl);
    stop();
    for (const auto& [tag, url] : shown) CorvaneWebViewHelper::pageDidFailLoading(tag, url);
}

void HelperWebViewBackend::sendLine(const std::string& json) {
    if (m_fd < 0) return;
    const std::string line = json + "\n";
    size_t done = 0;
    while (done < line.size()) {
        // MSG_NOSIGNAL: a helper that died is noticed by the reader, not by a signal.
        const ssize_t n = send(m_fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        // send() may take only part of a long line, so the loop goes on from the first byte not
        // yet sent.
        done += static_cast<size_t>(n);
    }
}

void HelperWebViewBackend::onEvent(const std::string& line) {
    HelperMessage event;
    if (!readHelperMessage(line, "ev", &event)) return;
    const int tag = event.tag;
    if (event.kind == "ask") {
        // Without an id the answer could not be matched to a waiting question, so the program is
        // not asked at all.
        if (!event.hasId) return;
        const bool allow = CorvaneWebViewHelper::pageShouldStartLoading(tag, event.url);
        rapidjson::Document answer(rapidjson::kObjectType);
        answer.AddMember("op", "answer", answer.GetAllocator());
        answer.AddMember("id", event.id, answer.GetAllocator());
        answer.AddMember("allow", allow, answer.GetAllocator());
        sendLine(toJson(answer));
    } else if (event.kind == "started") {
        // Follows redirects and links, but only for known views: an event still under way when its
        // view was removed must not bring the entry back.
        if (m_lastUrl.count(tag)) m_lastUrl[tag] = event.url;
    } else if (event.kind == "finished") {
        CorvaneWebViewHelper::pageDidFinishLoading(tag, event.url);
    } else if (event.kind == "failed") {
        CorvaneWebViewHelper::pageDidFailLoading(tag, event.url);
    } else if (event.kind == "script") {
        CorvaneWebViewHelper::pageJsCallback(tag, event.message);
    } else if (event.kind == "snapshot") {
        auto it = m_snapshots.find(event.path);
        if (it == m_snapshots.end()) return;
        auto done = std::move(it->second);
        // The callback is taken out before it runs, so it may ask for another snapshot to the same
        // path.
        m_snapshots.erase(it);
        if (done) done(event.ok);
    }
}

bool HelperWebViewBackend::createWebView(int tag) {
    if (!start()) return false;
    // An entry with an empty URL already counts as a live view, so it is reported failed if the
    // helper goes before any load.
    m_lastUrl[tag] = "";
    sendLine(toJson(command("create", tag)));
    return true;
}

void HelperWebViewBackend::removeWebView(int tag) {
    // Forgotten first, so a later loss of the helper reports nothing for this tag.
    m_lastUrl.erase(tag);
    sendLine(toJson(command("remove", tag)));
}

void HelperWebViewBackend::setWebViewRect(int tag, int x, int y, int width, int height) {
    rapidjson::Document doc = command("rect", tag);
    auto& a = doc.GetAllocator();
    int left = x;
    int top = y;
    const unsigned long parent = gameWindowX11();
    if (parent) {
        doc.AddMember("parent", static_cast<uint64_t>(parent), a);
    } else if (SDL_Window* window = SDL_GetWindowFromID(1)) {
        // Over the game's window, wherever it is on the screen.
        int wx = 0;
        int wy = 0;
        SDL_GetWindowPosition(window, &wx, &wy);
        // Without a parent the helper needs screen coordinates: a view at 10, 20 in a window at
        // 200, 100 goes to 210, 120.
        left += wx;
        top += wy;
    }
    doc.AddMember("x", left, a);
    doc.AddMember("y", top, a);
    doc.AddMember("w", width, a);
    doc.AddMember("h", height, a);
    sendLine(toJson(doc));
}

void HelperWebViewBackend::setVisible(int tag, bool visible) {
    rapidjson::Document doc = command("visible", tag);
    doc.AddMember("on", visible, doc.GetAllocator());
    sendLine(toJson(doc));
}

void HelperWebViewBackend::loadUrl(int tag, const std::string& url) {
    if (m_lastUrl.count(tag)) m_lastUrl[tag] = url;
    rapidjson::Document doc = command("load", tag);
    addText(doc, "url", url);
    sendLine(toJson(doc));
}

void HelperWebViewBackend::loadFile(int tag, const std::string& path) { loadUrl(tag, BrowserWebViewBackend::fileUrl(path)); }

void HelperWebViewBackend::setMedableCookie(int tag, const std::string& name, const std::string& value,
                                            const std::string& url) {
    rapidjson::Document doc = command("cookie", tag);
    addText(doc, "name", name);
    addText(doc, "value", value);
    // The member is called "host" but carries the whole URL; the helper cuts it down to the bare
    // host.
    addText(doc, "host", url);
    sendLine(toJson(doc));
}

void HelperWebViewBackend::setJavascriptInterfaceScheme(int tag, const std::string& scheme) {
    rapidjson::Document doc = command("scheme", tag);
    addText(doc, "scheme", scheme);
    sendLine(toJson(doc));
}

void HelperWebViewBackend::evaluateJS(int tag, const std::string& script) {
    rapidjson::Document doc = command("eval", tag);
    addText(doc, "script", script);
    sendLine(toJson(doc));
}

void HelperWebViewBackend::setScalesPageToFit(int tag, bool fit) {
    rapidjson::Document doc = command("fit", tag);
    doc.AddMember("on", fit, doc.GetAllocator());
    sendLine(toJson(doc));
}

void HelperWebViewBackend::snapshot(int tag, const std::string& path, std::function<void(bool)> done) {
    // The path is the key that brings the answer back to its callback, so requests pending
    // together need different paths.
    m_snapshots[path] = std::move(done);
    rapidjson::Document doc = command("snapshot", tag);
    addText(doc, "path", path);
    sendLine(toJson(doc));
}

}  // namespace Corvane
