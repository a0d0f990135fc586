/*
 * Posts to the logout path of "me"; the URL itself names no account.
 */
#include "cloud/MedableLogout.h"


namespace Medable {

MedableLogout::MedableLogout(const std::string& key, const std::string& cookie, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/accounts/me/logout");
}

}  // namespace Medable
