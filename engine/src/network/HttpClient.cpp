#include <engine/network/HttpClient.h>

#include <engine/base/MainThreadQueue.h>
#include <engine/network/HttpRequest.h>
#include <engine/network/HttpResponse.h>

#include <strings.h>

#include <cstdio>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "network/CurlWorker.h"

namespace engine {

namespace {

std::unique_ptr<HttpClient>& instanceSlot() {
    // libcurl, and the TLS library under it, register their clean-up to run at exit when they are
    // first set up. Setting them up before the slot exists makes the slot go first at exit: the
    // worker thread is joined, and frees its TLS state, while the TLS library is still there.
    static std::unique_ptr<HttpClient> instance = [] {
        CurlWorker::initCurl();
        return std::unique_ptr<HttpClient>();
    }();
    return instance;
}

bool hasHeader(const std::vector<std::string>& headers, const char* name) {
    size_t length = std::char_traits<char>::length(name);
    for (const auto& line : headers) {
        if (line.size() > length && strncasecmp(line.c_str(), name, length) == 0 &&
            (line[length] == ':' || line[length] == ';'))
            return true;
    }
    return false;
}

// libcurl drops "name:" when nothing follows the colon; "name;" is its spelling of an empty value.
std::string curlHeaderLine(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) return line;
    for (size_t i = colon + 1; i < line.size(); ++i) {
        if (!std::isspace(static_cast<unsigned char>(line[i]))) return line;
    }
    return line.substr(0, colon) + ";";
}

bool isHttpUrl(const std::string& url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// Where the body and header callbacks write: the response's buffers and the body's bound.
struct ReplySink {
    std::vector<char>* body = nullptr;
    std::string* headers = nullptr;
    size_t maxBody = 0;
    bool tooLarge = false;
};

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const size_t bytes = size * count;
    if (bytes > sink->maxBody - std::min(sink->maxBody, sink->body->size())) {
        sink->tooLarge = true;
        return 0;  // libcurl ends the transfer with a write error
    }
    sink->body->insert(sink->body->end(), data, data + bytes);
    return bytes;
}

size_t appendHeader(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<ReplySink*>(user);
    const size_t bytes = size * count;
    sink->headers->append(data, bytes);
    // A declared length within the bound is reserved at once, so the body is copied in once
    // rather than moved each time it grows.
    constexpr char kLength[] = "content-length:";
    if (bytes > sizeof kLength - 1 && strncasecmp(data, kLength, sizeof kLength - 1) == 0) {
        const std::string value(data + sizeof kLength - 1, bytes - (sizeof kLength - 1));
        char* end = nullptr;
        const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
        if (end != value.c_str() && length <= sink->maxBody) sink->body->reserve(static_cast<size_t>(length));
    }
    return bytes;
}

// One request in flight: the easy handle and everything it points into.
class HttpTransfer : public CurlTransfer {
public:
    HttpTransfer(HttpClient* client, std::shared_ptr<bool> alive, std::shared_ptr<HttpRequest> request,
                 int connectTimeout, int totalTimeout, int stallTimeout, const std::string& caFile)
        : m_client(client), m_alive(std::move(alive)), m_request(std::move(request)),
          m_response(std::make_shared<HttpResponse>(m_request)), m_easy(curl_easy_init()) {
        m_errorText[0] = '\0';
        const auto& headers = m_request->getHeaders();
        for (const auto& line : headers) m_headers = curl_slist_append(m_headers, curlHeaderLine(line).c_str());
        // Only what the caller wrote goes out: no automatic expectation or body type.
        if (!hasHeader(headers, "Expect")) m_headers = curl_slist_append(m_headers, "Expect:");
        const auto type = m_request->getRequestType();
        // A GET never carries a body: libcurl would turn it into a POST.
        const bool hasBody = type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT ||
                             (type == HttpRequest::Type::DELETE && !m_request->getRequestData().empty());
        if (hasBody && !hasHeader(headers, "Content-Type"))
            m_headers = curl_slist_append(m_headers, "Content-Type:");

        m_sink.body = &m_response->responseData();
        m_sink.headers = &m_response->responseHeader();
        m_sink.maxBody = m_request->getMaxResponseBytes();
        m_schemeRefused = !isHttpUrl(m_request->getUrl());

        curl_easy_setopt(m_easy, CURLOPT_URL, m_request->getUrl().c_str());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_sink.maxBody));
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTimeout));
        curl_easy_setopt(m_easy, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
        curl_easy_setopt(m_easy, CURLOPT_TIMEOUT, static_cast<long>(totalTimeout));
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) curl_easy_setopt(m_easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, appendBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, &m_sink);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, appendHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, &m_sink);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorText);

        const auto& body = m_request->getRequestData();
        switch (type) {
        case HttpRequest::Type::GET: curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L); break;
        case HttpRequest::Type::POST: curl_easy_setopt(m_easy, CURLOPT_POST, 1L); break;
        case HttpRequest::Type::PUT: curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, "PUT"); break;
        case HttpRequest::Type::DELETE: curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
        }
        if (hasBody) {
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, body.data());
        }
    }

    ~HttpTransfer() override {
        curl_easy_cleanup(m_easy);
        curl_slist_free_all(m_headers);
    }

    CURL* handle() override { return m_easy; }

    // A URL of another scheme never reaches libcurl.
    bool start() override {
        if (!m_schemeRefused) return true;
        finished(CURLE_UNSUPPORTED_PROTOCOL);
        return false;
    }

    void finished(CURLcode result) override {
        if (m_schemeRefused) {
            std::snprintf(m_errorText, sizeof m_errorText, "only http and https URLs are sent");
        } else if (m_sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            std::snprintf(m_errorText, sizeof m_errorText, "reply body larger than %zu bytes", m_sink.maxBody);
            result = CURLE_FILESIZE_EXCEEDED;
        }
        if (result == CURLE_OK) {
            long code = 0;
            curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &code);
            m_response->setResponseCode(code);
            m_response->setSucceed(code >= 200 && code < 300);
        } else {
            // A transfer cut short is no response at all: a partial status, header or body would
            // read as an answer the server never finished giving.
            m_response->setResponseCode(HttpResponse::kNoResponse);
            m_response->setSucceed(false);
            std::vector<char>().swap(m_response->responseData());
            m_response->responseHeader().clear();
            m_response->setErrorBuffer(m_errorText[0] ? m_errorText : curl_easy_strerror(result));
            m_response->setFailure(HttpResponse::failureOf(result));
        }
        // Two hops through the queue, which is drained once a frame: even a loopback answer that
        // is back before the sending frame's drain arrives on a later frame, after the timers
        // that register its listeners.
        MainThreadQueue::getInstance().post([client = m_client, alive = m_alive, response = m_response] {
            if (!*alive) return;
            MainThreadQueue::getInstance().post([client, alive, response] {
                if (!*alive) return;
                response->getHttpRequest()->onResponse(client, response);
            });
        });
    }

private:
    HttpClient* m_client;
    std::shared_ptr<bool> m_alive;
    std::shared_ptr<HttpRequest> m_request;
    std::shared_ptr<HttpResponse> m_response;
    CURL* m_easy;
    curl_slist* m_headers = nullptr;
    ReplySink m_sink;
    bool m_schemeRefused = false;
    char m_errorText[CURL_ERROR_SIZE];
};

}  // namespace

HttpClient* HttpClient::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot.reset(new HttpClient());
    return slot.get();
}

void HttpClient::destroyInstance() { instanceSlot().reset(); }

HttpClient::HttpClient() : m_alive(std::make_shared<bool>(true)), m_worker(std::make_unique<CurlWorker>()) {}

HttpClient::~HttpClient() {
    *m_alive = false;
    m_worker.reset();
}

void HttpClient::send(std::shared_ptr<HttpRequest> request) {
    if (!request) return;
    m_worker->add(std::make_unique<HttpTransfer>(this, m_alive, std::move(request), m_connectTimeout,
                                                 m_totalTimeout, m_stallTimeout, m_caFile));
}

}  // namespace engine
