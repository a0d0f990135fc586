// The element of the scene graph: a transformed, tinted container of children that can run
// actions, per-frame updates and timers.
//
//   auto* badge = engine::Node::create();
//   badge->setPosition(512, 384);
//   badge->setAnchorPoint({0.5f, 0.5f});
//   parent->addChild(badge, 10);   // drawn above siblings with a lower local z
#pragma once

#include <engine/base/Ref.h>
#include <engine/base/Types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Action;
class Renderer;
class Scene;
class SpriteFrame;
class Touch;

// A node of the scene graph. Position is where the anchor point sits in the parent's space (y up,
// origin bottom left); local coordinates start at the node's bottom-left corner. Rotation is in
// degrees, clockwise positive, about the anchor. Children are kept sorted by local z, ties by the
// order they were added or re-ordered (later on top). While a node is not running (not in the
// running scene), its actions, updates, timers and scene-graph touch listeners are paused.
class Node : public Ref {
    ENGINE_CREATABLE;

public:
    static constexpr int INVALID_TAG = -1;
    // Bit of `flags` in draw(): the world transform differs from the one of the last drawn frame.
    static constexpr uint32_t FLAG_TRANSFORM_CHANGED = 1u << 0;

    static Node* create();
    // Second construction step of create(); subclasses call the base and return false on failure.
    virtual bool init();

    // ---- tree ----
    // Every overload ends in addChild(child, localZOrder), so overriding that one sees every child.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    virtual void addChild(Node* child, int localZOrder, const std::string& name);
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }

    // The children in drawing order (local z, then insertion).
    const std::vector<Node*>& getChildren() const;
    size_t getChildrenCount() const { return m_children.size(); }
    // First child (in drawing order) with this tag or name; null when none.
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    Node* getParent() const { return m_parent; }
    // The scene at the root of this node's tree; null when the root is not a scene.
    Scene* getScene() const;

    // ---- identity ----
    void setTag(int tag) { m_tag = tag; }
    int getTag() const { return m_tag; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& getName() const { return m_name; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }

    // ---- order ----
    // A new local z also moves the node above its new siblings of equal z.
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return m_localZOrder; }
    // A non-zero global z lifts the node and its subtree out of tree order: drawn and touched
    // after (positive) or before (negative) every node of global z 0, in rising order.
    void setGlobalZOrder(float z);
    float getGlobalZOrder() const { return m_globalZOrder; }
    // The global z that applies to this node: its own or that of its nearest lifted ancestor.
    float getEffectiveGlobalZOrder() const;
    void reorderChild(Node* child, int localZOrder);

    // ---- geometry ----
    void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return m_position; }
    void setPositionX(float x) { setPosition(Vec2(x, m_position.y)); }
    void setPositionY(float y) { setPosition(Vec2(m_position.x, y)); }
    float getPositionX() const { return m_position.x; }
    float getPositionY() const { return m_position.y; }
    // Any real pair: (0, 0) is the bottom-left corner, (1, 1) the top right.
    void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return m_anchorPoint; }
    // Anchor times content size, so a node of zero size is not moved by its anchor.
    const Vec2& getAnchorPointInPoints() const { return m_anchorPointInPoints; }
    // When set, the position places the node's origin instead of its anchor (scenes and layers);
    // rotation and scale still turn about the anchor.
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return m_ignoreAnchorPointForPosition; }
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return m_contentSize; }
    void setScale(float scale) { setScale(scale, scale); }
    void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { setScale(scaleX, m_scaleY); }
    void setScaleY(float scaleY) { setScale(m_scaleX, scaleY); }
    // The x scale; meant for nodes scaled uniformly.
    float getScale() const { return m_scaleX; }
    float getScaleX() const { return m_scaleX; }
    float getScaleY() const { return m_scaleY; }
    // Degrees, clockwise positive.
    void setRotation(float degrees);
    float getRotation() const { return m_rotation; }

    // ---- transforms, boxes and conversions ----
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    // The content rectangle after scale and rotation, axis-aligned, in the parent's space.
    Rect getBoundingBox() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // As above, with node coordinates measured from the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch* touch) const;
    Vec2 convertTouchToNodeSpaceAR(const Touch* touch) const;

    // ---- look ----
    virtual void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return m_opacity; }
    // Own opacity times the parent's displayed opacity / 255 when the parent cascades opacity.
    uint8_t getDisplayedOpacity() const;
    void setCascadeOpacityEnabled(bool enabled) { m_cascadeOpacity = enabled; }
    bool isCascadeOpacityEnabled() const { return m_cascadeOpacity; }
    // A multiplicative tint of the node's own image.
    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return m_color; }
    // Own colour times the parent's displayed colour when the parent cascades colour (off by default).
    Color3B getDisplayedColor() const;
    void setCascadeColorEnabled(bool enabled) { m_cascadeColor = enabled; }
    bool isCascadeColorEnabled() const { return m_cascadeColor; }
    // The text the node shows, for tests that find nodes by what the player reads; "" for none.
    virtual std::string getShownText() const { return ""; }
    // The frame an image node shows; frame animations set it. Nodes without an image ignore it.
    virtual void setDisplayFrame(SpriteFrame* frame);
    virtual SpriteFrame* getDisplayFrame() const { return nullptr; }

    // ---- drawing ----
    // Draws children of negative local z, then this node's own image, then the other children.
    // Hidden nodes are skipped with their subtree; a node of displayed opacity 0 skips its own image;
    // a lifted node (non-zero global z) is skipped too, as the director draws it in its own pass.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags);
    // The node's own image; nothing for a plain node.
    virtual void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags);

    // ---- life cycle ----
    // Called when the node joins / leaves the running scene; overrides call the base.
    virtual void onEnter();
    virtual void onExit();
    // Stops actions, timers, updates and touch listeners of this node and its subtree.
    virtual void cleanup();
    bool isRunning() const { return m_running; }
    // Whether the node is running inside the director's running scene.
    bool isInRunningScene() const;
    // Pauses / resumes this node's actions, updates, timers and scene-graph listeners.
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // ---- actions ----
    // Starts an action on this node and returns it. Actions run in the order they were started.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- updates and timers ----
    // Calls update(dt) every frame while the node runs.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt);
    // Calls `callback` once, on the first frame whose accumulated time reaches `delay`. A pending
    // timer of the same key is replaced.
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    // Calls `callback` every `interval` seconds until unscheduled.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    // Calls `callback` first after `delay`, then every `interval`, `repeat` more times.
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;

protected:
    Node();
    ~Node() override;

    // Puts the children in drawing order when an addition or re-ordering left them unsorted.
    void sortAllChildren() const;

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, size_t index, bool cleanup);
    // Visits the child at `index`; returns the index the walk continues after.
    size_t visitChild(size_t index, Renderer& renderer, const AffineTransform& world, uint32_t flags);
    // Whether this node and every node below it with children of its own cascade their opacity.
    bool cascadesThroughout() const;
    // Appends this subtree in drawing order, leaving out hidden nodes and lifted descendants.
    void appendInDrawOrder(std::vector<Node*>& out, bool isGroupRoot);
    // Every node with a global z, in the order they were lifted; their scenes draw them.
    static std::vector<Node*>& liftedNodes();
    friend class Scene;
    friend class Director;

    // The lifted node the director is drawing; other lifted nodes met on the way wait for their pass.
    static Node* s_visitGroupRoot;

    Node* m_parent = nullptr;
    mutable std::vector<Node*> m_children;
    mutable bool m_childrenSorted = true;
    uint64_t m_orderOfArrival = 0;

    int m_tag = INVALID_TAG;
    std::string m_name;
    void* m_userData = nullptr;
    int m_localZOrder = 0;
    float m_globalZOrder = 0;

    Vec2 m_position;
    Vec2 m_anchorPoint;
    Vec2 m_anchorPointInPoints;
    Size m_contentSize;
    float m_scaleX = 1;
    float m_scaleY = 1;
    float m_rotation = 0;
    bool m_ignoreAnchorPointForPosition = false;
    mutable AffineTransform m_transform;
    mutable bool m_transformDirty = true;
    // The world transform of the last drawn frame, to tell draw() whether it moved.
    AffineTransform m_lastWorldTransform;
    bool m_drawnBefore = false;

    bool m_visible = true;
    uint8_t m_opacity = 255;
    Color3B m_color;
    bool m_cascadeOpacity = false;
    bool m_cascadeColor = false;

    bool m_running = false;
    bool m_paused = false;
    bool m_updateScheduled = false;
};

}  // namespace engine
