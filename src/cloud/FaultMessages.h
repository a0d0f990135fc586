// FaultMessages: how a cloud answer ended, as the app's own error, and the message the player is
// shown for it; and the few account details a sign-in answer carries.
//
//   MedableError error = FaultMessages::errorOf(request);   // the fault's, else the status's
//   request.setErrorMessage(FaultMessages::message(request.getFault(), error));
#pragma once

#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"

#include <memory>
#include <string>
#include <utility>

namespace engine {
class HttpResponse;
}

namespace Medable {

class FaultMessages {
public:
    // The error a fault code maps to; ErrUnhandled for every code without its own.
    static MedableError errorOfFault(int faultCode);
    // 408 gives ErrTimeout and no response ErrNoConnection; any other status ErrUnhandled.
    static MedableError errorOfStatus(long responseCode);
    // The fault's error, else the status's when the fault has none of its own.
    static MedableError errorOf(const MedableRequest& request);
    // Whether the error is a transport failure, which the account manager counts as a time-out.
    static bool isTimeout(MedableError error) { return error == ErrTimeout || error == ErrNoConnection; }
    // The language key of the message for a fault and its error, and its text in the user's language.
    static std::string messageKey(const MedableRequest::MedableFault& fault, MedableError error);
    static std::string message(const MedableRequest::MedableFault& fault, MedableError error);

    // The body of a response as text (empty when none).
    static std::string responseText(const std::shared_ptr<engine::HttpResponse>& response);
    // The account's first and last name ("name": {"first", "last"}) and gender of a sign-in answer;
    // empty when absent.
    static std::pair<std::string, std::string> accountNames(const std::string& body);
    static std::string accountGender(const std::string& body);
};

}  // namespace Medable
