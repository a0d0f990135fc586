/*
 * Constructs a response that holds the request it answers.
 */
#include <engine/network/HttpResponse.h>

#include <engine/network/HttpRequest.h>

namespace engine {

HttpResponse::HttpResponse(std::shared_ptr<HttpRequest> request) : m_request(std::move(request)) {}

}  // namespace engine
