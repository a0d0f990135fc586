/*
 * A list view that settles with one page in the centre and draws a row of dots for the pages.
 * m_currentPage is the page shown or being scrolled to, while m_reportedPage is the last one the
 * callback was told about; TURNING goes out when a scroll stops and the two differ. Jumps set
 * both, so they stay silent, while animated scrolls set only the first. Changes to the dots merely
 * set a dirty flag, and update() rebuilds the row at most once per call.
 */
#include <engine/ui/PageView.h>

#include <engine/scene/Sprite.h>

#include <algorithm>

namespace engine::ui {

PageView* PageView::create() {
    return engine::create<PageView>();
}

// Inertia is off because a release either turns a page or snaps to one, with no free glide in
// between.
bool PageView::init() {
    if (!ListView::init()) return false;
    setDirection(Direction::HORIZONTAL);
    setMagneticType(MagneticType::CENTER);
    setInertiaScrollEnabled(false);
    setScrollBarEnabled(false);
    m_indicator = Node::create();
    addPart(m_indicator, 1);
    return true;
}

void PageView::addPage(Widget* page) { insertPage(page, static_cast<int>(getItems().size())); }

// A page without a size takes the view's. The first page becomes current without a callback.
// Inserting at or before the current page moves both indices along: with page 2 current, an insert
// at 1 makes it 3, still the same page.
void PageView::insertPage(Widget* page, int index) {
    if (!page) return;
    if (page->getContentSize() == Size::ZERO) page->setContentSize(getContentSize());
    insertCustomItem(page, index);
    if (m_currentPage < 0) {
        m_currentPage = 0;
        m_reportedPage = 0;
        jumpToItem(0, {0.5f, 0.5f}, {0.5f, 0.5f});
    } else if (index <= m_currentPage) {
        ++m_currentPage;
        ++m_reportedPage;
    }
    m_indicatorDirty = true;
}

void PageView::removePage(Widget* page) { removePageAtIndex(getIndex(page)); }

void PageView::removePageAtIndex(int index) {
    if (!getItem(index)) return;
    removeItem(index);
    const int count = static_cast<int>(getItems().size());
    // The current index moves down if an earlier page went, or if it now points past the end.
    // Removing page 2 of three while it is current leaves count = 2 and current = 1; removing the
    // only page leaves -1, and the jump below is skipped.
    if (index < m_currentPage || m_currentPage >= count) --m_currentPage;
    m_reportedPage = std::min(m_reportedPage, count - 1);
    if (m_currentPage >= 0) jumpToItem(m_currentPage, {0.5f, 0.5f}, {0.5f, 0.5f});
    m_indicatorDirty = true;
}

void PageView::removeAllPages() {
    removeAllItems();
    m_currentPage = -1;
    m_reportedPage = -1;
    m_indicatorDirty = true;
}

// Shows the page at once and marks it as reported, so no TURNING follows.
void PageView::setCurrentPageIndex(int index) {
    if (!getItem(index)) return;
    m_currentPage = index;
    m_reportedPage = index;
    jumpToItem(index, {0.5f, 0.5f}, {0.5f, 0.5f});
    m_indicatorDirty = true;
}

void PageView::scrollToPage(int index) { scrollToPage(index, getScrollDuration()); }

// The index changes when the scroll begins, so the dots show the target early, while
// m_reportedPage waits for the stop.
void PageView::scrollToPage(int index, float seconds) {
    if (!getItem(index)) return;
    changeCurrentPageIndex(index);
    scrollToItem(index, {0.5f, 0.5f}, {0.5f, 0.5f}, seconds);
}

// Turns one page however many lines were scrolled. It returns false while a scroll runs and at
// either end. In an empty view the current index is -1, so both directions fail the range check.
bool PageView::scrollByWheel(float lines) {
    if (isScrolling() || lines == 0) return false;
    const int next = m_currentPage + (lines > 0 ? 1 : -1);
    if (next < 0 || next >= static_cast<int>(getPages().size())) return false;
    scrollToPage(next);
    return true;
}

void PageView::changeCurrentPageIndex(int index) {
    m_currentPage = index;
    m_indicatorDirty = true;
}

// Limited to the scroll range, as a page at the edge may not reach the centre. An unknown page
// gives the present position, hence no distance to travel.
Vec2 PageView::getPageCenteredPosition(int index) const {
    const Widget* page = getItem(index);
    return page ? clampToRange(positionForItem(page, {0.5f, 0.5f}, {0.5f, 0.5f})) : getInnerContainerPosition();
}

// Decides between turning and snapping when the finger lifts. A flick speed of 0 or less turns
// flicking off.
void PageView::handleReleaseLogic(Touch*) {
    if (m_flickSpeed > 0 && !getPages().empty()) {
        const Vec2 velocity = getTouchMoveVelocity();
        const int current = std::max(0, m_currentPage);
        const Vec2 toCentre = getPageCenteredPosition(current) - getInnerContainerPosition();
        // A flick against the way the view would settle turns one page.
        const bool sameWay = velocity.x * toCentre.x + velocity.y * toCentre.y > 0;
        // Say page 1 is centred at x = -200 and was dragged to -230, so toCentre is +30. A flick
        // of -500 points away from the centre and turns to page 2; one of +500 agrees with the
        // settling and just snaps back.
        if (velocity.length() >= m_flickSpeed && !sameWay) {
            const int count = int(getPages().size());
            // At the first or last page the target stays the same, and the scroll returns to it.
            const int target = std::clamp((velocity.x < 0 || velocity.y > 0) ? current + 1 : current - 1, 0, count - 1);
            changeCurrentPageIndex(target);
            scrollToPage(target);
            return;
        }
    }
    // Pages do not glide: the release snaps to the nearest page, or bounces back first.
    if (!startBounceBackIfNeeded()) onScrollStopped();
}

// Without a page to settle on nothing happens. Further than half a unit away, it scrolls to the
// target and reports nothing yet; closer than that counts as arrived, so rounding errors do not
// start another scroll.
void PageView::onScrollStopped() {
    Vec2 target;
    Widget* page = magneticTarget(target);
    if (!page) return;
    if (target.distance(getInnerContainerPosition()) > 0.5f) {
        changeCurrentPageIndex(getIndex(page));
        scrollToPosition(target, getScrollDuration());
        return;
    }
    changeCurrentPageIndex(getIndex(page));
    reportTurning();
}

void PageView::reportTurning() {
    if (m_currentPage == m_reportedPage) return;
    // Updated before the callback, so a nested call from it does not report the same page twice.
    m_reportedPage = m_currentPage;
    RefPtr<PageView> keep(this);
    if (m_pageCallback) m_pageCallback(this, EventType::TURNING);
}

// The page positions depend on the view's size, so the current page is centred again.
void PageView::onSizeChanged() {
    ListView::onSizeChanged();
    if (m_currentPage >= 0) jumpToItem(m_currentPage, {0.5f, 0.5f}, {0.5f, 0.5f});
    m_indicatorDirty = true;
}

void PageView::setIndicatorEnabled(bool enabled) {
    m_indicatorEnabled = enabled;
    m_indicatorDirty = true;
}

void PageView::setIndicatorIndexNodesTexture(const std::string& name, TextureResType type) {
    m_indicatorTexture = name;
    m_indicatorTextureType = type;
    // Old dots must go, because refreshIndicator() creates only missing ones and would keep the
    // former image.
    m_indicator->removeAllChildren();
    m_indicatorDirty = true;
}

void PageView::setIndicatorIndexNodesColor(const Color3B& color) {
    m_indicatorColor = color;
    m_indicatorDirty = true;
}

void PageView::setIndicatorSelectedIndexColor(const Color3B& color) {
    m_indicatorSelectedColor = color;
    m_indicatorDirty = true;
}

void PageView::setIndicatorIndexNodesScale(float scale) {
    m_indicatorScale = scale;
    m_indicatorDirty = true;
}

void PageView::setIndicatorSpaceBetweenIndexNodes(float space) {
    m_indicatorSpace = space;
    m_indicatorDirty = true;
}

void PageView::setIndicatorPosition(const Vec2& position) {
    m_indicatorPosition = position;
    // From now on the default place, centred at a tenth of the height, is no longer used.
    m_indicatorPositionSet = true;
    m_indicatorDirty = true;
}

void PageView::update(float dt) {
    // The base class runs first, so a page change it causes shows in the dots during the same
    // update.
    ListView::update(dt);
    if (m_indicatorDirty) refreshIndicator();
}

// Matches the number of dots to the pages, then places and colours them all. A disabled indicator
// is only hidden; its dots are brought up to date once it is enabled again.
void PageView::refreshIndicator() {
    m_indicatorDirty = false;
    m_indicator->setVisible(m_indicatorEnabled);
    if (!m_indicatorEnabled) return;
    const int count = static_cast<int>(getItems().size());
    // A reference to the live child list, so its size follows each addition and removal in the
    // loops below.
    auto& dots = m_indicator->getChildren();
    while (static_cast<int>(dots.size()) > count) m_indicator->removeChild(dots.back(), true);
    while (static_cast<int>(dots.size()) < count) {
        Sprite* dot = m_indicatorTexture.empty() ? Sprite::create()
                      : m_indicatorTextureType == TextureResType::PLIST
                          ? Sprite::createWithSpriteFrameName(m_indicatorTexture)
                          : Sprite::create(m_indicatorTexture);
        // A sprite without an image gets a size of its own, which also sets the spacing.
        if (m_indicatorTexture.empty()) dot->setContentSize({10, 10});
        m_indicator->addChild(dot);
    }
    const Size& view = getContentSize();
    const Vec2 centre = m_indicatorPositionSet ? m_indicatorPosition : Vec2(view.width / 2, view.height * 0.1f);
    float step = m_indicatorSpace;
    if (!dots.empty()) step += dots.front()->getContentSize().width * m_indicatorScale;
    // Centres the row: three dots 10 wide at scale 1 with a space of 5 give step = 15, so around x
    // = 100 they stand at 85, 100 and 115.
    const float first = centre.x - step * static_cast<float>(count - 1) / 2;
    for (int i = 0; i < count; ++i) {
        Node* dot = dots[static_cast<size_t>(i)];
        dot->setScale(m_indicatorScale);
        dot->setAnchorPoint({0.5f, 0.5f});
        dot->setPosition(first + step * static_cast<float>(i), centre.y);
        dot->setColor(i == m_currentPage ? m_indicatorSelectedColor : m_indicatorColor);
    }
}

Widget* PageView::createCloneInstance() const { return PageView::create(); }

void PageView::copySpecialProperties(const Widget* model) {
    ListView::copySpecialProperties(model);
    if (auto* view = dynamic_cast<const PageView*>(model)) {
        m_pageCallback = view->m_pageCallback;
        m_indicatorEnabled = view->m_indicatorEnabled;
        m_indicatorTexture = view->m_indicatorTexture;
        m_indicatorTextureType = view->m_indicatorTextureType;
        m_indicatorColor = view->m_indicatorColor;
        m_indicatorSelectedColor = view->m_indicatorSelectedColor;
        m_indicatorScale = view->m_indicatorScale;
        m_indicatorSpace = view->m_indicatorSpace;
        m_indicatorPositionSet = view->m_indicatorPositionSet;
        m_indicatorPosition = view->m_indicatorPosition;
        m_indicatorDirty = true;
    }
}

// Pages are cloned in order and appended. The first becomes current by itself, so the model's page
// is set afterwards, without a TURNING callback.
void PageView::copyClonedWidgetChildren(const Widget* model) {
    auto* view = dynamic_cast<const PageView*>(model);
    if (!view) return;
    for (Widget* page : view->getPages()) addPage(page->clone());
    if (view->m_currentPage >= 0) setCurrentPageIndex(view->m_currentPage);
}

}  // namespace engine::ui
