// ScrollLayerThreePages: three pages side by side that the player swipes between, one page width
// at a time; the listener usually rebuilds the pages around the new centre.
//
//   auto* pages = ScrollLayerThreePages::create(previous, current, next, {1024, 500});
//   pages->SetEventLister(this);   // OnScrollFinished(direction) -> pages->loadNewData(...)
//   addChild(pages);
#pragma once

#include "shell/ui/ScrollLayerThreePagesListener.h"

#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/scene/Layer.h>

class ScrollLayerThreePages : public engine::Layer {
public:
    enum PageTag { LEFT_PAGE = 1, CENTER_PAGE = 2, RIGHT_PAGE = 3 };
    // A release this far from the press, or farther, moves a page; less snaps back.
    static constexpr int SWIPE_DISTANCE = 300;
    static constexpr float MOVE_SECONDS = 0.3f;
    static constexpr float MOVE_EASE_RATE = 0.6f;
    // Ahead of every scene-graph listener, and not swallowing, so the pages' own content still
    // hears the touch.
    static constexpr int TOUCH_PRIORITY = -128;

    // Null when initialisation fails.
    static ScrollLayerThreePages* create(engine::Node* leftPage, engine::Node* centrePage, engine::Node* rightPage,
                                         const engine::Size& touchAreaSize);

    void loadNewData(engine::Node* left, engine::Node* centre, engine::Node* right);
    void loadLeftPage(engine::Node* page);
    void loadRightPage(engine::Node* page);
    void loadCenterPage(engine::Node* page);
    engine::Node* getLeftPage() const { return getChildByTag(LEFT_PAGE); }
    engine::Node* getCenterPage() const { return getChildByTag(CENTER_PAGE); }
    engine::Node* getRightPage() const { return getChildByTag(RIGHT_PAGE); }

    void moveToNextPage();
    void moveToPreviousPage();
    void moveToCurrentPage();
    // A turn as a swipe would make it, from the keys: -1 shows the left page, 1 the right one.
    // Nothing while a move settles or when that neighbour is empty. True when it turns.
    bool turn(int direction);
    void jumpToCenter();
    void jumpToFirstPage();
    void jumpToLastPage();

    void SetEventLister(ScrollLayerThreePagesListener* listener) { m_listener = listener; }

    bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    void onTouchMoved(engine::Touch* touch, engine::Event* event);
    void onTouchEnded(engine::Touch* touch, engine::Event* event);
    void onEnter() override;
    void onExit() override;

    int getPageCounter() const { return m_pageCounter; }
    int getCurrentPosition() const { return m_currentPosition; }
    ScrollDirection getDirection() const { return m_direction; }
    // Whether a settling move is under way.
    bool isMoving() const;

    ~ScrollLayerThreePages() override;

protected:
    ScrollLayerThreePages() = default;
    using Layer::init;
    bool init(engine::Node* leftPage, engine::Node* centrePage, engine::Node* rightPage, const engine::Size& touchAreaSize);

private:
    static constexpr int MOVE_ACTION_TAG = 0x5c3011;

    void addPages(engine::Node* left, engine::Node* centre, engine::Node* right);
    void moveTo(float x, bool notify);
    void notifyListenerMoveFinished();
    void removeTouchListener();

    engine::Size m_windowSize;
    engine::Size m_touchAreaSize;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_currentPosition = 0;
    ScrollDirection m_direction = ScrollDirectionLeftPage;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
    int m_pageCounter = 1;
    int m_numberOfPages = 0;
    engine::Vec2 m_touchStart;
    int m_offset = 0;
    ScrollLayerThreePagesListener* m_listener = nullptr;
};
