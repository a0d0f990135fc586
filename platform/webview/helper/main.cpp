// zindle-webview: the web views of the game, in a process of their own (WebKitGTK). It speaks one
// JSON object per line over the descriptor it is given, and ends when that pipe closes.
//
//   zindle-webview --fd 3 [--ca-file dev-ca.pem]
//
// Commands (each with the view's "tag"): create, remove, rect {x y w h [parent]}, visible {on},
// load {url}, cookie {name value host}, scheme {scheme}, eval {script}, fit {on}, snapshot {path},
// answer {id allow}. Events: ask {id url} (may the page load this?), started, finished, failed
// {url}, script {message}, snapshot {path ok}. Cookie values are never written anywhere else.
// Before the X11 headers, whose macros (Bool, None) would break it.
#include <rapidjson/document.h>
#include "platform/webview/HelperMessages.h"
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// One web view in its own top-level window. Signal handlers keep a raw pointer to it, so it is
// held by unique_ptr and its address stays the same while the map changes.
struct View {
    int tag = 0;
    GtkWidget* window = nullptr;
    // Held by `window` as its child widget; destroying the window takes it along.
    WebKitWebView* web = nullptr;
    std::string scheme;
    std::string pendingUrl;  // a load waiting for its cookies
    // Cookies handed to WebKit whose completion has not come back yet; a load starts only at 0.
    int cookiesPending = 0;
    // Set when the current load has failed, so that the finish event WebKit sends after a failure
    // is not reported as success. The next start clears it.
    bool failed = false;
    bool visible = false;
};

// The state of the whole process, used from the GTK main loop's thread, so it needs no locks.
struct Helper {
    int fd = -1;
    std::string caFile;
    WebKitWebContext* context = nullptr;
    std::map<int, std::unique_ptr<View>> views;
    // Navigations waiting for the game's answer, by question id. Each entry owns one reference to
    // its decision, released by whoever removes the entry: the answer or the timeout.
    std::map<long, WebKitPolicyDecision*> questions;
    // Counts up and is not reused, so a late answer or timer cannot hit a newer question.
    long nextQuestion = 1;
    // Bytes received but not yet handled; between reads it holds at most the start of an
    // unfinished line.
    std::string input;
};

Helper helper;

// The answer a question gets when the program does not answer within this time.
constexpr guint kAnswerTimeoutMs = 1000;

// Writes the whole line, in several pieces if need be. A failed write means the game can no longer
// be reached, so the main loop is ended and the process with it.
void send(rapidjson::Document& event) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    event.Accept(writer);
    std::string line(buffer.GetString(), buffer.GetSize());
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(helper.fd, line.data() + done, line.size() - done);
        if (n <= 0) {
            gtk_main_quit();
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// `name` and `key` are only referenced by the document and must be literals or outlive the call;
// the value is copied.
void sendEvent(const char* name, int tag, const char* key = nullptr, const std::string& value = {}) {
    rapidjson::Document event(rapidjson::kObjectType);
    auto& a = event.GetAllocator();
    event.AddMember("ev", rapidjson::StringRef(name), a);
    event.AddMember("tag", tag, a);
    if (key) event.AddMember(rapidjson::StringRef(key), rapidjson::Value(value.c_str(), a), a);
    send(event);
}

// Null for a tag without a view. Callers must check, since a command or a completed cookie may
// arrive after the view was removed.
View* viewOf(int tag) {
    auto it = helper.views.find(tag);
    return it == helper.views.end() ? nullptr : it->second.get();
}

std::string hostOf(const std::string& url) {
    std::string host = url;
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos) host = host.substr(scheme + 3);
    const size_t slash = host.find('/');
    if (slash != std::string::npos) host = host.substr(0, slash);
    const size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']') == std::string::npos) host = host.substr(0, colon);
    return host;
}

// ---- page events ----

void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    View* view = static_cast<View*>(data);
    const char* uri = webkit_web_view_get_uri(web);
    // WebKit may have no URI for the view, and a std::string must not be built from null.
    const std::string url = uri ? uri : "";
    if (event == WEBKIT_LOAD_STARTED) {
        view->failed = false;
        sendEvent("started", view->tag, "url", url);
    } else if (event == WEBKIT_LOAD_FINISHED && !view->failed) {
        sendEvent("finished", view->tag, "url", url);
    }
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    // Returning TRUE in every case also keeps WebKit from showing its own error page in the view.
    View* view = static_cast<View*>(data);
    // A navigation the program declined, or a page script's call, is no failure.
    if (error && error->domain == WEBKIT_POLICY_ERROR) return TRUE;
    if (error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return TRUE;
    // Must be set before the finish event arrives, which onLoadChanged() then holds back.
    view->failed = true;
    sendEvent("failed", view->tag, "url", failingUri ? failingUri : "");
    return TRUE;
}

// Only the development certificate authority's certificates are trusted, and only for the host
// they name; every other TLS error fails the load.
gboolean onTlsErrors(WebKitWebView* web, gchar* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags,
                     gpointer data) {
    View* view = static_cast<View*>(data);
    const std::string url = failingUri ? failingUri : "";
    bool trusted = false;
    if (!helper.caFile.empty() && certificate) {
        GError* error = nullptr;
        // Read anew at each error. A file that cannot be read gives null, and the load then fails
        // like any other with a bad certificate.
        GTlsCertificate* ca = g_tls_certificate_new_from_file(helper.caFile.c_str(), &error);
        if (ca) {
            const std::string host = hostOf(url);
            // The identity to compare with the certificate's names. Those carry no port, so the
            // 443 has no part in the check.
            GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            trusted = g_tls_certificate_verify(certificate, identity, ca) == 0;
            G_GNUC_END_IGNORE_DEPRECATIONS
            g_object_unref(identity);
            g_object_unref(ca);
            if (trusted) {
                // The exception has to be in place before the reload, or the same error would come
                // straight back. It is kept in the shared context, so it holds for the other views
                // too.
                webkit_web_context_allow_tls_certificate_for_host(helper.context, certificate, host.c_str());
                webkit_web_view_load_uri(web, url.c_str());
            }
        }
        if (error) g_error_free(error);
    }
    if (!trusted) {
        view->failed = true;
        sendEvent("failed", view->tag, "url", url);
    }
    return TRUE;
}

// Runs once for every question, since an answer does not cancel the timer. It gets the id and not
// the decision, so for a question already answered the lookup finds nothing and no released object
// is touched.
gboolean answerTimedOut(gpointer data) {
    const long id = static_cast<long>(reinterpret_cast<intptr_t>(data));
    auto it = helper.questions.find(id);
    if (it != helper.questions.end()) {
        webkit_policy_decision_use(it->second);
        g_object_unref(it->second);
        helper.questions.erase(it);
    }
    return G_SOURCE_REMOVE;
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    View* view = static_cast<View*>(data);
    // New windows and responses are left to WebKit's default handling; only navigations are put to
    // the game.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    const std::string url = uri ? uri : "";
    // The colon is part of the match: with the scheme "corvane", "corvane:homeClicked" is a
    // message while "corvanes:x" is an ordinary navigation. An empty scheme turns this off.
    if (!view->scheme.empty() && url.rfind(view->scheme + ":", 0) == 0) {
        // The page calls the program: the URL is the message, and nothing is loaded.
        webkit_policy_decision_ignore(decision);
        sendEvent("script", view->tag, "message", url);
        return TRUE;
    }
    // The program is asked without anyone waiting: its answer, or a yes after a second.
    const long id = helper.nextQuestion++;
    // The decision is settled after this handler has returned, so it needs a reference of its own;
    // returning TRUE tells WebKit that an answer will follow.
    g_object_ref(decision);
    helper.questions[id] = decision;
    rapidjson::Document event(rapidjson::kObjectType);
    auto& a = event.GetAllocator();
    event.AddMember("ev", "ask", a);
    event.AddMember("tag", view->tag, a);
    event.AddMember("id", static_cast<int64_t>(id), a);
    event.AddMember("url", rapidjson::Value(url.c_str(), a), a);
    send(event);
    // The id travels inside the pointer value, so there is nothing to free when the timer ends.
    g_timeout_add(kAnswerTimeoutMs, answerTimedOut, reinterpret_cast<gpointer>(static_cast<intptr_t>(id)));
    return TRUE;
}

// ---- commands ----

void createView(int tag) {
    if (viewOf(tag)) return;
    auto view = std::make_unique<View>();
    view->tag = tag;
    view->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(view->window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(view->window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(view->window), TRUE);
    gtk_window_set_title(GTK_WINDOW(view->window), "Zindle");
    // All views share one context, and with it cookies and certificate exceptions.
    view->web = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(helper.context));
    gtk_container_add(GTK_CONTAINER(view->window), GTK_WIDGET(view->web));
    g_signal_connect(view->web, "load-changed", G_CALLBACK(onLoadChanged), view.get());
    g_signal_connect(view->web, "load-failed", G_CALLBACK(onLoadFailed), view.get());
    g_signal_connect(view->web, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), view.get());
    g_signal_connect(view->web, "decide-policy", G_CALLBACK(onDecidePolicy), view.get());
    gtk_widget_show(GTK_WIDGET(view->web));
    // Moving the unique_ptr does not move the View, so the pointers given to the signals above
    // stay valid.
    helper.views[tag] = std::move(view);
}

void removeView(int tag) {
    auto it = helper.views.find(tag);
    if (it == helper.views.end()) return;
    // The window goes first, and the web view with it, while the View its handlers point to still
    // exists.
    gtk_widget_destroy(it->second->window);
    helper.views.erase(it);
}

// Called both when a load is requested and when a cookie completes; whichever comes last starts
// the page. With two cookies and then a load, the count is 2 and the URL waits; the first
// completion leaves 1, the second 0, and the page loads with both cookies set. A newer URL
// replaces one still waiting.
void startLoad(View* view) {
    if (view->cookiesPending > 0 || view->pendingUrl.empty()) return;
    const std::string url = std::move(view->pendingUrl);
    // A moved-from string has no guaranteed content, and the check above relies on it being empty.
    view->pendingUrl.clear();
    webkit_web_view_load_uri(view->web, url.c_str());
}

void onCookieAdded(GObject* manager, GAsyncResult* result, gpointer data) {
    // The tag is passed instead of the View, which may have been removed while WebKit stored the
    // cookie.
    const int tag = static_cast<int>(reinterpret_cast<intptr_t>(data));
    // The result is not examined: a cookie that could not be stored still counts down, so it
    // cannot hold the page back forever.
    webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
    if (View* view = viewOf(tag)) {
        --view->cookiesPending;
        startLoad(view);
    }
}

void addCookie(View* view, const std::string& name, const std::string& value, const std::string& url) {
    // The cookie belongs to the bare host (cookies know no ports), on every path, over HTTPS only.
    const std::string host = hostOf(url);
    // A maximum age of -1 makes it a session cookie, with no expiry date.
    SoupCookie* cookie = soup_cookie_new(name.c_str(), value.c_str(), host.c_str(), "/", -1);
    soup_cookie_set_secure(cookie, TRUE);
    // Sent with requests but hidden from the page's scripts.
    soup_cookie_set_http_only(cookie, TRUE);
    // Counted before the request goes out; the matching decrease is in onCookieAdded().
    ++view->cookiesPending;
    WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(helper.context);
    webkit_cookie_manager_add_cookie(manager, cookie, nullptr, onCookieAdded,
                                     reinterpret_cast<gpointer>(static_cast<intptr_t>(view->tag)));
    soup_cookie_free(cookie);
}

// With a parent, x and y are relative to the game's window; without one they are screen
// coordinates, as the game has already added its window's position.
void placeView(View* view, int x, int y, int width, int height, unsigned long parent) {
    // GTK refuses a size of 0, so an empty rectangle such as 0 by 300 becomes 1 by 300.
    gtk_window_resize(GTK_WINDOW(view->window), width > 0 ? width : 1, height > 0 ? height : 1);
#ifdef GDK_WINDOWING_X11
    // Realised now, so the first placement can already go inside the game's window.
    if (parent) gtk_widget_realize(view->window);
    GdkWindow* own = gtk_widget_get_window(view->window);
    if (parent && own && GDK_IS_X11_WINDOW(own)) {
        // Inside the game's window: its pixel rectangle is the view's place.
        XReparentWindow(GDK_WINDOW_XDISPLAY(own), GDK_WINDOW_XID(own), parent, x, y);
        return;
    }
#else
    (void)parent;
#endif
    gtk_window_move(GTK_WINDOW(view->window), x, y);
}

void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the pair allocated by the "snapshot" command, so it is freed on every way out.
    std::unique_ptr<std::pair<int, std::string>> request(static_cast<std::pair<int, std::string>*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        std::fprintf(stderr, "zindle-webview: no snapshot: %s\n", error->message);
        g_error_free(error);
    }
    bool ok = false;
    if (surface) {
        // Stays false when there is no picture or the file cannot be written. The event is sent
        // either way, so the game's callback gets its answer.
        ok = cairo_surface_write_to_png(surface, request->second.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
    }
    rapidjson::Document event(rapidjson::kObjectType);
    auto& a = event.GetAllocator();
    event.AddMember("ev", "snapshot", a);
    event.AddMember("tag", request->first, a);
    // The path goes back unchanged because the game finds the waiting callback by it.
    event.AddMember("path", rapidjson::Value(request->second.c_str(), a), a);
    event.AddMember("ok", ok, a);
    send(event);
}

// "create" and "answer" come before the view lookup: the first has no view yet, and the second is
// matched by its id alone. The other commands are dropped when their view is gone.
void handle(const std::string& line) {
    HelperMessage command;
    if (!readHelperMessage(line, "op", &command)) return;
    const std::string& op = command.kind;
    const int tag = command.tag;
    if (op == "create") {
        createView(tag);
        return;
    }
    if (op == "answer") {
        if (!command.hasId) return;
        auto it = helper.questions.find(static_cast<long>(command.id));
        // The timeout has already settled this question, so the late answer is ignored.
        if (it == helper.questions.end()) return;
        if (command.allow) {
            webkit_policy_decision_use(it->second);
        } else {
            webkit_policy_decision_ignore(it->second);
        }
        g_object_unref(it->second);
        helper.questions.erase(it);
        return;
    }
    View* view = viewOf(tag);
    if (!view) return;
    if (op == "remove") {
        removeView(tag);
    } else if (op == "rect") {
        placeView(view, command.x, command.y, command.w, command.h, command.parent);
    } else if (op == "visible") {
        view->visible = command.on;
        if (view->visible) {
            gtk_widget_show(view->window);
        } else {
            gtk_widget_hide(view->window);
        }
    } else if (op == "load") {
        view->pendingUrl = command.url;
        // Loads at once unless cookies are still being stored; in that case the last
        // onCookieAdded() does it.
        startLoad(view);
    } else if (op == "cookie") {
        addCookie(view, command.name, command.value, command.host);
    } else if (op == "scheme") {
        view->scheme = command.scheme;
    } else if (op == "eval") {
        const std::string& script = command.script;
        // No callback is given, so the script's result is dropped; a page answers through its
        // script scheme instead.
        webkit_web_view_evaluate_javascript(view->web, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    } else if (op == "fit") {
        webkit_web_view_set_zoom_level(view->web, 1.0);
    } else if (op == "snapshot") {
        // Takes only the part of the page in view. The picture arrives later, so tag and path are
        // copied for onSnapshot(), as `command` is gone by then.
        webkit_web_view_get_snapshot(view->web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                     onSnapshot, new std::pair<int, std::string>(tag, command.path));
    }
}

gboolean onInput(GIOChannel*, GIOCondition condition, gpointer) {
    char buffer[4096];
    // Reads the descriptor directly and not through the channel, which serves only to watch it. A
    // hang-up without data counts as the end of input.
    const ssize_t n = (condition & G_IO_IN) ? read(helper.fd, buffer, sizeof buffer) : 0;
    if (n <= 0) {
        // The game is gone, or closed the pipe: so are its views.
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    helper.input.append(buffer, static_cast<size_t>(n));
    size_t end;
    // Several commands may arrive in one read and are handled in order; an incomplete last one
    // waits for the next read.
    while ((end = helper.input.find('\n')) != std::string::npos) {
        const std::string line = helper.input.substr(0, end);
        helper.input.erase(0, end + 1);
        handle(line);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    // The kernel ends this process when the thread that started it dies, even if the game crashed
    // without closing anything.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Writing to a closed pipe then returns an error, which send() turns into an orderly end,
    // instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    // The bound leaves room for a value after each option, so a trailing "--fd" without a number
    // is not read past the end.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--fd") == 0) helper.fd = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--ca-file") == 0) helper.caFile = argv[++i];
    }
    if (helper.fd < 0) {
        std::fprintf(stderr, "usage: zindle-webview --fd N [--ca-file FILE]\n");
        return 2;
    }
    // Unlike gtk_init(), this returns when no display can be opened, so the helper can say so and
    // exit with 1.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "zindle-webview: no display\n");
        return 1;
    }
    // Nothing of a session is kept on disk: no cookie jar, no cache, no local storage.
    helper.context = webkit_web_context_new_ephemeral();
    GIOChannel* channel = g_io_channel_unix_new(helper.fd);
    // Watched only now, since the first "create" needs the context made above. Hang-up and error
    // are included so that a lost game also wakes onInput().
    g_io_add_watch(channel, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, nullptr);
    rapidjson::Document ready(rapidjson::kObjectType);
    ready.AddMember("ev", "ready", ready.GetAllocator());
    ready.AddMember("tag", 0, ready.GetAllocator());
    send(ready);
    // Runs until gtk_main_quit(), called when the input ends or a write fails.
    gtk_main();
    helper.views.clear();
    return 0;
}
