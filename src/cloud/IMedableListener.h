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
        // `success` is false when the automatic sign-in succeeded and true when it failed, as the
        // older callers read it; `outcome` says what happened.
        CallbackAutoLoginResult = 11,
        CallbackLogout = 12,
        CallbackInternetCheck = 13,
    };

    // What happened, whatever `success` means for the callback.
    enum class Outcome {
        Succeeded,     // done as asked
        Failed,        // the cloud refused or could not be reached: `error` says which
        NotAvailable,  // nothing was sent: no remembered credentials for an automatic sign-in
        // A finished session could not be kept on this device, because the disk is full or the data
        // folder cannot be written. The account manager holds it in memory: uploading it again
        // retries. Reported with `success` false, also when the cloud has it.
        DiskFull,
        NotWritable,
    };

    struct MedableResponseObject {
        bool success = false;
        std::string message;  // a localised error text, or the note text of CallbackNoteRetrieved
        MedableError error = ErrNone;
        MedableCallbackType type = CallbackLogin;
        Outcome outcome = Outcome::Failed;

        bool succeeded() const { return outcome == Outcome::Succeeded; }
        // The session of CallbackSessionUploaded could not be stored on this device.
        bool notStored() const { return outcome == Outcome::DiskFull || outcome == Outcome::NotWritable; }
    };

    virtual ~IMedableListener() = default;
    virtual void onMedableResponse(const MedableResponseObject& response) = 0;
};

}  // namespace Medable
