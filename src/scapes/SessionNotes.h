// SessionNotes: what the results of a session need from the stores and the account: the session
// itself, and its note in the cloud. The results scene reaches nothing else below it.
//
//   SessionData shown = SessionNotes::sessionFor(sessionId);     // "" for the newest
//   m_account = SessionNotes::listen(this);                      // answers until m_account goes
//   SessionNotes::post(shown.sessionIdMed, note);                // CallbackNotePosted, then fetch
#pragma once

#include "cloud/IMedableListener.h"
#include "core/SessionData.h"
#include "core/Subscription.h"

#include <string>

namespace SessionNotes {

// The stored session with this cloud id, or the newest one when the id is empty.
SessionData sessionFor(const std::string& sessionIdMed);

// Whether the player chose to go on without the cloud, and that choice.
bool isOffline();
void goOffline();

// The note's requests; their answers reach the listeners as CallbackNotePosted and
// CallbackNoteRetrieved.
void post(const std::string& sessionIdMed, const std::string& note);
void fetch(const std::string& sessionIdMed);
[[nodiscard]] Subscription listen(Medable::IMedableListener* listener);

}  // namespace SessionNotes
