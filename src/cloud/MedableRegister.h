// MedableRegister: the sign-up request, its body made from the entered UserInfo.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class UserInfo;

class MedableRegister : public MedableRequest {
public:
    MedableRegister(const std::string& key, const UserInfo& info);
};

}  // namespace Medable
