#include "cloud/CloudChannel.h"
#include <engine/network/HttpResponse.h>

#include "localisation/LanguageManager.h"

#include "cloud/CustomLogoutHandler.h"
#include "cloud/FaultMessages.h"

#include <algorithm>

namespace Medable {

bool CloudChannel::succeeded(const MedableRequest& request) {
    // A 200 that carries a fault (other than a new location, which sign-in reads itself) or that
    // is not the service's document is a failure too.
    return request.getResponseCode() == 200 && request.getFault().code == MedableRequest::kFaultNone &&
           request.replyUnderstood();
}

void CloudChannel::noteFailure(MedableRequest& request) {
    m_lastError = FaultMessages::errorOf(request);
    const bool untrusted = request.getResponseCode() == -1 &&
                           request.getTransportFailure() == engine::HttpResponse::Failure::Certificate;
    // A cloud whose certificate is not trusted answers no better later: no time-out to count.
    if (!untrusted && FaultMessages::errorOfFault(request.getFault().code) == ErrUnhandled &&
        FaultMessages::isTimeout(m_lastError)) {
        ++m_timeouts;
    }
    request.setErrorMessage(FaultMessages::message(request.getFault(), m_lastError));
    // Reached, but not trusted: "no internet connection" would send the player to the wrong fix.
    if (untrusted && m_lastError == ErrNoConnection) {
        request.setErrorMessage(LanguageManager::GetInstance()->getStringForKey("MEDABLE_ERR_CLOUD_CERTIFICATE"));
    }
}

void CloudChannel::fail(IMedableListener::MedableCallbackType type, MedableRequest& request) {
    noteFailure(request);
    tell(type, false, request.getErrorMessage(), m_lastError, Outcome::Failed);
}

void CloudChannel::tell(IMedableListener::MedableCallbackType type, bool success, const std::string& message,
                        MedableError error, Outcome outcome) {
    IMedableListener::MedableResponseObject response{success, message, error, type, outcome};
    // A listener may remove itself or another one while it is told: each is asked only while it
    // is still registered.
    std::vector<IMedableListener*> snapshot = m_listeners;
    for (IMedableListener* listener : snapshot) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end()) {
            listener->onMedableResponse(response);
        }
    }
}

void CloudChannel::addListener(IMedableListener* listener) {
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
    if (m_logoutHandler) m_logoutHandler->updateListeners(m_listeners);
}

void CloudChannel::removeListener(IMedableListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    if (m_logoutHandler) m_logoutHandler->updateListeners(m_listeners);
}

void CloudChannel::setCustomLogoutHandler(CustomLogoutHandler* handler) {
    m_logoutHandler = handler;
    if (handler) handler->updateListeners(m_listeners);
}

}  // namespace Medable
