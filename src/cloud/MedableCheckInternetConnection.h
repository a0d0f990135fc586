// MedableCheckInternetConnection: a GET of the API root that tells whether the service can be reached.
#pragma once

#include "cloud/MedableRequest.h"

#include <string>

namespace Medable {

class MedableCheckInternetConnection : public MedableRequest {
public:
    MedableCheckInternetConnection(const std::string& key, const std::string& cookie, const std::string& apiUrl);
};

}  // namespace Medable
