// CloudChannel: what every account request shares: the service's address and client key, the
// account listeners and how they are told, the last error and the count of time-outs. Each part of
// the account manager (the signed-in account, session sync, profile and notes) sends through it,
// and a failed request ends in one place, fail().
//
//   channel.send(request, [&](MedableLogin& r, const CloudChannel::Response&) {
//       if (!CloudChannel::succeeded(r)) return channel.fail(IMedableListener::CallbackLogin, r);
//       channel.tell(IMedableListener::CallbackLogin, true, "", ErrNone);
//   });
#pragma once

#include "cloud/IMedableListener.h"
#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"

#include <engine/network/HttpClient.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class HttpResponse;
}

namespace Medable {

class CustomLogoutHandler;

class CloudChannel {
public:
    using Response = std::shared_ptr<engine::HttpResponse>;
    using Outcome = IMedableListener::Outcome;

    CloudChannel() : m_alive(std::make_shared<bool>(true)) {}

    void setEndpoint(const std::string& apiUrl, const std::string& clientKey) {
        m_apiUrl = apiUrl;
        m_clientKey = clientKey;
    }
    const std::string& apiUrl() const { return m_apiUrl; }
    const std::string& clientKey() const { return m_clientKey; }

    // Sends the request; the handler runs on the main thread with the answer, unless the channel
    // is gone by then.
    template <typename Request, typename Handler>
    void send(const std::shared_ptr<Request>& request, Handler handler) {
        std::weak_ptr<bool> token = m_alive;
        request->setMedableResponseCallback(
            [token, handler](engine::HttpClient*, const Response& response, MedableRequest* r) {
                if (token.expired()) return;
                handler(static_cast<Request&>(*r), response);
            });
        engine::HttpClient::getInstance()->send(request);
    }

    // A 200 without a fault, carrying the document its request expects.
    static bool succeeded(const MedableRequest& request);

    // Failure bookkeeping: the error of the answer (its fault's, else its status's), a transport
    // failure counted as a time-out, and the message chosen for it on the request.
    void noteFailure(MedableRequest& request);
    // The epilogue of every failed request: its failure noted and the listeners told (type, false,
    // message, error) with the outcome Failed.
    void fail(IMedableListener::MedableCallbackType type, MedableRequest& request);

    // Tells every listener, in order, once; a listener removed meanwhile is not told.
    void tell(IMedableListener::MedableCallbackType type, bool success, const std::string& message,
              MedableError error, Outcome outcome);
    // The same, with the outcome that `success` means for the callback (Succeeded or Failed).
    void tell(IMedableListener::MedableCallbackType type, bool success, const std::string& message,
              MedableError error) {
        tell(type, success, message, error, success ? Outcome::Succeeded : Outcome::Failed);
    }

    void addListener(IMedableListener* listener);
    void removeListener(IMedableListener* listener);
    const std::vector<IMedableListener*>& listeners() const { return m_listeners; }
    void setCustomLogoutHandler(CustomLogoutHandler* handler);
    CustomLogoutHandler* customLogoutHandler() const { return m_logoutHandler; }

    // Whether the channel still exists, for work posted to run later.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }

    MedableError lastError() const { return m_lastError; }
    void setLastError(MedableError error) { m_lastError = error; }
    int timeouts() const { return m_timeouts; }
    void addToTimeouts() { ++m_timeouts; }
    void resetTimeouts() { m_timeouts = 0; }
    // Both resets, before a request.
    void resetRequestInfo() {
        m_timeouts = 0;
        m_lastError = ErrNone;
    }

private:
    std::string m_apiUrl;
    std::string m_clientKey;
    std::vector<IMedableListener*> m_listeners;
    CustomLogoutHandler* m_logoutHandler = nullptr;
    MedableError m_lastError = ErrNone;
    int m_timeouts = 0;
    // Dropped with the channel, so that an answer arriving afterwards finds nobody.
    std::shared_ptr<bool> m_alive;
};

}  // namespace Medable
