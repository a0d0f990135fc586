/*
 * Keeps the tree of nodes and, for each node, its geometry, look and life cycle. A parent retains
 * its children, while the link back to the parent is a plain pointer that removal clears. Children
 * are sorted lazily by local z and arrival, and visit walks them in that order, drawing the node
 * itself between negative and other z values. World transforms, opacity and colour are worked out
 * from the parents on demand, so a change touches just one node. Actions and timers live in
 * ActionManager and Scheduler, which know the node by pointer and are told when it is cleaned up
 * or destroyed.
 */
#include <engine/scene/Node.h>

#include <engine/base/Log.h>
#include <engine/base/Touch.h>
#include <engine/render/Renderer.h>
#include <engine/scene/Action.h>
#include <engine/scene/ActionManager.h>
#include <engine/scene/NodeWatcher.h>
#include <engine/scene/Scene.h>
#include <engine/scene/Scheduler.h>

#include <engine/base/ThreadCheck.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <numbers>

namespace engine {

// A node with a global z is skipped by visit unless this points to it, which marks it as the root
// of the group being drawn.
Node* Node::s_visitGroupRoot = nullptr;

namespace {
// Stamps additions and re-orderings, so that among equal local z the later one is drawn on top.
uint64_t g_orderOfArrival = 0;

// A node as a log line names it: its name, else its kind, with its address to tell twins apart.
std::string describe(const Node* node) {
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(node));
    const std::string& name = node->getName();
    return (name.empty() ? std::string("a ") + typeid(*node).name() : "\"" + name + "\"") + " (" + address + ")";
}

// Children held during a walk that may remove some of them.
std::vector<RefPtr<Node>> retainedCopy(const std::vector<Node*>& children) {
    return {children.begin(), children.end()};
}
}  // namespace

Node::Node() = default;

Node::~Node() {
    for (Node* child : m_children) {
        // A child may outlive this node if others retain it, so its parent pointer must be cleared
        // before the reference is given up.
        child->m_parent = nullptr;
        child->release();
    }
    m_children.clear();
    // No manager may keep a pointer to a dead node, cleaned up or not.
    ActionManager::getInstance().removeAllActionsFromTarget(this);
    Scheduler::getInstance().unscheduleAllForTarget(this);
    if (m_updateScheduled) {
        Scheduler::getInstance().unscheduleUpdate(this);
    }
    // Quietly: the listeners' callbacks may reach the parts of this node already destroyed.
    NodeWatcher::tellDestroyed(this);
    // The list holds plain pointers, so a lifted node has to take itself out.
    if (m_globalZOrder != 0) {
        std::erase(liftedNodes(), this);
    }
}

Node* Node::create() {
    return engine::create<Node>();
}

bool Node::init() {
    return true;
}

// ---- tree ----

void Node::addChild(Node* child) {
    if (child != nullptr) {
        // Without an explicit order the child keeps the local z it already has.
        addChild(child, child->m_localZOrder);
    }
}

void Node::addChild(Node* child, int localZOrder) {
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child != nullptr) {
        // Set before the insertion, because a running parent calls the child's onEnter from there
        // and that may already look at the tag.
        child->m_tag = tag;
        addChild(child, localZOrder);
    }
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child != nullptr) {
        child->m_name = name;
        addChild(child, localZOrder);
    }
}

// All addChild overloads end here. A child that is null, has a parent already or would close a
// loop is refused and the tree stays as it was.
void Node::insertChild(Node* child, int localZOrder) {
    if (child == nullptr) {
        return;
    }
    ENGINE_ASSERT_MAIN_THREAD("Node::addChild");
    if (child->m_parent != nullptr) {
        log("Node::addChild: %s already has a parent (%s); not added to %s", describe(child).c_str(),
            describe(child->m_parent).c_str(), describe(this).c_str());
        return;
    }
    // A child that is this node or one of its ancestors would close a loop in the tree.
    for (const Node* node = this; node != nullptr; node = node->m_parent) {
        if (node == child) {
            log("Node::addChild: %s is %s %s; not added, the tree would loop", describe(child).c_str(),
                child == this ? "the same node as" : "an ancestor of", describe(this).c_str());
            return;
        }
    }
    child->retain();
    child->m_parent = this;
    child->m_localZOrder = localZOrder;
    child->m_orderOfArrival = ++g_orderOfArrival;
    // Appending keeps a sorted list sorted unless the last child has a higher z. After children
    // with z 0 and 5, another 5 fits because it arrived later, while a 3 forces a sort.
    if (!m_children.empty() && m_children.back()->m_localZOrder > localZOrder) {
        m_childrenSorted = false;
    }
    m_children.push_back(child);
    // Last, so that onEnter finds the child fully linked. If this node is not running yet, the
    // child enters together with it later.
    if (m_running) {
        child->onEnter();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    ENGINE_ASSERT_MAIN_THREAD("Node::removeChild");
    // A node that is not a direct child is ignored.
    auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it != m_children.end()) {
        detachChild(child, static_cast<size_t>(it - m_children.begin()), cleanup);
    }
}

// Takes one child out in a fixed order: exit, cleanup, unlink, release. During the two callbacks
// the child still has its parent and its place in the list.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (child->m_running) {
        child->onExit();
    }
    if (cleanup) {
        child->cleanup();
    }
    // onExit or cleanup may have re-ordered the children.
    if (index >= m_children.size() || m_children[index] != child) {
        auto it = std::find(m_children.begin(), m_children.end(), child);
        // The callback has already removed the child, so the parent's reference is gone and must
        // not be released again.
        if (it == m_children.end()) {
            return;
        }
        index = static_cast<size_t>(it - m_children.begin());
    }
    // One parent: the child is in this node's list exactly once.
    assert(child->m_parent == this && std::count(m_children.begin(), m_children.end(), child) == 1);
    // Erasing keeps the order of the others, so the sorted flag remains valid.
    m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->m_parent = nullptr;
    // Comes last because it may destroy the child.
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) {
        removeChild(child, cleanup);
    }
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) {
        removeChild(child, cleanup);
    }
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children;
    // The list is taken away first, so callbacks that add or remove children work on the new,
    // empty m_children and cannot disturb this loop. Children added meanwhile stay.
    children.swap(m_children);
    m_childrenSorted = true;
    for (Node* child : children) {
        if (child->m_running) {
            child->onExit();
        }
        if (cleanup) {
            child->cleanup();
        }
        child->m_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (m_parent != nullptr) {
        m_parent->removeChild(this, cleanup);
    }
}

void Node::sortAllChildren() const {
    if (m_childrenSorted) {
        return;
    }
    // Arrival numbers are unique, so the order is fully determined although std::sort is not
    // stable. Pairs of z and arrival (0,7), (-1,9), (0,3) become (-1,9), (0,3), (0,7).
    std::sort(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        return a->m_localZOrder != b->m_localZOrder ? a->m_localZOrder < b->m_localZOrder
                                                    : a->m_orderOfArrival < b->m_orderOfArrival;
    });
    m_childrenSorted = true;
    assert(std::is_sorted(m_children.begin(), m_children.end(), [](const Node* a, const Node* b) {
        return a->m_localZOrder < b->m_localZOrder;
    }));
}

const std::vector<Node*>& Node::getChildren() const {
    // The result refers to the live list, so adding, removing or sorting children while iterating
    // over it can invalidate iterators or shift elements.
    sortAllChildren();
    return m_children;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : getChildren()) {
        // With duplicate tags the child drawn first wins, since the search follows the sorted
        // order.
        if (child->m_tag == tag) {
            return child;
        }
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : getChildren()) {
        if (child->m_name == name) {
            return child;
        }
    }
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->m_parent != nullptr) {
        root = root->m_parent;
    }
    // The result is null when the topmost node is not a Scene, as in a tree that has not been
    // attached to one.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// ---- order ----

void Node::setLocalZOrder(int z) {
    if (z == m_localZOrder) {
        return;
    }
    m_localZOrder = z;
    // A new z also counts as a new arrival, so the node goes on top of siblings with the same z.
    // Setting the z it already has returns above and keeps its place.
    m_orderOfArrival = ++g_orderOfArrival;
    if (m_parent != nullptr) {
        // The sort itself waits until the order is next needed, so many changes in a row cost one
        // sort.
        m_parent->m_childrenSorted = false;
    }
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (child != nullptr && child->m_parent == this) {
        child->setLocalZOrder(localZOrder);
    }
}

void Node::setGlobalZOrder(float z) {
    if (z == m_globalZOrder) {
        return;
    }
    // Keeps the rule that a node is in liftedNodes exactly when its global z is not 0. Going from
    // 0 to 5 adds it, 5 to 7 leaves the list alone, and 7 to 0 removes it.
    if (m_globalZOrder == 0) {
        liftedNodes().push_back(this);
    } else if (z == 0) {
        std::erase(liftedNodes(), this);
    }
    m_globalZOrder = z;
}

std::vector<Node*>& Node::liftedNodes() {
    // Never destroyed: lifted nodes may die during static destruction.
    static auto* lifted = new std::vector<Node*>();
    return *lifted;
}

float Node::getEffectiveGlobalZOrder() const {
    for (const Node* node = this; node != nullptr; node = node->m_parent) {
        if (node->m_globalZOrder != 0) {
            // The nearest non-zero value wins, starting with the node's own, so descendants share
            // the order of the lifted node above them.
            return node->m_globalZOrder;
        }
    }
    return 0;
}

// ---- geometry ----

void Node::setPosition(const Vec2& position) {
    if (position != m_position) {
        m_position = position;
        // Only this node's matrix is marked. Children need no mark, since their world transforms
        // are put together from the parents each time.
        m_transformDirty = true;
    }
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (anchor != m_anchorPoint) {
        m_anchorPoint = anchor;
        // The anchor is a fraction of the size, kept in points as well: (0.5, 0.5) on 200 by 100
        // gives (100, 50).
        m_anchorPointInPoints = Vec2(anchor.x * m_contentSize.width, anchor.y * m_contentSize.height);
        m_transformDirty = true;
    }
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore != m_ignoreAnchorPointForPosition) {
        m_ignoreAnchorPointForPosition = ignore;
        m_transformDirty = true;
    }
}

void Node::setContentSize(const Size& size) {
    if (size != m_contentSize) {
        m_contentSize = size;
        // The anchor in points depends on the size, so it has to follow here too, before the
        // matrix is rebuilt.
        m_anchorPointInPoints = Vec2(m_anchorPoint.x * size.width, m_anchorPoint.y * size.height);
        m_transformDirty = true;
    }
}

void Node::setScale(float scaleX, float scaleY) {
    if (scaleX != m_scaleX || scaleY != m_scaleY) {
        m_scaleX = scaleX;
        m_scaleY = scaleY;
        m_transformDirty = true;
    }
}

void Node::setRotation(float degrees) {
    if (degrees != m_rotation) {
        m_rotation = degrees;
        m_transformDirty = true;
    }
}

// ---- transforms ----

const AffineTransform& Node::getNodeToParentTransform() const {
    if (m_transformDirty) {
        float cs = 1;
        float sn = 0;
        // Without rotation the matrix keeps an exact 1 and 0 and the trigonometry is saved.
        if (m_rotation != 0) {
            const double radians = static_cast<double>(m_rotation) * std::numbers::pi / 180.0;
            cs = static_cast<float>(std::cos(radians));
            sn = static_cast<float>(std::sin(radians));
        }
        // p_parent = position + R(clockwise) * S * (p - anchor), y up.
        const float a = m_scaleX * cs;
        const float b = -m_scaleX * sn;
        const float c = m_scaleY * sn;
        const float d = m_scaleY * cs;
        const Vec2 anchor = m_anchorPointInPoints;
        Vec2 pivot = m_position;
        // Shifting the pivot puts the node's origin at the position, while rotation and scale
        // still turn around the anchor. At position 10 with the anchor at 50 and no scale or
        // rotation, the origin lands at 10 instead of -40.
        if (m_ignoreAnchorPointForPosition) {
            pivot += anchor;
        }
        m_transform = {a, b, c, d, pivot.x - (a * anchor.x + c * anchor.y),
                       pivot.y - (b * anchor.x + d * anchor.y)};
        m_transformDirty = false;
    }
    return m_transform;
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().invert();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform transform = getNodeToParentTransform();
    for (const Node* node = m_parent; node != nullptr; node = node->m_parent) {
        // The child's transform goes first and the parent's second; the order matters, and visit
        // uses the same one.
        transform = AffineTransform::concat(transform, node->getNodeToParentTransform());
    }
    return transform;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().invert();
}

Rect Node::getBoundingBox() const {
    // The box is in the parent's space, not the world's, and covers this node's own content
    // without its children.
    return getNodeToParentTransform().apply(Rect(Vec2::ZERO, m_contentSize));
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // The result is relative to the anchor: with the anchor at (50,50), the node point (60,50)
    // becomes (10,0).
    return convertToNodeSpace(worldPoint) - m_anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + m_anchorPointInPoints);
}

Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

Vec2 Node::convertTouchToNodeSpaceAR(const Touch* touch) const {
    return convertToNodeSpaceAR(touch->getLocation());
}

// ---- look ----

void Node::setVisible(bool visible) {
    m_visible = visible;
}

void Node::setOpacity(uint8_t opacity) {
    m_opacity = opacity;
}

uint8_t Node::getDisplayedOpacity() const {
    if (m_parent != nullptr && m_parent->m_cascadeOpacity) {
        // Follows the parents upwards until one does not cascade. 128 under a parent showing 128
        // gives 64, rounded down.
        return static_cast<uint8_t>(m_opacity * m_parent->getDisplayedOpacity() / 255);
    }
    return m_opacity;
}

void Node::setColor(const Color3B& color) {
    m_color = color;
}

Color3B Node::getDisplayedColor() const {
    // Works like the opacity, channel by channel, but under its own cascade flag.
    if (m_parent != nullptr && m_parent->m_cascadeColor) {
        const Color3B parent = m_parent->getDisplayedColor();
        return {static_cast<uint8_t>(m_color.r * parent.r / 255), static_cast<uint8_t>(m_color.g * parent.g / 255),
                static_cast<uint8_t>(m_color.b * parent.b / 255)};
    }
    return m_color;
}

void Node::setDisplayFrame(SpriteFrame*) {}

// ---- drawing ----

bool Node::cascadesThroughout() const {
    // The flag of a node matters to its children alone, so children without children of their own
    // are not asked.
    if (!m_cascadeOpacity) return false;
    for (const Node* child : m_children)
        if (!child->m_children.empty() && !child->cascadesThroughout()) return false;
    return true;
}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t) {
    // An invisible node hides its whole subtree. A lifted node is left out of its parent's walk
    // and drawn as the root of its own group.
    if (!m_visible || (m_globalZOrder != 0 && this != s_visitGroupRoot)) {
        return;
    }
    const uint8_t shown = getDisplayedOpacity();
    // Faded out, and every node below takes its opacity from its parent: none of it can show.
    if (shown == 0 && (m_children.empty() || cascadesThroughout())) {
        renderer.noteCulled();
        return;
    }
    const AffineTransform world = AffineTransform::concat(getNodeToParentTransform(), parentTransform);
    uint32_t flags = 0;
    // Comparing the world matrix also catches a move of any ancestor, so the flags passed by the
    // parent are not needed.
    if (!m_drawnBefore || world != m_lastWorldTransform) {
        flags |= FLAG_TRANSFORM_CHANGED;
    }
    m_lastWorldTransform = world;
    m_drawnBefore = true;

    // The loops below rely on this order: children with negative z come first, then the node, then
    // the rest. With z values -1, 0 and 2 the node is drawn after the first child.
    sortAllChildren();
    size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i) {
        i = visitChild(i, renderer, world, flags);
    }
    // A node can be fully transparent while children that do not cascade still show, so just its
    // own drawing is skipped.
    if (shown > 0) {
        draw(renderer, world, flags);
    }
    for (; i < m_children.size(); ++i) {
        i = visitChild(i, renderer, world, flags);
    }
}

size_t Node::visitChild(size_t index, Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    // The child may remove itself (or others) while it draws: it stays alive until it is done, and
    // the walk goes on after it, or at its old place when it left.
    RefPtr<Node> child(m_children[index]);
    child->visit(renderer, world, flags);
    if (index < m_children.size() && m_children[index] == child.get()) {
        return index;
    }
    auto it = std::find(m_children.begin(), m_children.end(), child.get());
    if (it != m_children.end()) {
        // The child changed its place, so the walk goes on from where it stands now.
        return static_cast<size_t>(it - m_children.begin());
    }
    // Callbacks may have left the list unsorted, and the caller's test for negative z depends on
    // the order.
    sortAllChildren();
    // If the child at index 0 removes itself, this returns the largest size_t and the caller's ++
    // makes it 0 again, where the next child now is.
    return index - 1;  // the next child moved into this place; size_t wraps and ++ brings it back
}

void Node::draw(Renderer&, const AffineTransform&, uint32_t) {}

// Collects the nodes in the order visit would draw them, without drawing. Opacity is not looked
// at, so faded nodes are listed too. Lifted descendants are left out, because they belong to
// groups of their own.
void Node::appendInDrawOrder(std::vector<Node*>& out, bool isGroupRoot) {
    if (!m_visible || (m_globalZOrder != 0 && !isGroupRoot)) {
        return;
    }
    sortAllChildren();
    size_t i = 0;
    for (; i < m_children.size() && m_children[i]->m_localZOrder < 0; ++i) {
        m_children[i]->appendInDrawOrder(out, false);
    }
    out.push_back(this);
    for (; i < m_children.size(); ++i) {
        m_children[i]->appendInDrawOrder(out, false);
    }
}

// ---- life cycle ----

void Node::onEnter() {
    // Set before the walk, so a child added by a callback is entered by insertChild at once; the
    // test on m_running below then keeps it from entering twice.
    m_running = true;
    // Children added meanwhile enter through addChild; removed ones stay alive until the walk ends.
    for (const RefPtr<Node>& child : retainedCopy(m_children)) {
        if (!child->m_running && child->m_parent == this) {
            child->onEnter();
        }
    }
}

void Node::onExit() {
    // Cleared first, so a child added by a callback during the exit is not entered.
    m_running = false;
    for (const RefPtr<Node>& child : retainedCopy(m_children)) {
        if (child->m_running && child->m_parent == this) {
            child->onExit();
        }
    }
}

void Node::cleanup() {
    // Ends everything that acts on this node, then does the same for the subtree. Children stay
    // attached, and a node that is kept can be used again.
    stopAllActions();
    unscheduleAllCallbacks();
    NodeWatcher::tellCleanedUp(this);
    for (const RefPtr<Node>& child : retainedCopy(m_children)) {
        child->cleanup();
    }
}

bool Node::isInRunningScene() const {
    if (!m_running) {
        return false;
    }
    const Scene* running = Scene::getRunning();
    // A node can be running under a root other than the running scene, so both conditions are
    // tested.
    return running != nullptr && getScene() == running;
}

void Node::pause() {
    // Concerns this node alone, not its children. ActionManager skips a paused target, so its
    // actions keep their state and go on after resume.
    m_paused = true;
}

void Node::resume() {
    m_paused = false;
}

// ---- actions ----

Action* Node::runAction(Action* action) {
    ActionManager::getInstance().addAction(action, this);
    // The action is returned even if the manager refused it, so the result does not tell whether
    // it is running.
    return action;
}

void Node::stopAllActions() {
    ActionManager::getInstance().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    // The target is compared so that one node cannot stop an action that runs on another.
    if (action != nullptr && action->getTarget() == this) {
        ActionManager::getInstance().removeAction(action);
    }
}

void Node::stopActionByTag(int tag) {
    ActionManager::getInstance().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    return ActionManager::getInstance().getActionByTag(tag, this);
}

size_t Node::getNumberOfRunningActions() const {
    return ActionManager::getInstance().getNumberOfRunningActionsInTarget(this);
}

// ---- updates and timers ----

void Node::scheduleUpdate() {
    // The flag keeps the node from being registered twice and lets unscheduleUpdate skip the
    // scheduler when there is nothing to undo.
    if (!m_updateScheduled) {
        m_updateScheduled = true;
        Scheduler::getInstance().scheduleUpdate(this);
    }
}

void Node::unscheduleUpdate() {
    if (m_updateScheduled) {
        m_updateScheduled = false;
        Scheduler::getInstance().unscheduleUpdate(this);
    }
}

void Node::update(float) {}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // No repeats: the callback is due once, after the delay.
    Scheduler::getInstance().schedule(std::move(callback), this, 0, 0, delay, key, this);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    // The interval also serves as the delay, so the first call waits as long as the later ones.
    schedule(std::move(callback), interval, Scheduler::REPEAT_FOREVER, interval, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    Scheduler::getInstance().schedule(std::move(callback), this, interval, repeat, delay, key,
                                                      this);
}

void Node::unschedule(const std::string& key) {
    Scheduler::getInstance().unschedule(key, this);
}

void Node::unscheduleAllCallbacks() {
    Scheduler::getInstance().unscheduleAllForTarget(this);
    // Called as well because it clears m_updateScheduled; with the flag left set, a later
    // scheduleUpdate would do nothing.
    unscheduleUpdate();
}

bool Node::isScheduled(const std::string& key) const {
    return Scheduler::getInstance().isScheduled(key, this);
}

}  // namespace engine
