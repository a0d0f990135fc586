#include "content/ui/LevelSelectionScroll.h"

#include <engine/actions/ActionInterval.h>
#include <engine/base/Touch.h>

#include <algorithm>
#include <cmath>

LevelSelectionScroll* LevelSelectionScroll::create() { return engine::create<LevelSelectionScroll>(); }

void LevelSelectionScroll::fadeChildren(bool instant) {
    const auto& pages = getPages();
    const int current = getCurrentPageIndex();
    for (size_t i = 0; i < pages.size(); ++i) {
        const uint8_t opacity = int(i) == current ? 255 : DIMMED;
        // A fade still running from an earlier turn would go on overwriting the opacity set here.
        pages[i]->stopAllActions();
        if (instant) {
            pages[i]->setOpacity(opacity);
        } else {
            pages[i]->runAction(engine::FadeTo::create(FADE_SECONDS, opacity));
        }
    }
}

void LevelSelectionScroll::handleReleaseLogic(engine::Touch* touch) {
    PageView::handleReleaseLogic(touch);
    const int count = int(getPages().size());
    if (count == 0) return;
    const engine::Vec2 velocity = getTouchMoveVelocity();
    const int current = std::max(0, getCurrentPageIndex());
    const engine::Vec2 toCentre = getPageCenteredPosition(current) - getInnerContainerPosition();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    // A flick against the way the view would settle turns one page, however short the drag was.
    const bool sameWay = velocity.x * toCentre.x + velocity.y * toCentre.y > 0;
    // Velocity (-800, 0) with toCentre (120, 0) gives speed 800 and a negative dot product, so
    // page 1 turns to 2.
    if (speed >= FLICK_SPEED && !sameWay) {
        int target = (velocity.x < 0 || velocity.y > 0) ? current + 1 : current - 1;
        if (target >= 0 && target < count) {
            // The index changes first because fadeChildren reads it to pick the bright page.
            changeCurrentPageIndex(target);
            fadeChildren(false);
        }
        // Past either end, the flick scrolls back to the end page: 3 of 3 pages becomes 2.
        target = std::clamp(target, 0, count - 1);
        scrollToPage(target, SCROLL_SECONDS);
        return;
    }
    fadeChildren(false);
}
