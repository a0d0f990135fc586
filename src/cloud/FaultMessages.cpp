/*
 * Reduces a finished request to one MedableError, and that error to a language key and its text.
 * errorOf looks at the fault code first and at the HTTP status only when the code has no mapping;
 * messageKey then needs the same fault again, since nested faults and reason texts choose between
 * messages. The response helpers work apart from this and return empty strings for input they
 * can't read.
 */
#include "cloud/FaultMessages.h"

#include "localisation/LanguageManager.h"

#include <engine/network/HttpResponse.h>

#include <rapidjson/document.h>

namespace Medable {

// Several codes may share an error, as the three credential faults do. ErrUnhandled is also the
// signal that makes errorOf go on to the status, so a new case here stops the status from being
// used for that code.
MedableError FaultMessages::errorOfFault(int faultCode) {
    switch (faultCode) {
        case MedableRequest::kInvalidCredentials:
        case MedableRequest::kNoCredentialsSupplied:
        case MedableRequest::kSessionExpired:
            return ErrInvalidCredentials;
        case MedableRequest::kNotLoggedIn: return ErrLoginRequired;
        case MedableRequest::kNewLocation: return ErrNewLocation;
        case MedableRequest::kUnverifiedLocation: return ErrUnverifiedLocation;
        case MedableRequest::kInvalidArgument: return ErrInvalidArgument;
        case MedableRequest::kAccountLocked: return ErrAccountLocked;
        case MedableRequest::kInvalidEmailFormat: return ErrInvalidEmail;
        case MedableRequest::kNotFound: return ErrNotFound;
        case MedableRequest::kValidationError: return ErrValidation;
        case MedableRequest::kExists: return ErrExists;
        case MedableRequest::kDuplicateKey: return ErrDuplicateKey;
        case MedableRequest::kInvalidString: return ErrInvalidString;
        case MedableRequest::kExpired: return ErrExpired;
        case MedableRequest::kAccessDenied: return ErrAccessDenied;
        case MedableRequest::kInvalidPhoneNumberFormat: return ErrInvalidPhoneNumber;
        default: return ErrUnhandled;
    }
}

MedableError FaultMessages::errorOfStatus(long code) {
    if (code == 408) return ErrTimeout;
    if (code == 0 || code == -1) return ErrNoConnection;
    return ErrUnhandled;
}

MedableError FaultMessages::errorOf(const MedableRequest& request) {
    const MedableError error = errorOfFault(request.getFault().code);
    // A mapped fault wins over the status: kExpired with status 408 gives ErrExpired, while an
    // unmapped code with 408 gives ErrTimeout.
    return error == ErrUnhandled ? errorOfStatus(request.getResponseCode()) : error;
}

std::string FaultMessages::messageKey(const MedableRequest::MedableFault& fault, MedableError error) {
    const bool sub = !fault.faults.empty();
    // Only the first nested fault is looked at. front() on an empty list is undefined, hence the
    // check; ErrNone then matches none of the nested cases below.
    const MedableError first = sub ? errorOfFault(fault.faults.front().code) : ErrNone;
    switch (error) {
        case ErrInvalidCredentials:
            // A nested lock is told apart from a top-level one: it gives the LOCKED key here,
            // while ErrAccountLocked as the error itself gives the DISABLED key.
            if (sub) return first == ErrAccountLocked ? "MEDABLE_ERR_ACCOUNT_LOCKED" : "MEDABLE_ERR_UNKOWN_ERROR";
            return "MEDABLE_ERR_INVALID_USERNAME_PASSWORD";
        case ErrLoginRequired: return "MEDABLE_ERR_LOGIN_REQUIRED";
        case ErrNewLocation: return "MEDABLE_ERR_NEEDS_LOCATION_VERIFY";
        case ErrAccountLocked: return "MEDABLE_ERR_ACCOUNT_DISABLED";
        case ErrUnhandled:
            // The reason is compared as exact text, so any other wording leads to the general
            // message.
            return fault.reason == "Unhandled account access error" ? "MEDABLE_ERR_UNHANDLED_ACCOUNT_ACCESS"
                                                                     : "MEDABLE_ERR_UNKOWN_ERROR";
        case ErrNotFound:
            return fault.reason == "Invalid location verification token." ? "MEDABLE_ERR_INVALID_VERIFY_TOKEN"
                                                                          : "MEDABLE_ERR_RESOURCE_NOT_FOUND";
        case ErrValidation:
            if (!sub) return "MEDABLE_ERR_VALIDATION";
            // Under a validation fault the nested error picks the message, so ErrInvalidArgument
            // means a weak password here, while as the outer error it drops to the default.
            switch (first) {
                case ErrExists:
                    return fault.faults.front().reason == "an unused email address" ? "MEDABLE_ERR_EMAIL_TAKEN"
                                                                                    : "MEDABLE_ERR_UNKOWN_ERROR";
                case ErrInvalidString: return "MEDABLE_ERR_INVALID_NOTE";
                case ErrInvalidPhoneNumber: return "MEDABLE_ERR_INVALID_PHONE_NUM";
                case ErrInvalidArgument: return "MEDABLE_ERR_PASSWORD_TOO_WEAK";
                default: return "MEDABLE_ERR_UNKOWN_ERROR";
            }
        case ErrExists:
        case ErrDuplicateKey: return "MEDABLE_ERR_EMAIL_TAKEN";
        case ErrTimeout: return "MEDABLE_ERR_REQUEST_TIMEOUT_RETRY_OFFLINE";
        case ErrNoConnection: return "MEDABLE_ERR_NO_INTERNET_CONNECTION";
        case ErrExpired: return "MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED";
        case ErrAccessDenied: return "MEDABLE_ERR_ACCESS_DENIED";
        default: return "MEDABLE_ERR_UNKOWN_ERROR";
    }
}

std::string FaultMessages::message(const MedableRequest::MedableFault& fault, MedableError error) {
    return LanguageManager::GetInstance()->getStringForKey(messageKey(fault, error));
}

std::string FaultMessages::responseText(const std::shared_ptr<engine::HttpResponse>& response) {
    if (!response) {
        return std::string();
    }
    const auto& body = response->getResponseData();
    return std::string(body.begin(), body.end());
}

// ---- Account details in answers ----

std::pair<std::string, std::string> FaultMessages::accountNames(const std::string& body) {
    rapidjson::Document document;
    std::pair<std::string, std::string> names;
    if (!MedableRequest::parseReply(body.data(), body.size(), &document) || !document.IsObject()) {
        return names;
    }
    auto name = document.FindMember("name");
    // The type is checked before the next FindMember, which rapidjson allows on objects only.
    if (name == document.MemberEnd() || !name->value.IsObject()) {
        return names;
    }
    auto first = name->value.FindMember("first");
    auto last = name->value.FindMember("last");
    // Each half is read on its own: {"first":"Ann"} gives "Ann" and an empty second. The texts are
    // copied out before the document that owns them goes.
    if (first != name->value.MemberEnd() && first->value.IsString()) names.first = first->value.GetString();
    if (last != name->value.MemberEnd() && last->value.IsString()) names.second = last->value.GetString();
    return names;
}

std::string FaultMessages::accountGender(const std::string& body) {
    rapidjson::Document document;
    if (!MedableRequest::parseReply(body.data(), body.size(), &document) || !document.IsObject()) {
        return std::string();
    }
    auto gender = document.FindMember("gender");
    // The end iterator must not be dereferenced, so that comparison comes first; a gender that is
    // null or a number counts as absent.
    return gender != document.MemberEnd() && gender->value.IsString() ? gender->value.GetString() : std::string();
}

}  // namespace Medable
