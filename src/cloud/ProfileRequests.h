// ProfileRequests: the account requests that change no session: sign-up, password reset, the
// connectivity check, the mailing list, and the notes of a session.
//
//   ProfileRequests profile(channel, host);
//   profile.addNoteToSession(id, "Felt calm");   // ends in CallbackNotePosted
#pragma once

#include "cloud/CloudChannel.h"

#include <string>

namespace Medable {

class UserInfo;

class ProfileRequests {
public:
    // What these requests need of the signed-in account.
    class Host {
    public:
        virtual ~Host() = default;
        virtual std::string cookieForRequest() = 0;
        // A sign-up's cookies are kept until the first sign-in opens the database.
        virtual void keepSignUpCookies(const std::string& rawHeaders) = 0;
        virtual bool signInAgainIfSignedOut() = 0;
        // A note posted ends a pending automatic sign-in.
        virtual void automaticSignInDone() = 0;
    };

    ProfileRequests(CloudChannel& channel, Host& host) : m_channel(channel), m_host(host) {}

    void registerAccount(const UserInfo& userInfo);
    void resetPassword(const std::string& email);
    void checkInternetConnection();
    void subscribeToMailingList(const std::string& email);
    void addNoteToSession(const std::string& sessionId, const std::string& text);
    void getNoteFromSession(const std::string& sessionId);

private:
    CloudChannel& m_channel;
    Host& m_host;
};

}  // namespace Medable
