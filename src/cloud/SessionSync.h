// SessionSync: the account's sessions between this device and the cloud: a finished session is
// stored as waiting for upload before its request goes out, the queue sends what waits, and the
// paged download brings the account's sessions recorded elsewhere. A session that cannot be
// stored (a full disk, a data folder that cannot be written) is held in memory until it is stored,
// and is never reported as kept.
//
//   SessionSync sync(channel, host);
//   sync.upload(sessionData);          // ends in CallbackSessionUploaded
//   sync.uploadOfflineSessions();      // the queue, one at a time
//   sync.checkAndUpdateSessions(false);
#pragma once

#include "cloud/CloudChannel.h"
#include "cloud/UploadQueue.h"
#include "core/SessionData.h"
#include "storage/DBaseManager.h"
#include "storage/KivSession.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Medable {

class MedableKivSessions;

class SessionSync {
public:
    // What sync needs of the signed-in account.
    class Host {
    public:
        virtual ~Host() = default;
        // The cookie text to send, read first when it is not known yet.
        virtual std::string cookieForRequest() = 0;
        virtual const std::string& recordingAppName() const = 0;
        // Starts an automatic sign-in when the last answer said the account is signed out; true
        // when it did, and the listeners then hear its outcome instead.
        virtual bool signInAgainIfSignedOut() = 0;
        // A sign-out waits for the queue.
        virtual bool logoutWaiting() const = 0;
        // The queue is empty or resting: a waiting sign-out may go.
        virtual void queueSettled() = 0;
    };

    SessionSync(CloudChannel& channel, Host& host) : m_channel(channel), m_host(host) {}

    void upload(const SessionData& data);
    // The record made at the end of play; the app's name and the cloud's start-time text are
    // added here.
    void upload(const KivSession& played);
    void uploadOfflineSessions();
    bool isUploading() const { return m_queue.uploading(); }
    int uploadsInFlight() const { return m_queue.inFlight(); }
    bool hasQueued() const { return !m_queue.uploading() && m_queue.next().has_value(); }
    // Sessions held in memory because they could not be stored.
    size_t heldCount() const { return m_held.size(); }

    void checkAndUpdateSessions(bool clear);
    // One full download at a time: asking again while one runs does nothing more, and the one
    // under way reports.
    void retrieveAllSessions();
    void updateSessions();
    bool isDownloading() const { return m_fetchingAll || m_fetchingUpdated; }

private:
    // A finished session not stored yet; `cloudId` is set once the cloud has it.
    struct Held {
        KivSession session;
        std::string cloudId;
        StoreOutcome why = StoreOutcome::NotWritable;
    };

    void send(const KivSession& session, bool fromQueue);
    // Asks the cloud whether it holds a session of this start time before sending it again: an
    // earlier answer may have been lost after the cloud stored it.
    void lookUpThenSend(const KivSession& session, bool fromQueue);
    void onUploaded(const KivSession& session, bool fromQueue, const std::string& id);
    void tellNotStored(StoreOutcome why, const std::string& message);
    // Tries to store every held session again: queued, or with its cloud id when uploaded.
    void storeHeld();
    Held* heldAt(std::int64_t startTime);
    void hold(const KivSession& session, StoreOutcome why);

    void sendSessionsPage(bool all);
    void onSessionsPage(MedableKivSessions& page, bool all);
    void repopulateDatabase();

    CloudChannel& m_channel;
    Host& m_host;
    UploadQueue m_queue;
    std::vector<Held> m_held;

    bool m_fetchingAll = false;
    bool m_fetchingUpdated = false;
    int m_skip = 0;
    int m_pagesFetched = 0;
    std::vector<KivSession> m_downloaded;
    // The ids of the sessions downloaded so far (app and start time when one has none).
    std::set<std::string> m_downloadedKeys;
    std::string m_updatedAfter;
};

}  // namespace Medable
