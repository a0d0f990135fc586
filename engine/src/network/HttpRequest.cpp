/*
 * Hands a response to the request's callback, if one is set.
 */
#include <engine/network/HttpRequest.h>

namespace engine {

void HttpRequest::onResponse(HttpClient* client, const std::shared_ptr<HttpResponse>& response) {
    if (m_callback) m_callback(client, response);
}

}  // namespace engine
