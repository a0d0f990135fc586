// An HTTP request for HttpClient: method, exact URL, raw headers, body, tag and the callback.
//
//   auto request = std::make_shared<engine::HttpRequest>();
//   request->setUrl("https://127.0.0.1:8443/api?paths[]=a");
//   request->setResponseCallback([](engine::HttpClient*, const std::shared_ptr<engine::HttpResponse>& r) { ... });
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class HttpClient;
class HttpResponse;

// Subclasses override onResponse to look at a response before (or instead of) the callback.
class HttpRequest : public std::enable_shared_from_this<HttpRequest> {
public:
    enum class Type { GET, POST, PUT, DELETE };
    using Callback = std::function<void(HttpClient*, const std::shared_ptr<HttpResponse>&)>;

    HttpRequest() = default;
    virtual ~HttpRequest() = default;

    void setRequestType(Type type) { m_type = type; }
    Type getRequestType() const { return m_type; }

    // Sent byte for byte: the caller has already encoded it.
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& getUrl() const { return m_url; }

    // Whole header lines such as "cookie:md.sid=1; ", sent in this order and spelling; a line
    // with nothing after its colon still goes out, with an empty value.
    void setHeaders(std::vector<std::string> headers) { m_headers = std::move(headers); }
    const std::vector<std::string>& getHeaders() const { return m_headers; }

    void setRequestData(const char* data, size_t size) { m_body.assign(data, data + size); }
    // Takes the body over without copying it.
    void setRequestData(std::vector<char>&& body) { m_body = std::move(body); }

    // The most reply body this request accepts; a longer reply fails as a transfer error (no
    // response, nothing of the body kept) instead of taking the memory it asks for.
    static constexpr size_t kDefaultMaxResponseBytes = 4u << 20;
    // For the replies that carry lists (sessions, catalogues): generous, still bounded.
    static constexpr size_t kListMaxResponseBytes = 64u << 20;
    void setMaxResponseBytes(size_t bytes) { m_maxResponseBytes = bytes; }
    size_t getMaxResponseBytes() const { return m_maxResponseBytes; }
    const std::vector<char>& getRequestData() const { return m_body; }

    void setTag(std::string tag) { m_tag = std::move(tag); }
    const std::string& getTag() const { return m_tag; }

    void setResponseCallback(Callback callback) { m_callback = std::move(callback); }
    const Callback& getResponseCallback() const { return m_callback; }

    // The one delivery of the response, on the main thread; the default runs the callback.
    virtual void onResponse(HttpClient* client, const std::shared_ptr<HttpResponse>& response);

private:
    Type m_type = Type::GET;
    std::string m_url;
    std::vector<std::string> m_headers;
    std::vector<char> m_body;
    std::string m_tag;
    Callback m_callback;
    size_t m_maxResponseBytes = kDefaultMaxResponseBytes;
};

}  // namespace engine
