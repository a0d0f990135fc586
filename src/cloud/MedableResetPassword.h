// MedableResetPassword: asks the service to mail a password-reset link to an address.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableResetPassword : public MedableRequest {
public:
    MedableResetPassword(const std::string& key, const std::string& email, const std::string& apiUrl);
};

}  // namespace Medable
