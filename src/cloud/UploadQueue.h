// UploadQueue: the sessions waiting for upload. Each is stored on the device, flagged and with its
// events file, before its request goes out, and leaves the queue only when the cloud has it. It
// also knows which uploads are under way, so nothing is sent twice.
//
//   UploadQueue queue;
//   queue.store(session);                    // before the request
//   queue.began(false); ... queue.ended(false);
//   queue.markUploaded(id, startTime);       // the cloud answered with its id
#pragma once

#include "core/SessionData.h"
#include "storage/KivSession.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Medable {

class UploadQueue {
public:
    // Stores a fresh session as waiting for upload, with its events file; false when it is queued
    // already or cannot be stored.
    bool store(const KivSession& session);
    bool isQueued(std::int64_t startTime) const;
    // The next waiting session with its data points from its events file; none when empty.
    std::optional<SessionData> next() const;
    // The cloud has it: its id is recorded, it leaves the queue and its events file goes.
    void markUploaded(const std::string& id, std::int64_t startTime);

    // Uploads under way. A queued upload sets `uploading` until it succeeds: one that failed
    // leaves the queue resting until the next start.
    void began(bool fromQueue);
    void ended(bool fromQueue, bool success);
    bool uploading() const { return m_uploading; }
    int inFlight() const { return m_inFlight; }
    // Whether the queue may be sent now: no queued upload out and no upload under way.
    bool canSend() const { return !m_uploading && m_inFlight == 0; }

    // The waiting sessions, taken off while the table is rebuilt, and put back afterwards; the
    // ones `downloaded` already holds (this app's, same start time) are dropped with their files.
    std::vector<SessionData> takeAll();
    void restore(const std::vector<SessionData>& queued, const std::vector<KivSession>& downloaded,
                 const std::string& appName);
    // Stores downloaded sessions of this app; one that is also waiting was received already and
    // leaves the queue.
    void storeDownloaded(const std::vector<KivSession>& downloaded, const std::string& appName);

private:
    bool m_uploading = false;
    int m_inFlight = 0;
};

}  // namespace Medable
