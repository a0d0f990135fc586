// MedableRequest: one request to the cloud service, with its ordered headers, compact JSON body and
// the fault read from its response. The request classes of each operation derive from it.
//
//   auto request = std::make_shared<MedableLogin>(key, email, password, cookie);
//   request->setMedableResponseCallback([](engine::HttpClient*, auto response, MedableRequest* r) { ... });
//   engine::HttpClient::getInstance()->send(request);
#pragma once

#include <engine/network/HttpRequest.h>
#include <engine/network/HttpResponse.h>

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class HttpResponse;
}

namespace Medable {

class MedableRequest : public engine::HttpRequest {
public:
    enum MedableFaultCodes {
        kFaultNone, kAccountNotActivated, kAccountNotVerified, kProviderRegistrationDisabled,
        kSelfRegistrationDisabled, kInvalidRequestSignature, kStaleRequestSignature, kAccountLocked,
        kInvalidCredentials, kNoCredentialsSupplied, kIllegalExpansion, kInvalidArgument, kInvalidObject,
        kAccessDenied, kNotDeletable, kNotFound, kNotPullable, kNotWritable, kTimeout, kExists,
        kDuplicateKey, kStaleDocument, kExpired, kRequestTooLarge, kThrottled, kError, kNotImplemented,
        kUnsupportedOperation, kTooBusy, kMediaNotReady, kMismatchedMediaContentType, kMissingMediaSource,
        kMediaTypeNotAllowed, kNewLocation, kCouldNotReadCookies, kFingerprintMismatch, kInvalidFingerprint,
        kLocationAlreadyVerified, kLocationAccessRevoked, kLocationClientMismatch, kUnverifiedLocation,
        kAccountActivationRequired, kRegistrationInvitationRequired, kCSRFTokenMismatch, kLoggedInElsewhere,
        kNotLoggedIn, kSessionExpired, kSessionOrgMismatch, kUnsafeGoodsDetected, kSessionRequired,
        kCastError, kCreatableOnly, kEnumValue, kInvalidString, kInvalidDateOfBirth, kInvalidDomainFormat,
        kInvalidEmailFormat, kInvalidFormat, kInvalidIPv4AddrOrCidr, kInvalidJSON, kInvalidJSONSchema,
        kInvalidNPI, kInvalidPhoneNumberFormat, kMaxAllowed, kMaxItems, kMinItems, kMinRequired, kRequired,
        kScriptCompilationError, kValidationError,
    };
    static constexpr int kFaultCodeCount = 70;
    static const std::pair<MedableFaultCodes, const char*> ms_faultCodes[kFaultCodeCount];

    struct MedableFault {
        MedableFaultCodes code = kFaultNone;
        std::string codeName;
        std::string message;
        std::string reason;
        std::vector<MedableFault> faults;
    };

    using MedableResponseCallback =
        std::function<void(engine::HttpClient*, const std::shared_ptr<engine::HttpResponse>&, MedableRequest*)>;

    // The three headers every request carries, in this order.
    MedableRequest(const std::string& clientKey, const std::string& cookie);

    void setMedableResponseCallback(MedableResponseCallback callback) { m_medableCallback = std::move(callback); }
    // Writes the document as compact JSON and makes it the body.
    void setPostData(const rapidjson::Document& document);
    // A JSON string of the whole text, by its length: a NUL inside (possible in a typed
    // password) must not end it.
    static rapidjson::Value jsonText(const std::string& value, rapidjson::Document::AllocatorType& allocator) {
        return rapidjson::Value(value.data(), static_cast<rapidjson::SizeType>(value.size()), allocator);
    }
    const std::string& getPostData() const { return m_postData; }

    static std::string createHeaderString(const std::string& name, const std::string& value);
    // Letters and digits stay; with `strict` false "-", "." and "_" stay too and a space becomes
    // "+"; every other byte becomes "%" and two lower-case hex digits.
    static std::string UrlEncode(const std::string& text, bool strict);
    // Reads a fault document into the request's fault; any other body leaves it empty.
    void parseFault(const std::string& text);
    // Parses a reply body without recursion, so no nesting, however deep, can exhaust the stack;
    // false when it is not JSON.
    static bool parseReply(const char* data, size_t size, rapidjson::Document* document);
    static std::pair<MedableFaultCodes, std::string> getFaultCodeAndString(const std::string& codeText);

    const MedableFault& getFault() const { return m_fault; }
    void setErrorMessage(std::string message) { m_errorMessage = std::move(message); }
    const std::string& getErrorMessage() const { return m_errorMessage; }
    // The HTTP status of the response, or engine::HttpResponse::kNoResponse before/without one.
    long getResponseCode() const { return m_responseCode; }
    // The fault and the status, as if this response had arrived (tests and replays).
    void setResponseCode(long code) { m_responseCode = code; }
    // Why no response came (None when one did).
    engine::HttpResponse::Failure getTransportFailure() const { return m_transportFailure; }
    void setTransportFailure(engine::HttpResponse::Failure failure) { m_transportFailure = failure; }

    // Whether a 200's body was the document this request expects (an account with its id, a list
    // with its data, ...). A 200 with anything else, an HTML page or JSON cut off, is a failure.
    bool replyUnderstood() const { return m_replyUnderstood; }

    void onResponse(engine::HttpClient* client, const std::shared_ptr<engine::HttpResponse>& response) override;

protected:
    // The shape of the document a 200 must carry; by default any JSON object that is no fault.
    virtual bool isExpectedDocument(const rapidjson::Document& document) const;
    // For the requests whose answer is one document with its "_id".
    static bool hasId(const rapidjson::Document& document);
    // For the requests whose answer is a list: an object with its "data" array.
    static bool hasDataArray(const rapidjson::Document& document);
    // Makes already written compact JSON the body.
    void setPostText(std::string text);
    // A hook for the request classes that read more than the fault from the body; `document` is
    // the parsed body, null when it was not JSON.
    virtual void readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) {}

private:
    void readFault(const rapidjson::Document& document);

    std::string m_postData;
    MedableResponseCallback m_medableCallback;
    MedableFault m_fault;
    std::string m_errorMessage;
    long m_responseCode = -1;
    engine::HttpResponse::Failure m_transportFailure = engine::HttpResponse::Failure::None;
    bool m_replyUnderstood = false;
};

}  // namespace Medable
