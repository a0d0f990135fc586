/*
 * Shows three pages side by side and slides the whole layer to bring a neighbour into view. The
 * pages sit at one window width to the left, at zero and one to the right, and are known by tag. A
 * swipe or a call to turn starts a tagged move; when it ends, the resting position is stored and
 * the listener is told the direction. The owner can then supply the next page with loadLeftPage or
 * loadRightPage, which shift the tags, or start afresh with loadNewData.
 */
#include "shell/ui/ScrollLayerThreePages.h"

#include <engine/actions/ActionEase.h>
#include <engine/actions/ActionInstant.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/base/Touch.h>

#include <cstdlib>

ScrollLayerThreePages* ScrollLayerThreePages::create(engine::Node* leftPage, engine::Node* centrePage,
                                                     engine::Node* rightPage, const engine::Size& touchAreaSize) {
    auto* pages = new ScrollLayerThreePages();
    // Until autorelease the object belongs to this function, so a failed init has to delete it
    // here.
    if (!pages->init(leftPage, centrePage, rightPage, touchAreaSize)) {
        delete pages;
        return nullptr;
    }
    pages->autorelease();
    return pages;
}

bool ScrollLayerThreePages::init(engine::Node* leftPage, engine::Node* centrePage, engine::Node* rightPage,
                                 const engine::Size& touchAreaSize) {
    if (!Layer::init()) return false;
    m_windowSize = engine::Director::getInstance()->getWinSize();
    m_touchAreaSize = touchAreaSize;
    // Cut to whole units; page places and move targets both use this value, so they agree with
    // each other.
    m_pageWidth = static_cast<int>(m_windowSize.width);
    m_pageHeight = static_cast<int>(m_windowSize.height);
    addPages(leftPage, centrePage, rightPage);
    m_currentPosition = static_cast<int>(getPositionX());
    m_numberOfPages = 3;
    m_pageCounter = 1;
    return true;
}

void ScrollLayerThreePages::addPages(engine::Node* left, engine::Node* centre, engine::Node* right) {
    const float width = static_cast<float>(m_pageWidth);
    if (right) {
        right->setPosition(width, 0);
        addChild(right, 0, RIGHT_PAGE);
    }
    if (centre) {
        centre->setPosition(0, 0);
        addChild(centre, 0, CENTER_PAGE);
    }
    if (left) {
        left->setPosition(-width, 0);
        addChild(left, 0, LEFT_PAGE);
    }
}

void ScrollLayerThreePages::onEnter() {
    Layer::onEnter();
    // Drops any listener left from an earlier entry, so touches are not handled twice.
    removeTouchListener();
    m_touchListener = engine::EventListenerTouchOneByOne::create();
    // Touches are passed on, so buttons on the pages can still receive them.
    m_touchListener->setSwallowTouches(false);
    m_touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    m_touchListener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onTouchMoved(t, e); };
    m_touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    // A fixed-priority listener is not tied to the node, and its handlers hold a bare `this`. That
    // is why onExit and the destructor both remove it.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(m_touchListener.get(),
                                                                                            TOUCH_PRIORITY);
}

void ScrollLayerThreePages::onExit() {
    removeTouchListener();
    Layer::onExit();
}

ScrollLayerThreePages::~ScrollLayerThreePages() { removeTouchListener(); }

void ScrollLayerThreePages::removeTouchListener() {
    if (!m_touchListener) return;
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(m_touchListener.get());
    m_touchListener.reset();
}

bool ScrollLayerThreePages::isMoving() const { return getActionByTag(MOVE_ACTION_TAG) != nullptr; }

bool ScrollLayerThreePages::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // A second swipe while the first settles would start from a stale position and notify twice.
    if (isMoving()) return false;
    // Measured in the parent's space, which stays still while the layer is dragged; a point in the
    // layer's own space would shift with it.
    const engine::Vec2 point = getParent() ? getParent()->convertTouchToNodeSpace(touch) : touch->getLocation();
    const engine::Rect box = getBoundingBox();
    const float centreX = box.origin.x + box.size.width / 2;
    const float centreY = box.origin.y + box.size.height / 2;
    const float halfWidth = m_touchAreaSize.width / 2;
    const float halfHeight = m_touchAreaSize.height / 2;
    // The touch area is centred on the layer's box: for a box from 0 to 1000 and an area 800 wide,
    // swipes may start from x 100 to 900, both ends included.
    if (point.x < centreX - halfWidth || point.x > centreX + halfWidth || point.y < centreY - halfHeight ||
        point.y > centreY + halfHeight) {
        return false;
    }
    m_touchStart = point;
    // The distance from finger to layer, kept for the whole drag. With the layer at 0 and a touch
    // at 300 it is -300, so moving the finger to 250 puts the layer at -50.
    m_offset = static_cast<int>(getPositionX() - static_cast<float>(static_cast<int>(point.x)));
    return true;
}

void ScrollLayerThreePages::onTouchMoved(engine::Touch* touch, engine::Event*) {
    const engine::Vec2 point = getParent() ? getParent()->convertTouchToNodeSpace(touch) : touch->getLocation();
    setPosition(point.x + static_cast<float>(m_offset), 0);
}

void ScrollLayerThreePages::onTouchEnded(engine::Touch* touch, engine::Event*) {
    const engine::Vec2 point = getParent() ? getParent()->convertTouchToNodeSpace(touch) : touch->getLocation();
    const int end = static_cast<int>(point.x);
    const int start = static_cast<int>(m_touchStart.x);
    engine::Node* arriving = nullptr;
    if (end > start) arriving = getLeftPage();
    if (end < start) arriving = getRightPage();
    // An empty neighbour has nothing to show: the swipe does not count.
    if (arriving && arriving->getChildrenCount() == 0) {
        moveToCurrentPage();
        return;
    }
    if (std::abs(end - start) < SWIPE_DISTANCE) {
        moveToCurrentPage();
    } else if (end > start) {
        m_direction = ScrollDirectionLeftPage;
        moveToNextPage();
    } else {
        moveToPreviousPage();
        m_direction = ScrollDirectionRightPage;
    }
}

void ScrollLayerThreePages::moveTo(float x, bool notify) {
    // One move at a time: a new one replaces the old along with its pending notice.
    stopActionByTag(MOVE_ACTION_TAG);
    auto* move = engine::EaseIn::create(engine::MoveTo::create(MOVE_SECONDS, {x, 0}), MOVE_EASE_RATE);
    engine::Action* action = move;
    if (notify) action = engine::Sequence::create({move, engine::CallFunc::create([this] { notifyListenerMoveFinished(); })});
    // The tag goes on the outermost action, the sequence when there is one, because isMoving and
    // stopActionByTag find the move by it.
    action->setTag(MOVE_ACTION_TAG);
    runAction(action);
}

// "Next" shifts the layer to the right, which brings in the left page; moveToPreviousPage does the
// opposite. With a width of 1000 and a resting position of 0, the target is 1000.
void ScrollLayerThreePages::moveToNextPage() {
    moveTo(static_cast<float>(m_currentPosition + m_pageWidth), true);
    ++m_pageCounter;
}

void ScrollLayerThreePages::moveToPreviousPage() {
    moveTo(static_cast<float>(m_currentPosition - m_pageWidth), true);
    --m_pageCounter;
}

// Turns a page without a touch: negative brings in the left page, positive the right. Returns
// false and changes nothing for zero, during a move, or when the neighbour is missing or has no
// children.
bool ScrollLayerThreePages::turn(int direction) {
    if (direction == 0 || isMoving()) return false;
    engine::Node* arriving = direction < 0 ? getLeftPage() : getRightPage();
    if (!arriving || arriving->getChildrenCount() == 0) return false;
    if (direction < 0) {
        m_direction = ScrollDirectionLeftPage;
        moveToNextPage();
    } else {
        moveToPreviousPage();
        m_direction = ScrollDirectionRightPage;
    }
    return true;
}

// Slides back to the resting position without a notice, since the page has not changed.
void ScrollLayerThreePages::moveToCurrentPage() { moveTo(static_cast<float>(m_currentPosition), false); }

void ScrollLayerThreePages::notifyListenerMoveFinished() {
    // Stored before the listener is called, because loadLeftPage and loadRightPage place their
    // page by it.
    m_currentPosition = static_cast<int>(getPositionX());
    if (m_listener) m_listener->OnScrollFinished(m_direction);
}

void ScrollLayerThreePages::loadNewData(engine::Node* left, engine::Node* centre, engine::Node* right) {
    removeAllChildrenWithCleanup(true);
    addPages(left, centre, right);
    setPosition(0, 0);
    m_currentPosition = static_cast<int>(getPositionX());
    m_numberOfPages = 3;
}

// Follows a move to the right page. The old left page goes first, then centre becomes left and
// right becomes centre; in another order two pages would share a tag and the lookup could pick the
// wrong one. Without a new page the tags still shift and the right side stays empty.
void ScrollLayerThreePages::loadRightPage(engine::Node* page) {
    removeChildByTag(LEFT_PAGE, true);
    if (auto* centre = getChildByTag(CENTER_PAGE)) centre->setTag(LEFT_PAGE);
    if (auto* right = getChildByTag(RIGHT_PAGE)) right->setTag(CENTER_PAGE);
    if (!page) return;
    // Undoes the layer's own shift: resting at -1000 with pages 1000 wide, the page goes to 2000
    // in the layer and so appears at 1000, just off the right edge.
    page->setPosition(static_cast<float>(-m_currentPosition + m_pageWidth), 0);
    addChild(page, 0, RIGHT_PAGE);
}

// The mirror of loadRightPage: resting at 1000, the new page goes to -2000 in the layer and
// appears at -1000.
void ScrollLayerThreePages::loadLeftPage(engine::Node* page) {
    removeChildByTag(RIGHT_PAGE, true);
    if (auto* centre = getChildByTag(CENTER_PAGE)) centre->setTag(RIGHT_PAGE);
    if (auto* left = getChildByTag(LEFT_PAGE)) left->setTag(CENTER_PAGE);
    if (!page) return;
    page->setPosition(static_cast<float>(-m_currentPosition - m_pageWidth), 0);
    addChild(page, 0, LEFT_PAGE);
}

void ScrollLayerThreePages::loadCenterPage(engine::Node* page) {
    removeAllChildrenWithCleanup(true);
    if (page) {
        page->setPosition(0, 0);
        addChild(page, 0, CENTER_PAGE);
    }
    setPosition(0, 0);
    m_currentPosition = 0;
}

void ScrollLayerThreePages::jumpToCenter() {
    // Also drops the pending notice of a move under way. The new move carries the same tag, so
    // swipes and turns are refused until it ends.
    stopActionByTag(MOVE_ACTION_TAG);
    auto* move = engine::EaseIn::create(engine::MoveTo::create(MOVE_SECONDS, {-m_touchAreaSize.width, 0}), MOVE_EASE_RATE);
    move->setTag(MOVE_ACTION_TAG);
    runAction(move);
    m_pageCounter = 2;
}

void ScrollLayerThreePages::jumpToFirstPage() {
    setPositionX(0);
    m_pageCounter = 1;
}

void ScrollLayerThreePages::jumpToLastPage() {
    setPositionX(-static_cast<float>(getChildrenCount() - 1) * m_touchAreaSize.width);
    m_pageCounter = 3;
}
