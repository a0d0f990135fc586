/*
 * Sends the account requests and turns each answer into a listener callback. A request is built
 * from the channel's client key and API address, plus the host's cookie where the account matters,
 * and goes out through CloudChannel with a lambda that handles the answer. Request info is reset
 * before each channel send, and the lambda ends in a told outcome or hands over to the automatic
 * sign-in. The mailing list request bypasses the channel altogether.
 */
#include "cloud/ProfileRequests.h"

#include "cloud/MailchimpRequest.h"
#include "cloud/MedableCheckInternetConnection.h"
#include "cloud/MedableRegister.h"
#include "cloud/MedableResetPassword.h"
#include "cloud/MedableSessionNote.h"
#include "cloud/MedableSessionNoteGet.h"

#include <engine/network/HttpResponse.h>

namespace Medable {

using CB = IMedableListener;

// Carries no cookie, since there is no account to sign in to yet; the answer's headers bring the
// first ones.
void ProfileRequests::registerAccount(const UserInfo& userInfo) {
    m_channel.resetRequestInfo();
    m_channel.send(std::make_shared<MedableRegister>(m_channel.clientKey(), userInfo, m_channel.apiUrl()),
                   [this](MedableRegister& request, const CloudChannel::Response& response) {
                       // The early return keeps a failed sign-up from storing cookies or being
                       // told as a success as well.
                       if (!CloudChannel::succeeded(request)) return m_channel.fail(CB::CallbackRegister, request);
                       // Kept before the listener is told, so a sign-in started from the callback
                       // already finds them.
                       m_host.keepSignUpCookies(response->getResponseHeader());
                       m_channel.resetTimeouts();
                       m_channel.tell(CB::CallbackRegister, true, "", ErrNone);
                   });
}

void ProfileRequests::resetPassword(const std::string& email) {
    m_channel.resetRequestInfo();
    m_channel.send(std::make_shared<MedableResetPassword>(m_channel.clientKey(), email, m_channel.apiUrl()),
                   [this](MedableResetPassword& request, const CloudChannel::Response&) {
                       if (!CloudChannel::succeeded(request)) return m_channel.fail(CB::CallbackPasswordReset, request);
                       m_channel.resetTimeouts();
                       m_channel.tell(CB::CallbackPasswordReset, true, "", ErrNone);
                   });
}

// Both outcomes are told with an empty message and ErrNone, so the listener has to read the flag.
// A 200 with a foreign page gives true && false, hence false, just as a 503 does.
void ProfileRequests::checkInternetConnection() {
    m_channel.resetRequestInfo();
    m_channel.send(std::make_shared<MedableCheckInternetConnection>(m_channel.clientKey(), m_host.cookieForRequest(),
                                                                    m_channel.apiUrl()),
                   [this](MedableCheckInternetConnection& request, const CloudChannel::Response&) {
                       // A 200 that is not the service's answer (a hotel's sign-in page) is no connection.
                       const bool reached = request.getResponseCode() == 200 && request.replyUnderstood();
                       if (reached) m_channel.resetTimeouts();
                       m_channel.tell(CB::CallbackInternetCheck, reached, "", ErrNone);
                   });
}

// Goes straight to the HTTP client with no handler attached here, so the channel's request info
// stays untouched and no callback is told.
void ProfileRequests::subscribeToMailingList(const std::string& email) {
    engine::HttpClient::getInstance()->send(std::make_shared<MailchimpRequest>(email));
}

void ProfileRequests::addNoteToSession(const std::string& sessionId, const std::string& text) {
    m_channel.resetRequestInfo();
    m_channel.send(std::make_shared<MedableSessionNote>(m_channel.clientKey(), m_host.cookieForRequest(), sessionId,
                                                        text, m_channel.apiUrl()),
                   [this](MedableSessionNote& request, const CloudChannel::Response&) {
                       if (CloudChannel::succeeded(request)) {
                           m_host.automaticSignInDone();
                           m_channel.tell(CB::CallbackNotePosted, true, "", ErrNone);
                           return;
                       }
                       // Recorded before anything else because the tell below reads lastError().
                       // The shared fail() is not used, as the host must first get its chance to
                       // sign in again.
                       m_channel.noteFailure(request);
                       // Signed out: the automatic sign-in's outcome is told instead.
                       if (m_host.signInAgainIfSignedOut()) return;
                       m_channel.tell(CB::CallbackNotePosted, false, request.getErrorMessage(), m_channel.lastError());
                   });
}

// Unlike posting a note, a failure here is told at once, with no attempt to sign in again.
void ProfileRequests::getNoteFromSession(const std::string& sessionId) {
    m_channel.resetRequestInfo();
    m_channel.send(std::make_shared<MedableSessionNoteGet>(m_channel.clientKey(), m_host.cookieForRequest(), sessionId,
                                                           m_channel.apiUrl()),
                   [this](MedableSessionNoteGet& request, const CloudChannel::Response&) {
                       if (!CloudChannel::succeeded(request)) return m_channel.fail(CB::CallbackNoteRetrieved, request);
                       m_channel.resetTimeouts();
                       // The note travels in the message argument, which holds error text on other
                       // callbacks' failures; check the flag before showing it.
                       m_channel.tell(CB::CallbackNoteRetrieved, true, request.getNoteText(), ErrNone);
                   });
}

}  // namespace Medable
