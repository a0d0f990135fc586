// MedableRegister: the sign-up request, its body made from the entered UserInfo.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class UserInfo;

class MedableRegister : public MedableRequest {
public:
    MedableRegister(const std::string& key, const UserInfo& info, const std::string& apiUrl);

protected:
    // The answer is the account with its id.
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasId(document); }
};

}  // namespace Medable
