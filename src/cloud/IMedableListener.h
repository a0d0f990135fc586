// IMedableListener: told of the end of every account operation, once per operation.
#pragma once

#include "cloud/MedableError.h"

#include <string>

namespace Medable {

class IMedableListener {
public:
    enum MedableCallbackType {
        CallbackLogin = 0,
        CallbackRegister = 2,
        CallbackAutoLoginUnavailable = 3,
        CallbackLocationVerifyRequired = 4,
        CallbackUnverifiedLocation = 5,
        CallbackSessionsRetrieved = 6,
        CallbackSessionUploaded = 7,
        CallbackNoteRetrieved = 8,
        CallbackPasswordReset = 9,
        CallbackNotePosted = 10,
        // `success` is false when the automatic sign-in succeeded and true when it failed.
        CallbackAutoLoginResult = 11,
        CallbackLogout = 12,
        CallbackInternetCheck = 13,
    };

    struct MedableResponseObject {
        bool success = false;
        std::string message;  // a localised error text, or the note text of CallbackNoteRetrieved
        MedableError error = ErrNone;
        MedableCallbackType type = CallbackLogin;
    };

    virtual ~IMedableListener() = default;
    virtual void onMedableResponse(const MedableResponseObject& response) = 0;
};

}  // namespace Medable
