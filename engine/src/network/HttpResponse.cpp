/*
 * Ties a response to its request and sorts libcurl's result codes into the few kinds of failure a
 * caller needs to tell apart.
 */
#include <engine/network/HttpResponse.h>

#include <engine/network/HttpRequest.h>

#include <curl/curl.h>

namespace engine {

HttpResponse::HttpResponse(std::shared_ptr<HttpRequest> request) : m_request(std::move(request)) {}

HttpResponse::Failure HttpResponse::failureOf(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK: return Failure::None;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return Failure::Connect;
    // libcurl gives this code for a slow connect as well, so that counts as Timeout, not Connect.
    case CURLE_OPERATION_TIMEDOUT: return Failure::Timeout;
    // The peer's certificate (untrusted, expired, for another host), our trust file, or the
    // handshake itself.
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE: return Failure::Certificate;
    // A reply over its size bound, CURLE_FILESIZE_EXCEEDED, lands here.
    default: return Failure::Other;
    }
}

}  // namespace engine
