// UploadQueue: the sessions waiting for upload. Each is stored in the encrypted database, flagged
// and with its events, before its request goes out, and leaves the queue only when the cloud has
// it. It also knows which uploads are under way, so nothing is sent twice.
//
//   UploadQueue queue;
//   StoreOutcome stored = queue.store(session);   // before the request
//   queue.began(false); ... queue.ended(false, ok);
//   queue.markUploaded(id, startTime);            // the cloud answered with its id
#pragma once

#include "core/SessionData.h"
#include "storage/DBaseManager.h"
#include "storage/KivSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Medable {

class UploadQueue {
public:
    // Stores a fresh session as waiting for upload, with its events; AlreadyStored when a row of its
    // start time is there (queued or not).
    StoreOutcome store(const KivSession& session);
    bool isQueued(std::int64_t startTime) const;
    // The next waiting session with its events; none when empty.
    std::optional<KivSession> next() const;
    // The cloud has it: its id is recorded, it leaves the queue and its events go.
    void markUploaded(const std::string& id, std::int64_t startTime);

    // Uploads under way. A queued upload sets `uploading` until it succeeds: one that failed
    // leaves the queue resting until the next start.
    void began(bool fromQueue);
    void ended(bool fromQueue, bool success);
    bool uploading() const { return m_uploading; }
    int inFlight() const { return m_inFlight; }
    // Whether the queue may be sent now: no queued upload out and no upload under way.
    bool canSend() const { return !m_uploading && m_inFlight == 0; }

    // The waiting sessions with their events, taken off while the table is rebuilt, and put back
    // afterwards; the ones `downloaded` holds (this app's, same start time) are the cloud's already.
    std::vector<KivSession> takeAll();
    void restore(const std::vector<KivSession>& queued, const std::vector<KivSession>& downloaded,
                 const std::string& appName);
    // Stores the downloaded sessions of this app that have no row yet; one that is waiting was
    // received already and leaves the queue.
    void storeDownloaded(const std::vector<KivSession>& downloaded, const std::string& appName);

private:
    bool m_uploading = false;
    int m_inFlight = 0;
};

}  // namespace Medable
