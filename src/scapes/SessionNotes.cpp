/*
 * Forwards session lookups to the DBaseManager singleton and everything about the cloud to the
 * MedableManager singleton, and keeps no state of its own.
 */
#include "scapes/SessionNotes.h"

#include "cloud/MedableManager.h"
#include "storage/DBaseManager.h"

using Medable::MedableManager;

namespace SessionNotes {

SessionData sessionFor(const std::string& sessionIdMed) {
    auto* db = Medable::DBaseManager::getInstance();
    return sessionIdMed.empty() ? db->getNewestSession() : db->getSessionData(sessionIdMed);
}

bool isOffline() { return MedableManager::GetInstance()->getIsOffline(); }
void goOffline() { MedableManager::GetInstance()->setOffline(true); }

void post(const std::string& sessionIdMed, const std::string& note) {
    MedableManager::GetInstance()->addNoteToSession(sessionIdMed, note);
}

// Returns nothing itself: the note comes through CallbackNoteRetrieved, so a caller that needs it
// has to hold a Subscription from listen first.
void fetch(const std::string& sessionIdMed) { MedableManager::GetInstance()->getNoteFromSession(sessionIdMed); }

Subscription listen(Medable::IMedableListener* listener) { return MedableManager::GetInstance()->subscribe(listener); }

}  // namespace SessionNotes
