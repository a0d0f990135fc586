/*
 * Downloads files over http and https into a ".tmp" beside the target and renames it once it is
 * complete. createDownloadFileTask() reserves the storage path and hands a DownloadTransfer to the
 * worker thread, where libcurl's callbacks write the bytes and record why a transfer was cut
 * short; finished() turns those flags and the result into one outcome. Outcomes and progress go
 * back through MainThreadQueue, where each lambda checks the shared m_alive flag before it touches
 * the Downloader. The path is released there before the final callback runs.
 */
#include <engine/network/Downloader.h>

#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "network/CurlWorker.h"

namespace engine {

namespace {

std::mutex g_hintsMutex;
Downloader::Hints g_defaultHints;

// How often progress is reported while bytes keep arriving.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr int kMaxRedirects = 5;

// The scheme, host and port of `url`, the port filled in from the scheme; empty when unreadable.
struct Origin {
    std::string scheme, host, port;
    bool operator==(const Origin&) const = default;
};

// A URL without a scheme is unreadable here, since the flags ask libcurl for no guess; all three
// parts then stay empty.
Origin originOf(const std::string& url) {
    Origin origin;
    CURLU* parsed = curl_url();
    if (!parsed) return origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        const auto part = [&](CURLUPart which, unsigned flags, std::string* out) {
            char* text = nullptr;
            if (curl_url_get(parsed, which, &text, flags) == CURLUE_OK && text) {
                *out = text;
                // Scheme and host ignore case, so both sides of a later comparison are brought to
                // lower case.
                for (char& c : *out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            curl_free(text);
        };
        part(CURLUPART_SCHEME, 0, &origin.scheme);
        part(CURLUPART_HOST, 0, &origin.host);
        // An https URL that names no port yields "443", and so equals one that spells the port
        // out.
        part(CURLUPART_PORT, CURLU_DEFAULT_PORT, &origin.port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

}  // namespace

// One file transfer; everything but its constructor runs on the worker thread.
class DownloadTransfer : public CurlTransfer {
public:
    // Runs on the thread that creates the task. It only configures the handle; no file is opened
    // and nothing is sent before start().
    DownloadTransfer(Downloader* owner, std::shared_ptr<bool> alive, std::shared_ptr<const DownloadTask> task,
                     const Downloader::Hints& hints, int64_t maxBytes)
        : m_owner(owner), m_alive(std::move(alive)), m_task(std::move(task)),
          m_tmpPath(m_task->storagePath + ".tmp"), m_easy(curl_easy_init()), m_maxBytes(maxBytes),
          m_origin(originOf(m_task->requestURL)), m_timeLimitBaseSeconds(hints.timeLimitBaseSeconds),
          m_timeLimitBytesPerSecond(hints.timeLimitBytesPerSecond) {
        m_errorText[0] = '\0';
        curl_easy_setopt(m_easy, CURLOPT_URL, m_task->requestURL.c_str());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // This stops a file whose declared length is over the bound before its body arrives;
        // onData() counts the bytes for the rest. Zero or less means no bound.
        if (m_maxBytes > 0) curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxBytes));
        // Without this libcurl may use signals for name lookup timeouts, which does not work in a
        // program with several threads.
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        // Redirects are judged here, one by one (see again()), never followed blindly.
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(hints.connectTimeoutSeconds));
        // A limit of 0 would switch the stall check off, hence at least 1 byte per second.
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(1, hints.stallBytesPerSecond)));
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(hints.stallTimeoutSeconds));
        // libcurl calls onClock() only while its progress meter is not disabled.
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &DownloadTransfer::onClock);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &DownloadTransfer::onConnected);
        curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!hints.caFile.empty()) curl_easy_setopt(m_easy, CURLOPT_CAINFO, hints.caFile.c_str());
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onData);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);
    }

    ~DownloadTransfer() override {
        if (m_file) std::fclose(m_file);
        curl_easy_cleanup(m_easy);
    }

    CURL* handle() override { return m_easy; }

    bool start() override {
        // Restarted here so that time spent waiting for the worker does not count against the
        // limit in onClock().
        m_begin = std::chrono::steady_clock::now();
        // Always from the first byte: a stale ".tmp" may belong to another version of the file.
        m_file = std::fopen(m_tmpPath.c_str(), "wb");
        if (!m_file) {
            int error = errno;
            post(Downloader::kErrorFile, error, "cannot create " + m_tmpPath + ": " + std::strerror(error));
            return false;
        }
        return true;
    }

    // A redirect that stays on https and on the first URL's host and port is followed, into a
    // fresh ".tmp"; any other is refused, and finished() says why.
    bool again(CURLcode result) override {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        // Only a cleanly ended 3xx reply can be followed; false leaves the other cases to
        // finished().
        if (result != CURLE_OK || status < 300 || status >= 400 || m_fileError != 0) return false;
        const char* location = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_URL, &location);
        if (!location || !*location) return false;
        const Origin target = originOf(location);
        // The count spans the whole chain: five redirects are followed and the sixth is refused.
        if (++m_redirects > kMaxRedirects) {
            m_redirectRefused = "more than " + std::to_string(kMaxRedirects) + " redirects";
            return false;
        }
        // The port counts too: a first URL on plain http has port 80 by default, so a redirect to
        // https on its default 443 is refused even on the same host.
        if (target.scheme != "https" || target.host != m_origin.host || target.port != m_origin.port) {
            // Named by its origin only: the rest of a CDN address carries its signature.
            m_redirectRefused = "a redirect to " + (target.scheme.empty() ? std::string("an unreadable address")
                                                                          : target.scheme + "://" + target.host +
                                                                                (target.port.empty() ? "" : ":" + target.port)) +
                                " leaves the download's https host";
            return false;
        }
        // freopen() closes the old stream even when it fails, so m_file has to take the result,
        // null included, or it would be closed twice.
        std::FILE* file = std::freopen(m_tmpPath.c_str(), "wb", m_file);
        m_file = file;
        if (!m_file) {
            m_fileError = errno ? errno : EIO;
            return false;
        }
        // What belongs to one reply starts over, while m_begin and m_redirects carry on, so the
        // clock keeps running through a chain of redirects.
        m_started = m_badStatus = m_redirectBody = false;
        m_received = m_reported = 0;
        m_expected = -1;
        curl_easy_setopt(m_easy, CURLOPT_URL, location);
        return true;
    }

    // The order of the tests matters. A callback that stops a transfer leaves libcurl with a
    // general code such as CURLE_WRITE_ERROR, so the flags that hold the real cause are looked at
    // before the result.
    void finished(CURLcode result) override {
        long status = 0;
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (m_tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            post(Downloader::kErrorTooLarge, CURLE_FILESIZE_EXCEEDED,
                 "the file is larger than " + std::to_string(m_maxBytes) + " bytes");
        } else if (m_fileError != 0) {
            post(Downloader::kErrorFile, m_fileError, "cannot write " + m_tmpPath + ": " + std::strerror(m_fileError));
        } else if (!m_redirectRefused.empty()) {
            // The reply itself ended with CURLE_OK and a 3xx status, so this has to come before
            // the status test below.
            post(Downloader::kErrorRedirect, static_cast<int>(status), m_redirectRefused);
        } else if (m_timedOut) {
            post(Downloader::kErrorTimedOut, result,
                 "not finished within " + std::to_string(m_timeLimitSeconds) + " s, the time its size allows");
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            // Without a connection the server was never reached; with one, the bytes stalled.
            post(m_connected ? Downloader::kErrorTimedOut : Downloader::kErrorNoConnection, result,
                 m_errorText[0] ? m_errorText : curl_easy_strerror(result));
        } else if (m_badStatus || (result == CURLE_OK && (status < 200 || status >= 300))) {
            // m_badStatus covers a refusal with a body; the status test catches one without, such
            // as an empty 404, for which onData() never ran.
            post(Downloader::kErrorRefused, static_cast<int>(status), "HTTP status " + std::to_string(status));
        } else if (result == CURLE_URL_MALFORMAT || result == CURLE_UNSUPPORTED_PROTOCOL) {
            post(Downloader::kErrorInvalidArguments, result, curl_easy_strerror(result));
        } else if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY ||
                   result == CURLE_COULDNT_CONNECT || result == CURLE_SSL_CONNECT_ERROR ||
                   result == CURLE_PEER_FAILED_VERIFICATION) {
            post(Downloader::kErrorNoConnection, result, m_errorText[0] ? m_errorText : curl_easy_strerror(result));
        } else if (result != CURLE_OK) {
            post(Downloader::kErrorTransfer, result, m_errorText[0] ? m_errorText : curl_easy_strerror(result));
        } else {
            complete();
        }
    }

    void abandoned() override {
        // Closing here, before the downloader's destructor returns, leaves nothing writing the
        // ".tmp" behind the caller's back; the final name is never touched.
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }

private:
    static size_t onData(char* data, size_t size, size_t count, void* user) {
        auto* self = static_cast<DownloadTransfer*>(user);
        size_t bytes = size * count;
        // The status and length are read at the first bytes of each reply, when the headers are
        // complete; again() clears m_started for the next one.
        if (!self->m_started) {
            self->m_started = true;
            long status = 0;
            curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &status);
            // The body of a redirect is dropped; the body of a refusal is not the file.
            if (status >= 300 && status < 400) self->m_redirectBody = true;
            if (!self->m_redirectBody && (status < 200 || status >= 300)) {
                self->m_badStatus = true;
                return 0;
            }
            curl_off_t length = -1;
            curl_easy_getinfo(self->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            self->m_expected = length >= 0 ? static_cast<int64_t>(length) : -1;
        }
        if (self->m_redirectBody) return bytes;
        // With a bound of 100 and 90 bytes received, a chunk of 10 still fits and one of 11 is
        // refused before any of it is written.
        if (self->m_maxBytes > 0 && self->m_received + static_cast<int64_t>(bytes) > self->m_maxBytes) {
            self->m_tooLarge = true;
            return 0;
        }
        if (std::fwrite(data, 1, bytes, self->m_file) != bytes) {
            // 0 means no error in m_fileError, so EIO stands in when errno was not set.
            self->m_fileError = errno ? errno : EIO;
            return 0;
        }
        self->m_received += static_cast<int64_t>(bytes);
        auto now = std::chrono::steady_clock::now();
        if (now - self->m_lastReport >= kProgressInterval) {
            self->m_lastReport = now;
            self->postProgress();
        }
        return bytes;
    }

    // The connection is up (new or reused) and the request is about to go.
    static int onConnected(void* user, char*, char*, int, int) {
        static_cast<DownloadTransfer*>(user)->m_connected = true;
        return CURL_PREREQFUNC_OK;
    }

    // libcurl's clock, at least once a second: a transfer past the time its size allows ends.
    static int onClock(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        auto* self = static_cast<DownloadTransfer*>(user);
        // Until a declared length is known the bound serves as the size; with neither, or with no
        // rate, there is no limit.
        const int64_t size = self->m_expected > 0 ? self->m_expected : self->m_maxBytes;
        if (size <= 0 || self->m_timeLimitBytesPerSecond <= 0) return 0;
        // For example, a base of 30 s, 1000 bytes per second and a size of 100000 bytes give 30 +
        // 100 = 130 s, counted from start().
        self->m_timeLimitSeconds = self->m_timeLimitBaseSeconds + size / self->m_timeLimitBytesPerSecond;
        if (std::chrono::steady_clock::now() - self->m_begin <= std::chrono::seconds(self->m_timeLimitSeconds)) return 0;
        self->m_timedOut = true;
        return 1;
    }

    void complete() {
        std::FILE* file = m_file;
        // Cleared first, so that neither post() nor the destructor closes the stream again.
        m_file = nullptr;
        // fclose() writes out what is still buffered, so a full disk may show only here; the
        // rename must wait until it succeeds.
        if (std::fclose(file) != 0) {
            int error = errno;
            post(Downloader::kErrorFile, error, "cannot write " + m_tmpPath + ": " + std::strerror(error));
            return;
        }
        if (std::rename(m_tmpPath.c_str(), m_task->storagePath.c_str()) != 0) {
            int error = errno;
            post(Downloader::kErrorFile, error, "cannot rename " + m_tmpPath + ": " + std::strerror(error));
            return;
        }
        postProgress();
        MainThreadQueue::getInstance().post([owner = m_owner, alive = m_alive, task = m_task] {
            if (!*alive) return;
            // Releasing the path before the callback lets the callback start a new download into
            // the same place.
            owner->finish(task->storagePath);
            // A copy: the callback may destroy the downloader, and with it the original.
            if (auto callback = owner->onFileTaskSuccess) callback(*task);
        });
    }

    void postProgress() {
        // With 200 bytes reported and 300 received, the callback gets a delta of 100 and a total
        // of 300; an empty file causes no progress call.
        int64_t delta = m_received - m_reported;
        if (delta == 0) return;
        m_reported = m_received;
        int64_t total = m_received;
        int64_t expected = m_expected;
        MainThreadQueue::getInstance().post([owner = m_owner, alive = m_alive, task = m_task, delta, total, expected] {
            if (!*alive) return;
            if (auto callback = owner->onTaskProgress) callback(*task, delta, total, expected);
        });
    }

    void post(int code, int internal, std::string text) {
        // The file is closed before the queued lambda releases the path, so a new transfer into it
        // does not share the ".tmp" with this one.
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        MainThreadQueue::getInstance().post(
            [owner = m_owner, alive = m_alive, task = m_task, code, internal, text = std::move(text)] {
                if (!*alive) return;
                owner->finish(task->storagePath);
                if (auto callback = owner->onTaskError) callback(*task, code, internal, text);
            });
    }

    Downloader* m_owner;
    std::shared_ptr<bool> m_alive;
    // Must stay declared ahead of m_tmpPath and m_origin, whose initialisers read it.
    std::shared_ptr<const DownloadTask> m_task;
    std::string m_tmpPath;
    CURL* m_easy;
    std::FILE* m_file = nullptr;
    int64_t m_received = 0;
    int64_t m_reported = 0;
    int64_t m_expected = -1;
    bool m_started = false;
    bool m_badStatus = false;
    bool m_tooLarge = false;
    bool m_redirectBody = false;
    bool m_timedOut = false;
    bool m_connected = false;
    int64_t m_maxBytes = 0;
    Origin m_origin;
    int m_redirects = 0;
    std::string m_redirectRefused;
    int64_t m_timeLimitBaseSeconds;
    int64_t m_timeLimitBytesPerSecond;
    int64_t m_timeLimitSeconds = 0;
    std::chrono::steady_clock::time_point m_begin = std::chrono::steady_clock::now();
    int m_fileError = 0;
    std::chrono::steady_clock::time_point m_lastReport = std::chrono::steady_clock::now();
    char m_errorText[CURL_ERROR_SIZE];
};

void Downloader::setDefaultHints(Hints hints) {
    std::lock_guard<std::mutex> lock(g_hintsMutex);
    g_defaultHints = std::move(hints);
}

Downloader::Hints Downloader::defaultHints() {
    std::lock_guard<std::mutex> lock(g_hintsMutex);
    return g_defaultHints;
}

// Copies the defaults as they are now; a later setDefaultHints() does not reach this object.
Downloader::Downloader() : Downloader(defaultHints()) {}

Downloader::Downloader(Hints hints)
    : m_hints(std::move(hints)), m_alive(std::make_shared<bool>(true)), m_worker(std::make_unique<CurlWorker>()) {}

// The flag goes down first, so lambdas still in the queue return without touching this object.
Downloader::~Downloader() {
    *m_alive = false;
    m_worker.reset();
}

// Returns the task even when it is refused; the error comes through the queue. m_activePaths has
// no lock here or in finish(), so call this on the thread that drains the queue.
std::shared_ptr<const DownloadTask> Downloader::createDownloadFileTask(const std::string& url,
                                                                       const std::string& storagePath,
                                                                       const std::string& identifier,
                                                                       int64_t maxBytes) {
    auto task = std::make_shared<const DownloadTask>(DownloadTask{identifier, url, storagePath});
    if (url.empty() || storagePath.empty()) {
        reportError(task, kErrorInvalidArguments, 0, "a download needs a URL and a storage path");
    } else if (!m_activePaths.insert(storagePath).second) {
        // Two writers of one ".tmp" would interleave their bytes.
        reportError(task, kErrorInvalidArguments, 0, "already downloading into " + storagePath);
    } else {
        m_worker->add(std::make_unique<DownloadTransfer>(this, m_alive, task, m_hints, maxBytes));
    }
    return task;
}

// Does not call finish(): a refused task never reserved its path, and releasing it would free one
// that another download is still using.
void Downloader::reportError(const std::shared_ptr<const DownloadTask>& task, int code, int internal,
                             std::string text) {
    MainThreadQueue::getInstance().post([this, alive = m_alive, task, code, internal, text = std::move(text)] {
        if (!*alive) return;
        if (auto callback = onTaskError) callback(*task, code, internal, text);
    });
}

void Downloader::finish(const std::string& storagePath) { m_activePaths.erase(storagePath); }

}  // namespace engine
