// MailchimpRequest: subscribes an e-mail address to the mailing list; its answer is not read.
//
//   MailchimpRequest::setService("https://lists.example/mailinglist", "u-id", "list-id");
//   engine::HttpClient::getInstance()->send(std::make_shared<MailchimpRequest>("ann@example.com"));
#pragma once

#include <engine/network/HttpRequest.h>

#include <string>

namespace Medable {

class MailchimpRequest : public engine::HttpRequest {
public:
    explicit MailchimpRequest(const std::string& email);

    // The service's address and the two list identifiers ("u" and "id"), from the configuration.
    static void setService(const std::string& endpoint, const std::string& listU, const std::string& listId);

private:
    static std::string ms_endpoint;
    static std::string ms_listU;
    static std::string ms_listId;
};

}  // namespace Medable
