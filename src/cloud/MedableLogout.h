// MedableLogout: signs the account out of the service.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableLogout : public MedableRequest {
public:
    MedableLogout(const std::string& key, const std::string& cookie, const std::string& apiUrl);
};

}  // namespace Medable
