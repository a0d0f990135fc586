/*
 * Builds a JSON request to the cloud and interprets the reply. A body is serialised into a member
 * whose bytes are then handed to the HTTP layer. A reply enters through onResponse, is parsed
 * once, is searched for a fault, and is then offered to the virtual hooks that derived requests
 * override. The status, transport failure, fault and understood flag end up as members, so the
 * callback, which runs after the hooks, can read them from the request.
 */
#include "cloud/MedableRequest.h"
#include <engine/base/JsonText.h>

#include <engine/network/HttpResponse.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Medable {

// Pairs each enumerator with the exact text the service sends as "code". The lookup scans by text,
// so order does not matter, but the number of rows must equal kFaultCodeCount: with fewer, the
// remaining rows would hold null names, which the string comparison cannot take.
const std::pair<MedableRequest::MedableFaultCodes, const char*> MedableRequest::ms_faultCodes[kFaultCodeCount] = {
    {kFaultNone, "kFaultNone"},
    {kAccountNotActivated, "kAccountNotActivated"},
    {kAccountNotVerified, "kAccountNotVerified"},
    {kProviderRegistrationDisabled, "kProviderRegistrationDisabled"},
    {kSelfRegistrationDisabled, "kSelfRegistrationDisabled"},
    {kInvalidRequestSignature, "kInvalidRequestSignature"},
    {kStaleRequestSignature, "kStaleRequestSignature"},
    {kAccountLocked, "kAccountLocked"},
    {kInvalidCredentials, "kInvalidCredentials"},
    {kNoCredentialsSupplied, "kNoCredentialsSupplied"},
    {kIllegalExpansion, "kIllegalExpansion"},
    {kInvalidArgument, "kInvalidArgument"},
    {kInvalidObject, "kInvalidObject"},
    {kAccessDenied, "kAccessDenied"},
    {kNotDeletable, "kNotDeletable"},
    {kNotFound, "kNotFound"},
    {kNotPullable, "kNotPullable"},
    {kNotWritable, "kNotWritable"},
    {kTimeout, "kTimeout"},
    {kExists, "kExists"},
    {kDuplicateKey, "kDuplicateKey"},
    {kStaleDocument, "kStaleDocument"},
    {kExpired, "kExpired"},
    {kRequestTooLarge, "kRequestTooLarge"},
    {kThrottled, "kThrottled"},
    {kError, "kError"},
    {kNotImplemented, "kNotImplemented"},
    {kUnsupportedOperation, "kUnsupportedOperation"},
    {kTooBusy, "kTooBusy"},
    {kMediaNotReady, "kMediaNotReady"},
    {kMismatchedMediaContentType, "kMismatchedMediaContentType"},
    {kMissingMediaSource, "kMissingMediaSource"},
    {kMediaTypeNotAllowed, "kMediaTypeNotAllowed"},
    {kNewLocation, "kNewLocation"},
    {kCouldNotReadCookies, "kCouldNotReadCookies"},
    {kFingerprintMismatch, "kFingerprintMismatch"},
    {kInvalidFingerprint, "kInvalidFingerprint"},
    {kLocationAlreadyVerified, "kLocationAlreadyVerified"},
    {kLocationAccessRevoked, "kLocationAccessRevoked"},
    {kLocationClientMismatch, "kLocationClientMismatch"},
    {kUnverifiedLocation, "kUnverifiedLocation"},
    {kAccountActivationRequired, "kAccountActivationRequired"},
    {kRegistrationInvitationRequired, "kRegistrationInvitationRequired"},
    {kCSRFTokenMismatch, "kCSRFTokenMismatch"},
    {kLoggedInElsewhere, "kLoggedInElsewhere"},
    {kNotLoggedIn, "kNotLoggedIn"},
    {kSessionExpired, "kSessionExpired"},
    {kSessionOrgMismatch, "kSessionOrgMismatch"},
    {kUnsafeGoodsDetected, "kUnsafeGoodsDetected"},
    {kSessionRequired, "kSessionRequired"},
    {kCastError, "kCastError"},
    {kCreatableOnly, "kCreatableOnly"},
    {kEnumValue, "kEnumValue"},
    {kInvalidString, "kInvalidString"},
    {kInvalidDateOfBirth, "kInvalidDateOfBirth"},
    {kInvalidDomainFormat, "kInvalidDomainFormat"},
    {kInvalidEmailFormat, "kInvalidEmailFormat"},
    {kInvalidFormat, "kInvalidFormat"},
    {kInvalidIPv4AddrOrCidr, "kInvalidIPv4AddrOrCidr"},
    {kInvalidJSON, "kInvalidJSON"},
    {kInvalidJSONSchema, "kInvalidJSONSchema"},
    {kInvalidNPI, "kInvalidNPI"},
    {kInvalidPhoneNumberFormat, "kInvalidPhoneNumberFormat"},
    {kMaxAllowed, "kMaxAllowed"},
    {kMaxItems, "kMaxItems"},
    {kMinItems, "kMinItems"},
    {kMinRequired, "kMinRequired"},
    {kRequired, "kRequired"},
    {kScriptCompilationError, "kScriptCompilationError"},
    {kValidationError, "kValidationError"},
};

namespace {

// The value must already be known to be a JSON object, since FindMember requires one. A missing
// member and one that is not a string both give an empty text. The stored length is used, so a NUL
// inside the text does not cut it short.
std::string stringMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) {
        return std::string();
    }
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// "code", "message" and "reason" of one fault object.
MedableRequest::MedableFault readOneFault(const rapidjson::Value& object) {
    MedableRequest::MedableFault fault;
    // An unknown code gives kFaultNone with an empty name, yet the message and reason below are
    // still kept.
    auto [code, name] = MedableRequest::getFaultCodeAndString(stringMember(object, "code"));
    fault.code = code;
    fault.codeName = name;
    fault.message = stringMember(object, "message");
    fault.reason = stringMember(object, "reason");
    return fault;
}

}  // namespace

// The cookie header is present even when the cookie is empty, as it is for registration.
MedableRequest::MedableRequest(const std::string& clientKey, const std::string& cookie) {
    setHeaders({createHeaderString("Medable-Client-Key", clientKey),
                createHeaderString("Content-Type", "application/json; charset=utf-8"),
                createHeaderString("cookie", cookie)});
}

void MedableRequest::setPostData(const rapidjson::Document& document) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    setPostText(std::string(buffer.GetString(), buffer.GetSize()));
}

// The member is filled first, because the pointer and length passed on are taken from it.
// Assigning m_postData anywhere else would leave the request data out of step with it.
void MedableRequest::setPostText(std::string text) {
    m_postData = std::move(text);
    setRequestData(m_postData.data(), m_postData.size());
}

std::string MedableRequest::createHeaderString(const std::string& name, const std::string& value) {
    return name + ":" + value;
}

// For "a b-c" the result is "a+b-c" when not strict and "a%20b%2dc" when strict. Strict output
// holds only letters, digits and "%", which is why it suits a path segment.
std::string MedableRequest::UrlEncode(const std::string& text, bool strict) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // The worst case, where each byte grows to three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || (!strict && (c == '-' || c == '.' || c == '_'))) {
            out.push_back(static_cast<char>(c));
        } else if (!strict && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The byte is unsigned, so both halves lie in 0 to 15 and index the digit table; a
            // signed char above 127 would give a negative index.
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The comparison is exact and case-sensitive. No match returns kFaultNone with an empty name,
// whereas a real "kFaultNone" text returns the name as well.
std::pair<MedableRequest::MedableFaultCodes, std::string> MedableRequest::getFaultCodeAndString(
    const std::string& codeText) {
    for (const auto& [code, name] : ms_faultCodes) {
        if (codeText == name) {
            return {code, name};
        }
    }
    return {kFaultNone, std::string()};
}

bool MedableRequest::parseReply(const char* data, size_t size, rapidjson::Document* document) {
    return parseJsonText(data, size, document);
}

namespace {

// The object test must come first, since stringMember may only be given an object.
bool isFaultDocument(const rapidjson::Document& document) {
    return document.IsObject() && stringMember(document, "object") == "fault";
}

}  // namespace

void MedableRequest::parseFault(const std::string& text) {
    if (text.empty()) {
        return;
    }
    rapidjson::Document document;
    if (parseReply(text.data(), text.size(), &document)) {
        readFault(document);
    }
}

// A fault document replaces the whole of m_fault, nested list included, so nested entries from an
// earlier fault do not linger. Only one level is read: "faults" inside a nested fault are not
// followed, and elements that are not objects are skipped.
void MedableRequest::readFault(const rapidjson::Document& document) {
    if (!isFaultDocument(document)) {
        return;
    }
    m_fault = readOneFault(document);
    auto faults = document.FindMember("faults");
    if (faults != document.MemberEnd() && faults->value.IsArray()) {
        for (const auto& element : faults->value.GetArray()) {
            if (element.IsObject()) {
                m_fault.faults.push_back(readOneFault(element));
            }
        }
    }
}

bool MedableRequest::isExpectedDocument(const rapidjson::Document& document) const {
    return document.IsObject() && !isFaultDocument(document);
}

// An empty "_id" counts as none, so a true result means the member exists and is a non-empty
// string.
bool MedableRequest::hasId(const rapidjson::Document& document) {
    return document.IsObject() && !isFaultDocument(document) && !stringMember(document, "_id").empty();
}

bool MedableRequest::hasDataArray(const rapidjson::Document& document) {
    if (!document.IsObject() || isFaultDocument(document)) return false;
    auto data = document.FindMember("data");
    return data != document.MemberEnd() && data->value.IsArray();
}

// Without a response object the status becomes kNoResponse and the failure Other, and neither the
// fault nor the hook is touched, but the callback and the base class still run.
void MedableRequest::onResponse(engine::HttpClient* client, const std::shared_ptr<engine::HttpResponse>& response) {
    m_responseCode = response ? response->getResponseCode() : engine::HttpResponse::kNoResponse;
    m_transportFailure = response ? response->getFailure() : engine::HttpResponse::Failure::Other;
    m_replyUnderstood = false;
    if (response) {
        const auto& body = response->getResponseData();
        rapidjson::Document document;
        // An empty body is not parsed and counts as no JSON.
        const bool parsed = !body.empty() && parseReply(body.data(), body.size(), &document);
        if (parsed) {
            readFault(document);
            // Both conditions are needed: a 201 with the right shape, or a 200 with the wrong one,
            // leaves the flag false.
            m_replyUnderstood = m_responseCode == 200 && isExpectedDocument(document);
        }
        // Runs for error statuses and unparsed bodies too, so an override must check the status
        // and the null pointer itself. The document dies at the end of this block; whatever is
        // needed later has to be copied out of it.
        readResponse(*response, parsed ? &document : nullptr);
    }
    // Called only after the hook, so the callback already sees what a derived class read, such as
    // the id of an uploaded session.
    if (m_medableCallback) {
        m_medableCallback(client, response, this);
    }
    HttpRequest::onResponse(client, response);
}

}  // namespace Medable
