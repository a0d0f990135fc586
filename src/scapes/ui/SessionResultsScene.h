// SessionResultsScene: one stored session on three pages: the score dial and the time, the score
// breakdown with the events pie, and a note the player can post to the session in the cloud.
//
//   engine::Director::getInstance()->replaceScene(Scenes::sessionResults("", false, nullptr));  // newest
//   engine::Director::getInstance()->pushScene(Scenes::sessionResults(id, true, nullptr));      // from the graphs
#pragma once

#include "cloud/IMedableListener.h"
#include "core/SessionData.h"

#include "shell/ui/SceneBase.h"

#include <string>

namespace engine {
class Scene;
}
namespace engine::ui {
class Button;
class EditBox;
class PageView;
}  // namespace engine::ui
namespace Medable {
class BusyBox;
}

class SessionResultsScene : public SceneBase, public Medable::IMedableListener {
    ENGINE_CREATABLE;

public:
    // Points per second of a release that turns a page whatever the drag's length.
    static constexpr float FLICK_SPEED = 500;
    static constexpr int Z_POPUP = 200;
    static constexpr int Z_BUSY = 100;
    static constexpr int Z_MESSAGE = 15;
    static constexpr int MAX_NOTE_LENGTH = 200;
    static constexpr int TAG_NAME = 100;

    static engine::Scene* createScene(const std::string& sessionId, bool fromStatistics, const SessionData* session);
    static SessionResultsScene* create(const std::string& sessionId, bool fromStatistics, const SessionData* session);

    const SessionData& getSession() const { return m_session; }
    engine::ui::PageView* getPageView() const { return m_pageView; }
    engine::ui::EditBox* getNoteField() const { return m_noteField; }
    engine::ui::Button* getAddNoteButton() const { return m_addNoteButton; }
    Medable::BusyBox* getBusyBox() const { return m_busyBox; }

    void backCallback();
    void addNote();
    void proceedInOfflineMode();
    void createNonCallbackPopup(const std::string& text);

    void onMedableResponse(const MedableResponseObject& response) override;
    void onAutoLoginComplete(const MedableResponseObject& response);
    void onAutoLoginFailed();
    void onNotePostComplete(const MedableResponseObject& response);
    void onNoteRetrieved(const MedableResponseObject& response);

protected:
    // Shows `session`, else the stored one with `sessionId`, else the newest stored one.
    SessionResultsScene(const std::string& sessionId, bool fromStatistics, const SessionData* session);
    bool init() override;
    // Left/PageUp and Right/PageDown turn the three pages (in the note they move the caret).
    void onPageKey(int direction) override;

private:
    void populatePage1();
    void populatePage2();
    void populatePage3();
    // A session without its cloud id has nowhere to post a note: it counts as offline here.
    bool notesUnavailable() const;
    void showBusy(const char* key);
    void closeBusyBox();
    void fetchNote();
    void fetchNoteOnOpening();
    void registerWithAccount();

    engine::Size m_visibleSize;
    bool m_fromStatistics = false;
    SessionData m_session;
    engine::ui::PageView* m_pageView = nullptr;
    engine::ui::EditBox* m_noteField = nullptr;
    engine::ui::Button* m_addNoteButton = nullptr;
    Medable::BusyBox* m_busyBox = nullptr;
    Subscription m_account;
    // The quiet fetch of a past session's note is under way; its answer shows no box.
    bool m_fetchingOnOpening = false;
    // The text of the last post, to tell what the player typed after it.
    std::string m_postedNote;
    std::string m_sessionIdMed;
};
