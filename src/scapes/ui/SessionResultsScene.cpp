/*
 * Lays out one stored session on three swiped pages: score and time, events, and a note kept in
 * the cloud. The constructor settles which session is shown, and init builds the pages from it in
 * their swiping order. Note traffic is asynchronous: addNote and the two fetch methods send
 * requests through SessionNotes, and the answers come back through onMedableResponse, which passes
 * them to their handlers. These methods share the busy box, the text of the last post and the flag
 * for the quiet opening fetch. Registering as a listener comes before a request, and backCallback
 * ends it.
 */
#include "scapes/ui/SessionResultsScene.h"

#include "cloud/ui/BusyBox.h"
#include "cloud/ui/MessageBox.h"
#include "localisation/LanguageManager.h"
#include "scapes/SessionNotes.h"
#include "shell/ShellServices.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/UserIcon.h"
#include "shell/ui/ZindlePopup.h"
#include "stats/ui/StatsObjects.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/Layout.h>
#include <engine/ui/PageView.h>

#include <cstdio>


namespace {

constexpr engine::Color3B kGrey{144, 156, 180};
constexpr engine::Color3B kNameGrey{144, 156, 178};
// The least space between an events row's name and its count.
constexpr float kRowAir = 12;


engine::Label* greyLabel(const std::string& string, float size, const engine::Color3B& colour = kGrey) {
    auto* label = engine::Label::createWithTTF(string, UISettings::FontHNLt, size);
    label->setTextColor(engine::Color4B(colour, 255));
    return label;
}

// The page gets the same size as the page view, so one page fills the view and the coordinates
// used on it are those of the visible area.
engine::ui::Layout* newPage(const engine::Size& size) {
    auto* page = engine::ui::Layout::create();
    page->setContentSize(size);
    return page;
}

}  // namespace

engine::Scene* Scenes::sessionResults(const std::string& sessionId, bool fromStatistics, const SessionData* session) {
    return SessionResultsScene::createScene(sessionId, fromStatistics, session);
}

// If the layer can't be created, the caller still gets a scene, only an empty one, so the result
// can go to the director without a check for the layer.
engine::Scene* SessionResultsScene::createScene(const std::string& sessionId, bool fromStatistics,
                                                const SessionData* session) {
    auto* scene = engine::Scene::create();
    scene->setName("SessionResultsScene");
    if (auto* layer = create(sessionId, fromStatistics, session)) scene->addChild(layer);
    return scene;
}

SessionResultsScene* SessionResultsScene::create(const std::string& sessionId, bool fromStatistics,
                                                 const SessionData* session) {
    return engine::create<SessionResultsScene>(sessionId, fromStatistics, session);
}

// m_session is a value: a session passed in is copied, so the caller's object need not outlive the
// scene. sessionFor is asked only when the pointer is null; with a session given, the id is
// ignored.
SessionResultsScene::SessionResultsScene(const std::string& sessionId, bool fromStatistics, const SessionData* session)
    : m_fromStatistics(fromStatistics), m_session(session ? *session : SessionNotes::sessionFor(sessionId))
{
}

// ---- construction ----

bool SessionResultsScene::init() {
    if (!SceneBase::initWithColor(engine::Color4B(255, 255, 255, 255))) return false;
    ShellServices::logSceneEvent("SessionResults Scene");
    m_visibleSize = engine::Director::getInstance()->getVisibleSize();
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;

    auto* background = engine::Sprite::create("blurred-back.png");
    background->setPosition(w / 2, h / 2);
    addChild(background, 0);

    const float barHeight = AppUtils::createTopBarWithBackButton(text("APP_SESSION_RESULTS"),
                                                                 [this](engine::Ref*) { backCallback(); }, this);
    auto* panel = engine::Sprite::create("white.png");
    panel->setAnchorPoint(engine::Vec2(0, 0));
    panel->setPosition(0, 0);
    const engine::Size panelSize = panel->getContentSize();
    // The image is stretched by its own factor on each axis to the full width and the height below
    // the top bar. A 10 by 10 image on a 1000 by 600 screen with a bar 100 high is scaled by 100
    // and 50. An image without size is left unscaled, as there is nothing to divide by.
    if (panelSize.width > 0 && panelSize.height > 0) {
        panel->setScale(w / panelSize.width, (h - barHeight) / panelSize.height);
    }
    addChild(panel);

    // Set before the pages are built: populatePage3 and the check at the end of init both call
    // notesUnavailable, which takes an empty id as having no notes.
    m_sessionIdMed = m_session.sessionIdMed;

    m_pageView = engine::ui::PageView::create();
    m_pageView->setContentSize(m_visibleSize);
    m_pageView->setAnchorPoint(engine::Vec2(0, 0));
    m_pageView->setPosition(engine::Vec2(0, 0));
    m_pageView->setTouchEnabled(true);
    m_pageView->setIndicatorEnabled(false);
    // A quick flick turns a page however short, as in the level selection.
    m_pageView->setFlickSpeed(FLICK_SPEED);
    // The order of these calls is the order of the pages, indices 0 to 2, and the swipe hints on
    // the pages rely on it. Page 3 also creates the note field and its button, which the note
    // handlers use without a null check.
    populatePage1();
    populatePage2();
    populatePage3();
    addChild(m_pageView);
    // A past session may carry a note from an earlier visit: it is shown when the page opens.
    if (m_fromStatistics && !notesUnavailable()) fetchNoteOnOpening();
    return true;
}

void SessionResultsScene::onPageKey(int direction) {
    // With three pages, -1 on page 0 gives -1 and +1 on page 2 gives 3; both are outside the
    // range, so the keys stop at the ends instead of wrapping round.
    const int target = m_pageView->getCurrentPageIndex() + direction;
    if (target < 0 || target >= int(m_pageView->getPages().size())) return;
    m_pageView->scrollToPage(target);
}

void SessionResultsScene::populatePage1() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    auto* page = newPage(m_visibleSize);

    const User user = AppUtils::getUser();
    auto* icon = UserIcon::create(user.gender, user.color);
    icon->setPosition(w / 2, h - 170);
    icon->setScale(0.5f);
    page->addChild(icon);
    auto* name = greyLabel(user.firstName, 28, kNameGrey);
    name->setAnchorPoint(engine::Vec2(0, 0.5f));
    name->setPosition(w / 2 + 50, h - 170);
    name->setTag(TAG_NAME);
    page->addChild(name);

    auto* dial = StatsObjects::GetInstance()->GetScoreResultPie(m_session.GetScore());
    dial->setPosition(w / 2 - 250, h / 2 - 50);
    page->addChild(dial, 2);
    auto* time = StatsObjects::GetInstance()->GetTimeChart(m_session.duration);
    time->setPosition(w / 2 + 250, h / 2 - 50);
    page->addChild(time, 2);

    auto* hint = greyLabel(text("APP_SWIPE_LEFT_DETAILS"), 28);
    hint->setOpacity(200);
    hint->setPosition(w / 2, 30);
    page->addChild(hint);
    m_pageView->addPage(page);
}

void SessionResultsScene::populatePage2() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    auto* page = newPage(m_visibleSize);
    const float pieY = h / 2 - 55;

    auto* pie = StatsObjects::GetInstance()->GetEventsResultsPie(m_session.numStressEvents, m_session.numSteadyEvents,
                                                                 m_session.numRelaxEvents);
    pie->setPosition(w / 2 - 190, pieY);
    page->addChild(pie);

    struct Row {
        const char* key;
        int count;
        engine::Color3B colour;
        float y;
    };
    // The middle row shares the pie's height and the others lie 100 above and below it, so the
    // table moves with the pie when pieY changes.
    const Row rows[] = {
        {"APP_STRESS_EVENTS", m_session.numStressEvents, StatsObjects::stressColour, pieY + 100},
        {"APP_STEADY_EVENTS", m_session.numSteadyEvents, StatsObjects::steadyColour, pieY},
        {"APP_RELAX_EVENTS", m_session.numRelaxEvents, StatsObjects::relaxColour, pieY - 100},
    };
    const float labelX = w / 2 + 140;
    const float countX = w / 2 + 440;
    for (const Row& row : rows) {
        auto* label = greyLabel(text(row.key), 25);
        label->setAnchorPoint(engine::Vec2(0, 0));
        label->setPosition(labelX, row.y);
        page->addChild(label);
        char number[16];
        // Sixteen characters hold any 32-bit int with its terminator. A negative count is shown as
        // 0.
        std::snprintf(number, sizeof number, "%d", row.count < 0 ? 0 : row.count);
        auto* count = engine::Label::createWithTTF(number, UISettings::FontHNThn, 38);
        count->setAnchorPoint(engine::Vec2(1, 0));
        count->setPosition(countX, row.y);
        count->setTextColor(engine::Color4B(row.colour, 255));
        page->addChild(count);
        // A long name (German has them) shrinks to keep clear of its count.
        const float room = countX - labelX - count->getContentSize().width - kRowAir;
        const float labelWidth = label->getContentSize().width;
        // Name and count share 300 points. A count 38 wide leaves 300 - 38 - 12 = 250, so a name
        // 312 wide is scaled to about 0.8 while one of 200 keeps its size. The count is created
        // first because its width decides the room.
        if (labelWidth > room && room > 0) label->setScale(room / labelWidth);
        auto* divider = engine::Sprite::create("divider.png");
        divider->setAnchorPoint(engine::Vec2(0, 0));
        divider->setPosition(labelX, row.y);
        const float dividerWidth = divider->getContentSize().width;
        // Stretched sideways only, to run from the name's left edge to the count's right edge: an
        // image 50 wide gets a factor of 6 for the 300 points.
        if (dividerWidth > 0) divider->setScaleX((countX - labelX) / dividerWidth);
        divider->setColor(kGrey);
        page->addChild(divider);
    }

    auto* title = greyLabel(text("APP_SCORE_BREAKDOWN"), 28);
    title->setPosition(w / 2, h - 150);
    page->addChild(title);
    auto* hint = greyLabel(text("APP_SWIPE_FOR_NOTES"), 28);
    hint->setOpacity(200);
    hint->setPosition(w / 2, 30);
    page->addChild(hint);
    m_pageView->addPage(page);
}

void SessionResultsScene::populatePage3() {
    const float w = m_visibleSize.width;
    const float h = m_visibleSize.height;
    auto* page = newPage(m_visibleSize);

    // The title sits where page 2 has its own.
    auto* title = greyLabel(text("APP_NOTES_CAPS"), 28);
    title->setPosition(w / 2, h - 150);
    page->addChild(title);
    auto* hint = greyLabel(text("APP_SWIPE_FOR_RESULTS"), 28);
    hint->setOpacity(200);
    hint->setPosition(w / 2, 30);
    page->addChild(hint);

    m_noteField = engine::ui::EditBox::create(engine::Size(0.6f * w, 0.3f * h), "zindle_textbox.png");
    m_noteField->setPosition(engine::Vec2(w / 2, h / 2));
    m_noteField->setFont("arial.ttf", 30);
    m_noteField->setFontColor(engine::Color3B::BLACK);
    m_noteField->setPlaceholderFont("arial.ttf", 30);
    m_noteField->setPlaceHolder(text("APP_NOTE_PLACEHOLDER"));
    m_noteField->setMaxLength(MAX_NOTE_LENGTH);
    m_noteField->setInputMode(engine::ui::EditBox::InputMode::ANY);
    m_noteField->setInputFlag(engine::ui::EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
    m_noteField->setReturnType(engine::ui::EditBox::KeyboardReturnType::DEFAULT);
    page->addChild(m_noteField);

    m_addNoteButton = AppUtils::CreateSolidButton(text("APP_ADD_NOTE"), 28, UISettings::COL_SOLID_BUTTON_GREY, 0);
    m_addNoteButton->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    // The offset follows the field's height, which is 0.3 of the screen's. At a height of 1000 the
    // field is 300 high and the button's top edge lies 180 below the middle, at 320.
    m_addNoteButton->setPosition(engine::Vec2(w / 2, h / 2 - 0.6f * m_noteField->getContentSize().height));
    m_addNoteButton->addClickEventListener([this](engine::Ref*) { addNote(); });
    page->addChild(m_addNoteButton, 1);

    // Only the field is disabled. The button still takes clicks, and addNote then explains in a
    // popup why nothing can be posted.
    if (notesUnavailable()) {
        m_noteField->setText(text("APP_NO_NOTE_OFFLINE"));
        m_noteField->setEnabled(false);
    }
    m_pageView->addPage(page);
}

bool SessionResultsScene::notesUnavailable() const {
    return SessionNotes::isOffline() || m_sessionIdMed.empty();
}

// ---- the note ----

void SessionResultsScene::addNote() {
    if (notesUnavailable()) {
        createNonCallbackPopup(text("MEDABLE_PROMPT_INTERNET_REQUIRED_TO_POST_NOTE"));
        return;
    }
    // The text is read from the field on each call, so a retry from the failure box or a call
    // after sign-in posts what the field holds at that moment, not the text of the earlier
    // attempt.
    const std::string note = m_noteField->getText();
    if (note.empty()) {
        createNonCallbackPopup(text("MEDABLE_ERR_INVALID_NOTE"));
        return;
    }
    registerWithAccount();
    showBusy("MEDABLE_BUSY_POSTING_NOTE");
    // Stored before the request goes out, because onNoteRetrieved compares the field with it to
    // decide whether the fetched text may replace what is there.
    m_postedNote = note;
    SessionNotes::post(m_sessionIdMed, note);
}

void SessionResultsScene::createNonCallbackPopup(const std::string& message) {
    auto* popup = ZindlePopup::create(message, nullptr, nullptr, [] {}, engine::TextHAlignment::CENTER);
    if (popup) addChild(popup, Z_POPUP);
}

void SessionResultsScene::showBusy(const char* key) {
    // At most one busy box exists at a time. A second call while one is open keeps that box with
    // its first text, so a single closeBusyBox is enough however many requests were started.
    if (m_busyBox) return;
    m_busyBox = Medable::BusyBox::create(text(key), nullptr);
    if (m_busyBox) addChild(m_busyBox, Z_BUSY);
}

// May be called with no box open, as happens when the fetch after a successful post is answered.
// Clearing the pointer is what lets showBusy open a new box later.
void SessionResultsScene::closeBusyBox() {
    if (!m_busyBox) return;
    m_busyBox->close();
    m_busyBox = nullptr;
}

void SessionResultsScene::fetchNote() {
    showBusy("MEDABLE_BUSY_POSTING_NOTE");
    SessionNotes::fetch(m_sessionIdMed);
}

void SessionResultsScene::fetchNoteOnOpening() {
    registerWithAccount();
    // Set before the request, so that the answer is taken for the quiet one. The first note answer
    // to arrive clears it, and later answers go the normal way with their boxes.
    m_fetchingOnOpening = true;
    SessionNotes::fetch(m_sessionIdMed);
}

// Can be called before every request: an active subscription is kept, so repeated posts don't
// register the scene a second time.
void SessionResultsScene::registerWithAccount() {
    if (!m_account.active()) m_account = SessionNotes::listen(this);
}

void SessionResultsScene::onMedableResponse(const MedableResponseObject& response) {
    switch (response.type) {
        case CallbackAutoLoginResult: onAutoLoginComplete(response); break;
        case CallbackNoteRetrieved: onNoteRetrieved(response); break;
        case CallbackNotePosted: onNotePostComplete(response); break;
        case CallbackAutoLoginUnavailable: onAutoLoginFailed(); break;
        default: break;
    }
}

void SessionResultsScene::onNotePostComplete(const MedableResponseObject& response) {
    // Closed before the message box is added: the busy box has order 100 and the message box 15,
    // so an open busy box would cover the answer's buttons.
    closeBusyBox();
    Medable::MessageBox* box;
    if (response.success) {
        box = Medable::MessageBox::create(text("MEDABLE_PROMPT_NOTE_POSTED"),
                                          Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OK"), nullptr));
        // The note is read back after a post, without a new busy box, and the answer goes through
        // onNoteRetrieved. If that fetch fails, its own box offers another fetch and not another
        // post.
        SessionNotes::fetch(m_sessionIdMed);
    } else {
        box = Medable::MessageBox::create(
            text("MEDABLE_ERR_TIMEOUT_RETRY_OFFLINE"),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OFFLINE"), [this] { proceedInOfflineMode(); }),
            Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { addNote(); }));
    }
    if (box) addChild(box, Z_MESSAGE);
}

void SessionResultsScene::onNoteRetrieved(const MedableResponseObject& response) {
    if (m_fetchingOnOpening) {
        // Fetched without a box while the player looks at the pages: a failure leaves the field
        // as it is, and what the player has typed meanwhile stays.
        m_fetchingOnOpening = false;
        // A player who typed "slept well" before the answer came keeps that text; only a field
        // that is still empty takes the stored note.
        if (response.success && m_noteField->getText().empty()) m_noteField->setText(response.message);
        return;
    }
    closeBusyBox();
    if (response.success) {
        if (response.message.empty()) m_noteField->setPlaceHolder(text("APP_NOTE_PLACEHOLDER"));
        m_addNoteButton->setEnabled(true);
        m_addNoteButton->setOpacity(255);
        // The fetch after a post answers later: what the player typed since the post is theirs.
        if (m_noteField->getText() == m_postedNote) m_noteField->setText(response.message);
        return;
    }
    // Retrying a failed fetch fetches again: posting again would add the note twice.
    auto* box = Medable::MessageBox::create(
        text("APP_NOTE_RETRIEVE_FAIL_RETRY_OFFLINE"),
        Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OFFLINE"), [this] { proceedInOfflineMode(); }),
        Medable::MessageBox::ButtonInfo(text("MEDABLE_BUTTON_RETRY"), [this] { fetchNote(); }));
    if (box) addChild(box, Z_MESSAGE);
}

void SessionResultsScene::proceedInOfflineMode() {
    SessionNotes::goOffline();
}

void SessionResultsScene::onAutoLoginComplete(const MedableResponseObject& response) {
    // A set flag means the automatic sign-in failed.
    if (response.success) {
        // The flag has the reverse sense of the one in the note answers, so the branches must not
        // be swapped to match them. After a sign-in that worked, addNote posts from the field and
        // reuses a busy box that is still open.
        onAutoLoginFailed();
    } else {
        addNote();
    }
}

void SessionResultsScene::onAutoLoginFailed() {
    closeBusyBox();
    // Nothing of the results may stay underneath the sign-in, the statistics scene included.
    engine::Director::getInstance()->popToRootAndReplaceScene(Scenes::signIn());
}

// ---- leaving ----

void SessionResultsScene::backCallback() {
    // From the statistics this scene was pushed, so popping it returns to the graphs as they were.
    // Otherwise it replaced the scene before it, and the main menu has to be created anew.
    if (m_fromStatistics) {
        engine::Director::getInstance()->popScene();
    } else {
        engine::Director::getInstance()->replaceScene(Scenes::mainMenu());
    }
    m_account.reset();
}
