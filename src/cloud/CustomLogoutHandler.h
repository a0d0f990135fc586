// CustomLogoutHandler: takes over the result of a sign-out from the account listeners while enabled.
#pragma once

#include "cloud/IMedableListener.h"
#include "cloud/MedableError.h"

#include <string>
#include <vector>

namespace Medable {

class CustomLogoutHandler {
public:
    virtual ~CustomLogoutHandler() = default;
    virtual void onLogoutResponse(bool success, const std::string& message, MedableError error) = 0;
    // The account listeners as they are now, after every change.
    virtual void updateListeners(const std::vector<IMedableListener*>& listeners) = 0;

    bool enabled = false;
};

}  // namespace Medable
