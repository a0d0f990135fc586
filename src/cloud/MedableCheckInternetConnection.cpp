/*
 * Points a GET at the API address the caller passes, unchanged, with no query or body of its own.
 */
#include "cloud/MedableCheckInternetConnection.h"


namespace Medable {

MedableCheckInternetConnection::MedableCheckInternetConnection(const std::string& key, const std::string& cookie,
                                                               const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::GET);
    setUrl(apiUrl);
}

}  // namespace Medable
