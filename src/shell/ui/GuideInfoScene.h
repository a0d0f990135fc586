// GuideInfoScene: the quick-start guide, a swipeable set of localised pages. Shown once before the
// first sign-in (first-run mode: skip, and continue on the last page) and from the help screen
// (back to help).
//
//   engine::Director::getInstance()->replaceScene(GuideInfoScene::createScene(true));
#pragma once

#include "shell/ui/SceneBase.h"

#include <engine/base/Ref.h>
#include <engine/base/Types.h>
#include <engine/ui/PageView.h>

class ZindlePopup;
namespace engine {
class MenuItem;
class Scene;
}  // namespace engine

// Holds the controls of one guide run: the menu items, the page view and the skip popup all start
// null and the page count starts at zero, so nothing in it is usable before init() has run.
class GuideInfoScene : public SceneBase {
    ENGINE_CREATABLE;

public:
    static constexpr int TOP_MENU_Z = 200;
    static constexpr int SKIP_POPUP_Z = 10;
    static constexpr float TITLE_WRAP_SHARE = 0.55f;

    static engine::Scene* createScene(bool firstRun);
    static GuideInfoScene* create(bool firstRun);

    void loadInfoGuide();
    void pageViewEvent(engine::Ref* sender, engine::ui::PageView::EventType eventType);
    void checkAndSetButtons();
    void skipCallback(engine::Ref* sender);
    void skipOKCallback();
    void backCallback();

    void onBackKey() override;
    void onPageKey(int direction) override;

    // The getters below hand out the stored pointers as they are, so a caller must be ready for
    // null when that control has not been created.
    engine::MenuItem* getSkipItem() const { return m_skip; }
    engine::MenuItem* getContinueItem() const { return m_continue; }
    engine::MenuItem* getBackItem() const { return m_back; }
    engine::ui::PageView* getPageView() const { return m_pageView; }
    ZindlePopup* getSkipPopup() const { return m_skipPopup; }
    int getPageCount() const { return m_pageCount; }
    bool isFirstRun() const { return m_firstRun; }

private:
    // init() takes no arguments, so the mode has to enter through the constructor, which parks it
    // in m_firstRunArg.
    explicit GuideInfoScene(bool firstRun) : m_firstRunArg(firstRun) {}
    bool init() override;
    engine::MenuItem* createTopRightItem(const std::string& key, std::function<void(engine::Ref*)> callback);

    engine::MenuItem* m_skip = nullptr;
    engine::MenuItem* m_continue = nullptr;
    engine::MenuItem* m_back = nullptr;
    engine::ui::PageView* m_pageView = nullptr;
    ZindlePopup* m_skipPopup = nullptr;
    int m_pageCount = 0;
    bool m_firstRun = false;
    engine::Size m_visible;
    // Fixed for the scene's life. It is separate from m_firstRun, which starts false and is the
    // value isFirstRun() reports.
    const bool m_firstRunArg;
};
