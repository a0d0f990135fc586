// MedableLocationVerify: the sign-in that proves a new location with the mailed verification code.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableLocationVerify : public MedableRequest {
public:
    MedableLocationVerify(const std::string& key, const std::string& code, const std::string& email, const std::string& password,
                          const std::string& cookie, const std::string& locationName);
};

}  // namespace Medable
