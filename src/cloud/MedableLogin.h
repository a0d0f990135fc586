// MedableLogin: the sign-in request, POST "/accounts/login" with the e-mail and the password.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableLogin : public MedableRequest {
public:
    MedableLogin(const std::string& key, const std::string& email, const std::string& password,
                 const std::string& cookie, const std::string& apiUrl);

protected:
    // The answer is the account with its id.
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasId(document); }
};

}  // namespace Medable
