/*
 * Turns raw touches into highlight, click and touch callbacks, tests hits against clipping
 * ancestors and copies whole widget trees. A listener calls the virtual touch handlers;
 * onTouchBegan sets m_heldTouch, and an end, a cancel or leaving the scene clears it. Each step
 * goes to the nearest widget ancestor before the widget's own touch callback runs, so an ancestor
 * can call cancelPress and take the touch over. clone makes an instance through a virtual call,
 * copies the properties and then the children, leaving out the parts that an instance builds for
 * itself.
 */
#include <engine/ui/Widget.h>

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/base/Touch.h>
#include <engine/base/Log.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Layout.h>

#include <algorithm>
#include <typeinfo>

namespace engine::ui {

namespace {

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

}  // namespace

Widget* Widget::create() {
    return engine::create<Widget>();
}

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's callbacks capture this, so they must not run once the widget is gone.
    if (m_listener) dispatcher()->forgetEventListener(m_listener);
}

bool Widget::init() {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    return true;
}

void Widget::setEnabled(bool enabled) {
    m_enabled = enabled;
    // A press under way no longer counts; it must not come back pressed when enabled again.
    if (!enabled) m_highlighted = false;
    updateLook();
}

// Changes the look only; isPressable and the touch handlers do not ask for it.
void Widget::setBright(bool bright) {
    m_bright = bright;
    updateLook();
}

void Widget::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    updateLook();
}

// Disabled or not bright wins over highlighted, so a highlight set on a disabled widget does not
// show.
void Widget::updateLook() {
    if (!m_enabled || !m_bright) {
        onPressStateChangedToDisabled();
    } else if (m_highlighted) {
        onPressStateChangedToPressed();
    } else {
        onPressStateChangedToNormal();
    }
}

void Widget::setTouchEnabled(bool enabled) {
    m_touchEnabled = enabled;
    if (enabled) {
        // Made once and kept, so turning touch off and on again reuses the listener. The lambdas
        // call the virtual handlers, so a subclass such as ScrollView gets its own versions.
        if (!m_listener) {
            m_listener = EventListenerTouchOneByOne::create();
            m_listener->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
            m_listener->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
            m_listener->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
            m_listener->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
        }
        m_listener->setSwallowTouches(m_swallowTouches);
        // A cleanup (removal from a parent) unregisters the listener; enabling again restores it.
        if (!m_listener->isRegistered()) dispatcher()->addEventListenerWithSceneGraphPriority(m_listener, this);
    } else if (m_listener && m_listener->isRegistered()) {
        dispatcher()->removeEventListener(m_listener);
    }
}

void Widget::onEnter() {
    Node::onEnter();
    // Registers the listener again if a cleanup took it away while the widget was out of the
    // scene.
    if (m_touchEnabled) setTouchEnabled(true);
}

void Widget::onExit() {
    // A press cannot end while the widget is away: it ends now, as a cancel, so that neither the
    // widget nor its ancestors keep a touch that no release will reach.
    if (m_heldTouch) {
        RefPtr<Widget> keep(this);
        // Runs before Node::onExit, with the parent chain still there for propagate. The event is
        // null here, so an override must not rely on it.
        onTouchCancelled(m_heldTouch, nullptr);
    }
    Node::onExit();
}

bool Widget::isPressable() const {
    if (!m_enabled || !m_touchEnabled || !isRunning()) return false;
    for (const Node* node = this; node; node = node->getParent()) {
        // Visibility and zero scale are checked on each ancestor too, while the enabled and touch
        // flags are asked of this widget alone.
        if (!node->isVisible() || node->getScaleX() == 0 || node->getScaleY() == 0) return false;
    }
    return true;
}

void Widget::setSwallowTouches(bool swallow) {
    m_swallowTouches = swallow;
    if (m_listener) m_listener->setSwallowTouches(swallow);
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    const Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(Vec2::ZERO, getContentSize()).containsPoint(local);
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* layout = dynamic_cast<Layout*>(node);
        // A point outside a clipping ancestor lies where the widget is not drawn, so it must not
        // count as a hit.
        if (layout && layout->isClippingEnabled() && !layout->hitTest(worldPoint)) return false;
    }
    return true;
}

void Widget::ignoreContentAdaptWithSize(bool ignore) { m_ignoreSize = ignore; }

// A size set by the user ends automatic sizing. Code that fits the widget to its content uses
// setContentSizeKeepingAdapt, which leaves m_ignoreSize as it is.
void Widget::setContentSize(const Size& size) {
    m_ignoreSize = false;
    setContentSizeKeepingAdapt(size);
}

void Widget::setContentSizeKeepingAdapt(const Size& size) {
    Node::setContentSize(size);
    onSizeChanged();
}

// Position 100 with the anchor 40 points in gives 60; when the anchor is ignored, the position is
// the left edge itself.
float Widget::getLeftBoundary() const {
    return getPosition().x - (isIgnoreAnchorPointForPosition() ? 0 : getAnchorPointInPoints().x);
}

float Widget::getBottomBoundary() const {
    return getPosition().y - (isIgnoreAnchorPointForPosition() ? 0 : getAnchorPointInPoints().y);
}

Widget* Widget::getWidgetParent() const {
    for (Node* node = getParent(); node; node = node->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(node)) return widget;
    }
    return nullptr;
}

bool Widget::onTouchBegan(Touch* touch, Event*) {
    m_pressCancelled = false;
    const Vec2 location = touch->getLocation();
    if (!m_enabled || !hitTest(location) || !isClippingParentContainsPoint(location)) return false;
    m_touchBeganPosition = location;
    m_heldTouch = touch;
    setHighlighted(true);
    // The callbacks may remove this widget; keep it until the handler returns.
    RefPtr<Widget> keep(this);
    propagate(TouchEventType::BEGAN, touch);
    if (m_touchCallback) m_touchCallback(this, TouchEventType::BEGAN);
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event*) {
    if (!m_heldTouch) return;
    m_touchMovePosition = touch->getLocation();
    RefPtr<Widget> keep(this);
    if (!m_pressCancelled) setHighlighted(hitTest(m_touchMovePosition));
    propagate(TouchEventType::MOVED, touch);
    // Tested again after propagate, during which an ancestor may have called cancelPress.
    if (!m_pressCancelled && m_touchCallback) m_touchCallback(this, TouchEventType::MOVED);
}

void Widget::onTouchEnded(Touch* touch, Event*) {
    if (!m_heldTouch) return;
    // Cleared before the callbacks, so that leaving the scene from inside one does not send a
    // cancel as well.
    m_heldTouch = nullptr;
    m_touchEndPosition = touch->getLocation();
    RefPtr<Widget> keep(this);
    propagate(TouchEventType::ENDED, touch);
    // cancelPress has already sent CANCELED, and the press must not end twice.
    if (m_pressCancelled) return;
    // Disabled, hidden or moved away during the press: the release is no tap.
    const bool inside = m_highlighted && isPressable() && hitTest(m_touchEndPosition) &&
                        isClippingParentContainsPoint(m_touchEndPosition);
    // Only after inside has been worked out, since that reads m_highlighted.
    setHighlighted(false);
    if (inside) {
        releaseUpEvent();
        if (m_touchCallback) m_touchCallback(this, TouchEventType::ENDED);
    } else if (m_touchCallback) {
        m_touchCallback(this, TouchEventType::CANCELED);
    }
}

void Widget::onTouchCancelled(Touch* touch, Event*) {
    if (!m_heldTouch) return;
    m_heldTouch = nullptr;
    RefPtr<Widget> keep(this);
    propagate(TouchEventType::CANCELED, touch);
    if (m_pressCancelled) return;
    setHighlighted(false);
    if (m_touchCallback) m_touchCallback(this, TouchEventType::CANCELED);
}

// Ends the press for the widget's own callback but leaves m_heldTouch set. Moves and the release
// therefore still reach propagate, which keeps a scroll view's drag going after it has taken the
// touch from a child.
void Widget::cancelPress() {
    if (m_pressCancelled) return;
    m_pressCancelled = true;
    setHighlighted(false);
    if (m_touchCallback) m_touchCallback(this, TouchEventType::CANCELED);
}

// A tap without a touch: BEGAN, click and ENDED come in the order of a real one, but ancestors are
// not told and the highlight does not change.
void Widget::activate() {
    if (!isPressable()) return;
    RefPtr<Widget> keep(this);
    if (m_touchCallback) m_touchCallback(this, TouchEventType::BEGAN);
    releaseUpEvent();
    if (m_touchCallback) m_touchCallback(this, TouchEventType::ENDED);
}

void Widget::releaseUpEvent() {
    if (m_clickCallback) m_clickCallback(this);
}

void Widget::propagate(TouchEventType event, Touch* touch) {
    if (!m_propagateTouchEvents) return;
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(event, this, touch);
}

// Passes the event on with the original sender, so an ancestor several levels up still knows which
// widget was touched. A widget with m_propagateTouchEvents off ends the chain.
void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) {
    if (!m_propagateTouchEvents) return;
    if (Widget* parent = getWidgetParent()) parent->interceptTouchEvent(event, sender, touch);
}

Widget* Widget::clone() const {
    Widget* copy = createCloneInstance();
    copy->copyProperties(this);
    copy->copyClonedWidgetChildren(this);
    return copy;
}

Widget* Widget::createCloneInstance() const { return Widget::create(); }

// Adds through Node, past an override of addChild that sends children elsewhere, as ScrollView's
// does. The entry in m_parts tells copyClonedWidgetChildren to leave the node out.
void Widget::addPart(Node* part, int localZOrder) {
    if (!part) return;
    m_parts.push_back(part);
    Node::addChild(part, localZOrder);
}

bool Widget::isPart(const Node* child) const {
    return std::find(m_parts.begin(), m_parts.end(), child) != m_parts.end();
}

void Widget::removeChild(Node* child, bool cleanup) {
    // Dropped first, so that m_parts keeps no pointer to a node that may be deleted.
    std::erase(m_parts, child);
    Node::removeChild(child, cleanup);
}

void Widget::removeAllChildrenWithCleanup(bool cleanup) {
    m_parts.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

namespace {

// Local z-order and content size are left to the caller: addChild takes the first, and the second
// depends on the kind of node.
void copyNodeProperties(Node* copy, const Node* model) {
    copy->setName(model->getName());
    copy->setTag(model->getTag());
    copy->setUserData(model->getUserData());
    copy->setAnchorPoint(model->getAnchorPoint());
    copy->setIgnoreAnchorPointForPosition(model->isIgnoreAnchorPointForPosition());
    copy->setPosition(model->getPosition());
    copy->setScale(model->getScaleX(), model->getScaleY());
    copy->setRotation(model->getRotation());
    copy->setVisible(model->isVisible());
    copy->setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    copy->setCascadeColorEnabled(model->isCascadeColorEnabled());
    copy->setOpacity(model->getOpacity());
    copy->setColor(model->getColor());
    copy->setGlobalZOrder(model->getGlobalZOrder());
}

// Declared ahead because cloneNode and cloneChildrenInto call each other.
Node* cloneNode(const Node* model);

void cloneChildrenInto(Node* copy, const Node* model) {
    for (const Node* child : model->getChildren()) {
        if (Node* childCopy = cloneNode(child)) copy->addChild(childCopy, child->getLocalZOrder());
    }
}

// The kinds a template is made of; widgets copy themselves.
Node* cloneNode(const Node* model) {
    // Returned at once, because clone copies the widget's properties and children itself.
    if (auto* widget = dynamic_cast<const Widget*>(model)) return widget->clone();
    Node* copy = nullptr;
    if (auto* label = dynamic_cast<const Label*>(model)) {
        Label* text = Label::createWithTTF(label->getString(), label->getFontFile(), label->getFontSize(),
                                           label->getDimensions(), label->getHorizontalAlignment(),
                                           label->getVerticalAlignment());
        text->setBold(label->isBold());
        text->setTextColor(label->getTextColor());
        copy = text;
    } else if (auto* sprite = dynamic_cast<const Sprite*>(model)) {
        Sprite* image = sprite->getSpriteFrame() ? Sprite::createWithSpriteFrame(sprite->getSpriteFrame()) : Sprite::create();
        image->setFlippedX(sprite->isFlippedX());
        image->setFlippedY(sprite->isFlippedY());
        image->setBlendMode(sprite->getBlendMode());
        copy = image;
    } else if (typeid(*model) == typeid(Node)) {
        // Reached by exact type only: a subclass would lose what it adds, so it is logged and left
        // out together with its children.
        copy = Node::create();
        copy->setContentSize(model->getContentSize());
    } else {
        log("Widget::clone: a child of kind %s cannot be copied; left out", typeid(*model).name());
        return nullptr;
    }
    copyNodeProperties(copy, model);
    cloneChildrenInto(copy, model);
    return copy;
}

}  // namespace

Node* Widget::cloneChild(const Node* model) { return cloneNode(model); }

void Widget::copyClonedWidgetChildren(const Widget* model) {
    for (Node* child : model->getChildren()) {
        // The copy made its own parts when it was created; copying the model's would double them.
        if (model->isPart(child)) continue;
        if (Node* copy = cloneNode(child)) addChild(copy, child->getLocalZOrder());
    }
}

void Widget::copyProperties(const Widget* model) {
    setName(model->getName());
    setTag(model->getTag());
    setUserData(model->getUserData());
    setLocalZOrder(model->getLocalZOrder());
    setGlobalZOrder(model->getGlobalZOrder());
    setAnchorPoint(model->getAnchorPoint());
    setIgnoreAnchorPointForPosition(model->isIgnoreAnchorPointForPosition());
    setPosition(model->getPosition());
    setScale(model->getScaleX(), model->getScaleY());
    setRotation(model->getRotation());
    setVisible(model->isVisible());
    setCascadeOpacityEnabled(model->isCascadeOpacityEnabled());
    setCascadeColorEnabled(model->isCascadeColorEnabled());
    setOpacity(model->getOpacity());
    setColor(model->getColor());
    m_swallowTouches = model->m_swallowTouches;
    m_propagateTouchEvents = model->m_propagateTouchEvents;
    m_touchCallback = model->m_touchCallback;
    m_clickCallback = model->m_clickCallback;
    copySpecialProperties(model);
    // Size last: the kind's own settings (a nine-slice flag, a text area) decide what it means.
    m_ignoreSize = model->m_ignoreSize;
    // Keeps the flag copied just above, which setContentSize would clear. It also runs
    // onSizeChanged, which fits the content that copySpecialProperties has set up.
    setContentSizeKeepingAdapt(model->getContentSize());
    m_enabled = model->m_enabled;
    m_bright = model->m_bright;
    updateLook();
    // Last, so that the listener picks up the m_swallowTouches copied earlier.
    setTouchEnabled(model->m_touchEnabled);
}

}  // namespace engine::ui
