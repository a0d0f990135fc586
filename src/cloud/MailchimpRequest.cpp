/*
 * Builds a GET for the mailing list's subscribe address with both list identifiers and the e-mail
 * in the query; the constructor copies what setService stored class-wide into the URL, so
 * setService has to run before the first request is made.
 */
#include "cloud/MailchimpRequest.h"

#include "cloud/MedableRequest.h"

namespace Medable {

std::string MailchimpRequest::ms_endpoint;
std::string MailchimpRequest::ms_listU;
std::string MailchimpRequest::ms_listId;

void MailchimpRequest::setService(const std::string& endpoint, const std::string& listU, const std::string& listId) {
    ms_endpoint = endpoint;
    while (!ms_endpoint.empty() && ms_endpoint.back() == '/') {
        ms_endpoint.pop_back();
    }
    ms_listU = listU;
    ms_listId = listId;
}

MailchimpRequest::MailchimpRequest(const std::string& email) {
    setRequestType(Type::GET);
    setUrl(ms_endpoint + "/subscribe/post-json?u=" + MedableRequest::UrlEncode(ms_listU, true) +
           "&id=" + MedableRequest::UrlEncode(ms_listId, true) + "&EMAIL=" + MedableRequest::UrlEncode(email, true));
    setHeaders({MedableRequest::createHeaderString("Content-Type", "application/json; charset=utf-8"),
                MedableRequest::createHeaderString("dataType", "jsonp"),
                MedableRequest::createHeaderString("cache", "false"),
                MedableRequest::createHeaderString("jsonp", "c")});
}

}  // namespace Medable
