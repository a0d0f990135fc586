#include "cloud/SessionSync.h"
#include "storage/SessionRecord.h"

#include "cloud/MedableKivSessions.h"
#include "cloud/MedableSessionUpload.h"
#include "cloud/SessionJson.h"
#include "cloud/TimeTexts.h"
#include "localisation/LanguageManager.h"

#include <engine/base/MainThreadQueue.h>

#include <algorithm>
#include <memory>

namespace Medable {

namespace {

constexpr int kPageSize = 20;
// A service that keeps answering "hasMore" cannot make the download run for ever.
constexpr int kMaxPages = 500;

using Outcome = IMedableListener::Outcome;

Outcome outcomeOf(StoreOutcome why) {
    return why == StoreOutcome::DiskFull ? Outcome::DiskFull : Outcome::NotWritable;
}

std::string notStoredMessage(StoreOutcome why) {
    return LanguageManager::GetInstance()->getStringForKey(why == StoreOutcome::DiskFull
                                                               ? "MEDABLE_ERR_SESSION_NOT_STORED_DISK_FULL"
                                                               : "MEDABLE_ERR_SESSION_NOT_STORED_NOT_WRITABLE");
}

bool kept(StoreOutcome outcome) {
    return outcome == StoreOutcome::Stored || outcome == StoreOutcome::AlreadyStored;
}

}  // namespace

// ---- Uploads ----

SessionSync::Held* SessionSync::heldAt(std::int64_t startTime) {
    auto it = std::find_if(m_held.begin(), m_held.end(),
                           [&](const Held& held) { return held.session.startTime == startTime; });
    return it == m_held.end() ? nullptr : &*it;
}

void SessionSync::hold(const KivSession& session, StoreOutcome why) {
    if (Held* held = heldAt(session.startTime)) {
        held->session = session;
        held->why = why;
        return;
    }
    m_held.push_back({session, std::string(), why});
}

void SessionSync::tellNotStored(StoreOutcome why, const std::string& message) {
    m_channel.tell(IMedableListener::CallbackSessionUploaded, false, message, m_channel.lastError(), outcomeOf(why));
}

void SessionSync::upload(const SessionData& data) {
    upload(sessionRecordOf(data));
}

void SessionSync::upload(const KivSession& played) {
    m_channel.resetRequestInfo();
    KivSession session = SessionJson::withCloudFields(played, m_host.recordingAppName());
    auto* db = DBaseManager::getInstance();
    if (Held* held = heldAt(session.startTime)) {
        if (!held->cloudId.empty()) {
            // The cloud has it already: storing it is all that is left, and nothing is sent.
            KivSession withId = held->session;
            withId.id = held->cloudId;
            const StoreOutcome stored = db->storeSession(withId, false);
            if (stored == StoreOutcome::AlreadyStored && m_queue.isQueued(withId.startTime)) {
                m_queue.markUploaded(withId.id, withId.startTime);
            }
            const bool done = kept(stored);
            if (done) m_held.erase(m_held.begin() + (held - m_held.data()));
            else held->why = stored;
            // Told as an answer is, after this call has returned.
            std::weak_ptr<bool> alive = m_channel.aliveToken();
            engine::MainThreadQueue::getInstance().post([this, alive, done, stored] {
                if (alive.expired()) return;
                if (done) m_channel.tell(IMedableListener::CallbackSessionUploaded, true, "", ErrNone);
                else tellNotStored(stored, notStoredMessage(stored));
            });
            return;
        }
        session = held->session;
    }
    // Stored and queued before the request goes out: quitting while it is under way loses nothing.
    const StoreOutcome stored = m_queue.store(session);
    switch (stored) {
        case StoreOutcome::Stored:
            if (heldAt(session.startTime)) m_held.erase(m_held.begin() + (heldAt(session.startTime) - m_held.data()));
            send(session, false);
            return;
        case StoreOutcome::AlreadyStored:
            if (heldAt(session.startTime)) m_held.erase(m_held.begin() + (heldAt(session.startTime) - m_held.data()));
            // Sent before: it goes again only when the cloud does not have it.
            lookUpThenSend(session, false);
            return;
        case StoreOutcome::NothingToStore:
            send(session, false);
            return;
        case StoreOutcome::DiskFull:
        case StoreOutcome::NotWritable:
            // Held in memory while it goes to the cloud; never reported as kept.
            hold(session, stored);
            send(session, false);
            return;
    }
}

void SessionSync::send(const KivSession& session, bool fromQueue) {
    auto request = std::make_shared<MedableSessionUpload>(m_channel.clientKey(), m_host.cookieForRequest(),
                                                          m_channel.apiUrl());
    request->setSessionData(session);
    m_queue.began(fromQueue);
    m_channel.send(request, [this, fromQueue, session](MedableSessionUpload& r, const CloudChannel::Response&) {
        const KivSession& uploaded = r.getSession();
        const bool ok = CloudChannel::succeeded(r) && !uploaded.id.empty();
        m_queue.ended(fromQueue, ok);
        if (ok) {
            m_channel.resetTimeouts();
            m_channel.setLastError(ErrNone);
            onUploaded(session, fromQueue, uploaded.id);
            return;
        }
        m_channel.noteFailure(r);
        // A session held in memory is tried once more: the disk may have room by now.
        if (Held* held = heldAt(session.startTime)) {
            const StoreOutcome stored = m_queue.store(held->session);
            if (kept(stored)) m_held.erase(m_held.begin() + (held - m_held.data()));
            else held->why = stored;
        }
        // A queued upload that fails leaves the queue resting until the next start.
        if (m_host.logoutWaiting() && m_queue.inFlight() == 0) m_host.queueSettled();
        if (m_host.signInAgainIfSignedOut()) return;
        if (Held* held = heldAt(session.startTime)) {
            tellNotStored(held->why, notStoredMessage(held->why));
            return;
        }
        m_channel.tell(IMedableListener::CallbackSessionUploaded, false, r.getErrorMessage(), m_channel.lastError());
    });
}

void SessionSync::lookUpThenSend(const KivSession& session, bool fromQueue) {
    // The first session of this app at or after the start time: the cloud's routes list by start
    // time, so a session it already holds is found without a route of its own.
    auto request = std::make_shared<MedableKivSessions>(m_channel.clientKey(), m_host.cookieForRequest(),
                                                        m_channel.apiUrl());
    request->setForUpdatedSessions(m_host.recordingAppName(), TimeTexts::utcText(session.startTime - 1), 1, 0);
    m_queue.began(fromQueue);
    m_channel.send(request, [this, fromQueue, session](MedableKivSessions& r, const CloudChannel::Response&) {
        if (!CloudChannel::succeeded(r)) {
            m_queue.ended(fromQueue, false);
            m_channel.noteFailure(r);
            if (m_host.logoutWaiting() && m_queue.inFlight() == 0) m_host.queueSettled();
            if (m_host.signInAgainIfSignedOut()) return;
            m_channel.tell(IMedableListener::CallbackSessionUploaded, false, r.getErrorMessage(),
                           m_channel.lastError());
            return;
        }
        for (const KivSession& there : r.getSessions()) {
            if (there.startTime == session.startTime && !there.id.empty()) {
                m_queue.ended(fromQueue, true);
                m_channel.resetTimeouts();
                onUploaded(session, fromQueue, there.id);
                return;
            }
        }
        m_queue.ended(fromQueue, false);
        send(session, fromQueue);
    });
}

void SessionSync::onUploaded(const KivSession& session, bool fromQueue, const std::string& id) {
    auto* db = DBaseManager::getInstance();
    if (m_queue.isQueued(session.startTime)) {
        m_queue.markUploaded(id, session.startTime);
    } else if (Held* held = heldAt(session.startTime)) {
        // The cloud has it; the device still has to keep it, with its id.
        KivSession withId = held->session;
        withId.id = id;
        const StoreOutcome stored = db->storeSession(withId, false);
        if (kept(stored)) m_held.erase(m_held.begin() + (held - m_held.data()));
        else {
            held->cloudId = id;
            held->why = stored;
        }
    }
    if (fromQueue || m_host.logoutWaiting()) {
        uploadOfflineSessions();
    }
    if (Held* held = heldAt(session.startTime)) {
        tellNotStored(held->why, notStoredMessage(held->why));
        return;
    }
    m_channel.tell(IMedableListener::CallbackSessionUploaded, true, "", ErrNone);
}

void SessionSync::storeHeld() {
    auto* db = DBaseManager::getInstance();
    for (auto it = m_held.begin(); it != m_held.end();) {
        KivSession session = it->session;
        StoreOutcome stored;
        if (!it->cloudId.empty()) {
            session.id = it->cloudId;
            stored = db->storeSession(session, false);
        } else {
            // Queued like any fresh session: the queue sends it.
            stored = m_queue.store(session);
        }
        if (kept(stored)) {
            it = m_held.erase(it);
        } else {
            it->why = stored;
            ++it;
        }
    }
}

void SessionSync::uploadOfflineSessions() {
    // What could not be stored before is tried first: the disk may have room by now.
    storeHeld();
    // A fresh upload under way is queued too: sending the queue now would send it twice. Its
    // answer goes on with the queue when a sign-out waits for it.
    if (!m_queue.canSend()) {
        return;
    }
    std::optional<KivSession> next = m_queue.next();
    if (!next) {
        if (m_host.logoutWaiting()) m_host.queueSettled();
        return;
    }
    m_channel.resetRequestInfo();
    next->appName = m_host.recordingAppName();
    next->startTimeText = TimeTexts::utcText(next->startTime);
    // A queued session may have reached the cloud with its answer lost: asked for first.
    lookUpThenSend(*next, true);
}

// ---- Downloads ----

void SessionSync::checkAndUpdateSessions(bool clear) {
    if (clear) {
        // The table is rebuilt only from a list that was read: a failed download keeps it.
        retrieveAllSessions();
        return;
    }
    if (DBaseManager::getInstance()->getTotalNumSessions() > 0) {
        updateSessions();
    } else {
        retrieveAllSessions();
    }
}

void SessionSync::retrieveAllSessions() {
    // Two downloads would share the pages and the ids seen: the second would find everything
    // seen already and end with nothing. The one under way answers for both.
    if (isDownloading()) return;
    m_channel.resetRequestInfo();
    m_downloaded.clear();
    m_downloadedKeys.clear();
    m_fetchingAll = true;
    m_skip = 0;
    m_pagesFetched = 0;
    sendSessionsPage(true);
}

void SessionSync::updateSessions() {
    if (isDownloading()) return;
    m_updatedAfter = TimeTexts::utcText(DBaseManager::getInstance()->getLastSessionTime() + 5);
    m_downloaded.clear();
    m_downloadedKeys.clear();
    m_skip = 0;
    m_pagesFetched = 0;
    m_fetchingUpdated = true;
    sendSessionsPage(false);
}

void SessionSync::sendSessionsPage(bool all) {
    auto request = std::make_shared<MedableKivSessions>(m_channel.clientKey(), m_host.cookieForRequest(),
                                                        m_channel.apiUrl());
    if (all) request->setForAllSessions(m_host.recordingAppName(), kPageSize, m_skip);
    else request->setForUpdatedSessions(m_host.recordingAppName(), m_updatedAfter, kPageSize, m_skip);
    m_channel.send(request, [this, all](MedableKivSessions& r, const CloudChannel::Response&) { onSessionsPage(r, all); });
}

void SessionSync::onSessionsPage(MedableKivSessions& page, bool all) {
    if (!CloudChannel::succeeded(page)) {
        m_fetchingAll = m_fetchingUpdated = false;
        m_downloaded.clear();
        m_channel.fail(IMedableListener::CallbackSessionsRetrieved, page);
        return;
    }
    // A service that answers the same page again is done: a page that brings nothing new ends
    // the download, as an empty one does.
    bool broughtNew = false;
    for (const KivSession& session : page.getSessions()) {
        const std::string key =
            session.id.empty() ? session.appName + "@" + std::to_string(session.startTime) : session.id;
        if (m_downloadedKeys.insert(key).second) {
            m_downloaded.push_back(session);
            broughtNew = true;
        }
    }
    m_channel.resetTimeouts();
    ++m_pagesFetched;
    if (page.getHasMore() && broughtNew && m_pagesFetched < kMaxPages) {
        m_skip += kPageSize;
        sendSessionsPage(all);
        return;
    }
    if (all) {
        m_fetchingAll = false;
        repopulateDatabase();
    } else {
        m_fetchingUpdated = false;
        m_queue.storeDownloaded(m_downloaded, m_host.recordingAppName());
    }
    m_downloaded.clear();
    m_channel.tell(IMedableListener::CallbackSessionsRetrieved, true, "", ErrNone);
}

void SessionSync::repopulateDatabase() {
    auto* db = DBaseManager::getInstance();
    const std::string& app = m_host.recordingAppName();
    const auto fromThisApp = std::count_if(m_downloaded.begin(), m_downloaded.end(),
                                           [&](const KivSession& k) { return k.appName == app; });
    // A list shorter than the table (a cut reply, a page lost) never empties it: what it brings
    // is added to what is there.
    if (fromThisApp < db->getTotalNumSessions()) {
        m_queue.storeDownloaded(m_downloaded, app);
        return;
    }
    std::vector<KivSession> queued = m_queue.takeAll();
    db->clearSessionTable();
    for (const auto& session : m_downloaded) {
        if (session.appName == app) db->storeSession(session, false);
    }
    m_queue.restore(queued, m_downloaded, app);
}

}  // namespace Medable
