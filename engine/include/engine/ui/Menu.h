// A container of menu items that turns touches into item selection and activation.
//
//   auto* menu = engine::Menu::create({backItem, infoItem});   // at (0, 0): items use the
//   layer->addChild(menu, 11);                                  // parent's coordinates
#pragma once

#include <engine/scene/Node.h>

#include <vector>

namespace engine {

class EventListenerTouchOneByOne;
class MenuItem;
class Touch;

// One swallowing listener: a touch is claimed only on a visible, enabled item (topmost first),
// tested in the item's own content rectangle; the item is selected on the press, unselected when
// the finger leaves it, and activated when released over it while it and the menu are still
// enabled and shown. A visible menu takes touches even
// when faded out. Opacity cascades to the items.
class Menu : public Node {
    ENGINE_CREATABLE;

public:
    static Menu* create();
    static Menu* create(const std::vector<MenuItem*>& items);
    bool init() override;

    void addItem(MenuItem* item);
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }
    // The item under the finger now; null when none.
    MenuItem* getSelectedItem() const { return m_selected; }

    void onEnter() override;
    // Drops the press under way: an item is activated only by a release the menu sees while shown.
    void onExit() override;
    void removeChild(Node* child, bool cleanup = true) override;

    ~Menu() override;

protected:
    Menu() = default;

private:
    MenuItem* itemForTouch(const Touch* touch) const;
    void registerListener();
    bool isShown() const;

    bool m_enabled = true;
    MenuItem* m_selected = nullptr;  // one of the children
    RefPtr<EventListenerTouchOneByOne> m_listener;
};

}  // namespace engine
