/*
 * Keeps each waiting session as a database row with an upload flag plus an events file, both found
 * by the session's start time. Storing fills the two, fetching the next one joins them again, and
 * marking it uploaded clears the flag and deletes the file. Around a table rebuild, takeAll() has
 * to come before restore(). The upload counters live in memory only and are not derived from the
 * database.
 */
#include "cloud/UploadQueue.h"

#include "cloud/MedableUtils.h"
#include "storage/DBaseManager.h"

#include <algorithm>
#include <set>

namespace Medable {

bool UploadQueue::store(const KivSession& session) {
    auto* db = DBaseManager::getInstance();
    // The duplicate check comes before the insert, and the events file is written only once the
    // row is in, so a refused session writes no file.
    if (db->checkEntryAlreadyInDB(session.startTime) || !db->addNewMedSession(session, true)) {
        return false;
    }
    MedableUtils::writeEventsDataToFile(session);
    return true;
}

bool UploadQueue::isQueued(std::int64_t startTime) const {
    return DBaseManager::getInstance()->checkEntryAlreadyInDB(startTime);
}

std::optional<SessionData> UploadQueue::next() const {
    std::optional<SessionData> next = DBaseManager::getInstance()->getNextSessionForUpload();
    if (next) MedableUtils::readEventDataFromFile(*next);
    return next;
}

void UploadQueue::markUploaded(const std::string& id, std::int64_t startTime) {
    auto* db = DBaseManager::getInstance();
    // The flag is cleared only after the id is recorded: if the process stops in between, the
    // session still counts as waiting.
    db->addSessionIDMed(id, startTime);
    db->markSessionForUpload(startTime, 0);
    MedableUtils::deleteFile(std::to_string(startTime));
}

void UploadQueue::began(bool fromQueue) {
    ++m_inFlight;
    if (fromQueue) m_uploading = true;
}

void UploadQueue::ended(bool fromQueue, bool success) {
    --m_inFlight;
    // After a failed queued upload the count drops but m_uploading stays true, so canSend() keeps
    // returning false. A direct upload changes only the count.
    if (fromQueue && success) m_uploading = false;
}

std::vector<SessionData> UploadQueue::takeAll() {
    auto* db = DBaseManager::getInstance();
    std::vector<SessionData> queued;
    std::set<int> seen;
    while (auto next = db->getNextSessionForUpload()) {
        // Clearing the flag is what moves the query on to another row; a start time that comes
        // back would otherwise loop forever.
        if (!seen.insert(next->startTime).second) break;  // the flag could not be cleared
        queued.push_back(*next);
        db->markSessionForUpload(next->startTime, 0);
    }
    return queued;
}

void UploadQueue::restore(const std::vector<SessionData>& queued, const std::vector<KivSession>& downloaded,
                          const std::string& appName) {
    auto* db = DBaseManager::getInstance();
    for (const SessionData& data : queued) {
        bool inCloud = std::any_of(downloaded.begin(), downloaded.end(), [&](const KivSession& k) {
            return k.appName == appName && k.startTime == data.startTime;
        });
        if (inCloud) {
            MedableUtils::deleteFile(std::to_string(data.startTime));
            continue;
        }
        // The events file was left in place by takeAll(), so only the row has to be made again,
        // flagged as waiting.
        KivSession session;
        MedableUtils::createKivSessionFromData(data, session);
        db->addNewMedSession(session, true);
    }
}

void UploadQueue::storeDownloaded(const std::vector<KivSession>& downloaded, const std::string& appName) {
    auto* db = DBaseManager::getInstance();
    for (const auto& session : downloaded) {
        if (session.appName != appName) continue;
        if (isQueued(session.startTime)) {
            markUploaded(session.id, session.startTime);
            continue;
        }
        db->addNewMedSession(session);
    }
}

}  // namespace Medable
