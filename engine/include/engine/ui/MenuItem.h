// The base of menu entries: something a Menu can select, unselect and activate.
//
//   item->setCallback([](engine::Ref* sender) { ... });
//   item->enlargeTouchArea(50);   // 25 more on every side; what it shows stays where it was
#pragma once

#include <engine/scene/Node.h>

#include <functional>

namespace engine {

// Hit inside its own content rectangle; opacity cascades to what it shows.
class MenuItem : public Node {
    ENGINE_CREATABLE;

public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = nullptr);
    bool init() override;

    void setCallback(Callback callback) { m_callback = std::move(callback); }
    // Runs the callback, when the item is enabled.
    virtual void activate();
    // The finger is on the item / left it.
    virtual void selected();
    virtual void unselected();
    bool isSelected() const { return m_selected; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The touch rectangle in the item's own space.
    Rect rect() const { return Rect(Vec2::ZERO, getContentSize()); }
    // Grows the item by `amount` in width and height, half on each side, and moves the children
    // by half of it, so the same picture sits in a larger touch area.
    void enlargeTouchArea(float amount);

protected:
    MenuItem() = default;

private:
    Callback m_callback;
    bool m_selected = false;
    bool m_enabled = true;
};

}  // namespace engine
