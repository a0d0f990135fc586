// What came back for an HttpRequest: status, body, the raw header text and any transport error.
//
//   if (response->isSucceed()) parse(response->getResponseData());
//   else if (response->getResponseCode() == -1) showOffline(response->getErrorBuffer());
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class HttpRequest;

// A response keeps its request alive until the request's callback has run.
class HttpResponse {
public:
    // The status of a transfer that did not end with a whole HTTP response.
    static constexpr long kNoResponse = -1;

    // Why a transfer had no response, in classes a program can tell its user about.
    enum class Failure {
        None,         // a response came
        Connect,      // no host of that name, or nothing answers there (no network)
        Timeout,      // it took too long
        Certificate,  // the TLS handshake failed: the certificate is not trusted, or not for this host
        Other,        // anything else (refused scheme, reply too large, cut short)
    };
    // The class of libcurl's result code `curlCode`.
    static Failure failureOf(int curlCode);

    explicit HttpResponse(std::shared_ptr<HttpRequest> request);

    const std::shared_ptr<HttpRequest>& getHttpRequest() const { return m_request; }

    // True only for a completed transfer whose status is 2xx.
    bool isSucceed() const { return m_succeed; }
    // The HTTP status, or kNoResponse when the transfer failed (nothing else is then reported).
    long getResponseCode() const { return m_code; }
    const std::vector<char>& getResponseData() const { return m_body; }
    // Every header line as received, status line and each Set-Cookie included, "\r\n" ended.
    const std::string& getResponseHeader() const { return m_headers; }
    const std::string& getErrorBuffer() const { return m_error; }
    Failure getFailure() const { return m_failure; }

    void setSucceed(bool succeed) { m_succeed = succeed; }
    void setResponseCode(long code) { m_code = code; }
    std::vector<char>& responseData() { return m_body; }
    std::string& responseHeader() { return m_headers; }
    void setErrorBuffer(std::string error) { m_error = std::move(error); }
    void setFailure(Failure failure) { m_failure = failure; }

private:
    std::shared_ptr<HttpRequest> m_request;
    bool m_succeed = false;
    long m_code = kNoResponse;
    std::vector<char> m_body;
    std::string m_headers;
    std::string m_error;
    Failure m_failure = Failure::None;
};

}  // namespace engine
