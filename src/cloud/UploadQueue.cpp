/*
 * Moves sessions between the upload code and the database singleton, which holds the rows; the
 * object itself keeps the in-flight count and the flag of a queued upload. A session enters
 * through store, is read by next without being taken off, and leaves through markUploaded. Each
 * began needs one ended with the same fromQueue value, or canSend gives the wrong answer. Around a
 * table rebuild, takeAll comes first and its result goes to restore.
 */
#include "cloud/UploadQueue.h"

#include "cloud/SessionJson.h"
#include "cloud/TimeTexts.h"

#include <algorithm>
#include <set>

namespace Medable {

StoreOutcome UploadQueue::store(const KivSession& session) {
    return DBaseManager::getInstance()->storeSession(session, true);
}

bool UploadQueue::isQueued(std::int64_t startTime) const {
    return DBaseManager::getInstance()->checkEntryAlreadyInDB(startTime);
}

std::optional<KivSession> UploadQueue::next() const {
    auto* db = DBaseManager::getInstance();
    std::optional<SessionData> row = db->getNextSessionForUpload();
    if (!row) return std::nullopt;
    KivSession session = SessionJson::fromSessionData(*row, "");
    session.events = db->queuedEvents(row->startTime);
    return session;
}

void UploadQueue::markUploaded(const std::string& id, std::int64_t startTime) {
    DBaseManager::getInstance()->markUploaded(id, startTime);
}

void UploadQueue::began(bool fromQueue) {
    ++m_inFlight;
    if (fromQueue) m_uploading = true;
}

void UploadQueue::ended(bool fromQueue, bool success) {
    --m_inFlight;
    // After a failed queued upload the flag stays set, so canSend remains false even with the
    // count back at zero.
    if (fromQueue && success) m_uploading = false;
}

std::vector<KivSession> UploadQueue::takeAll() {
    auto* db = DBaseManager::getInstance();
    std::vector<KivSession> queued;
    std::set<std::int64_t> seen;
    while (auto next = this->next()) {
        // The loop advances because the flag is cleared below; a start time that comes back would
        // otherwise repeat forever.
        if (!seen.insert(next->startTime).second) break;  // the flag could not be cleared
        queued.push_back(*next);
        db->markSessionForUpload(next->startTime, 0);
    }
    return queued;
}

void UploadQueue::restore(const std::vector<KivSession>& queued, const std::vector<KivSession>& downloaded,
                          const std::string& appName) {
    auto* db = DBaseManager::getInstance();
    // Taken by value, because appName is overwritten before the session is stored.
    for (KivSession session : queued) {
        auto inCloud = std::find_if(downloaded.begin(), downloaded.end(), [&](const KivSession& k) {
            return k.appName == appName && k.startTime == session.startTime;
        });
        if (inCloud != downloaded.end()) continue;
        session.appName = appName;
        db->storeSession(session, true);
    }
}

void UploadQueue::storeDownloaded(const std::vector<KivSession>& downloaded, const std::string& appName) {
    auto* db = DBaseManager::getInstance();
    for (const auto& session : downloaded) {
        if (session.appName != appName) continue;
        // Matched by start time alone: the existing row gets the cloud's id instead of a second
        // store.
        if (isQueued(session.startTime)) {
            markUploaded(session.id, session.startTime);
            continue;
        }
        db->storeSession(session, false);
    }
}

}  // namespace Medable
