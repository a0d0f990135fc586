// MedableLocationVerify: the sign-in that proves a new location with the mailed verification code.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableLocationVerify : public MedableRequest {
public:
    MedableLocationVerify(const std::string& key, const std::string& code, const std::string& email,
                          const std::string& password, const std::string& cookie, const std::string& locationName,
                          const std::string& apiUrl);

protected:
    // The answer is the account with its id.
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasId(document); }
};

}  // namespace Medable
