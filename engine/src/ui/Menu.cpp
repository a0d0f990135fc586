#include <engine/ui/Menu.h>

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/base/Touch.h>
#include <engine/ui/MenuItem.h>

namespace engine {

namespace {

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

// Hidden or scaled to nothing, on the item or between it and the menu.
bool canBeHit(const Node* item, const Node* menu) {
    for (const Node* node = item; node && node != menu; node = node->getParent()) {
        if (!node->isVisible() || node->getScaleX() == 0 || node->getScaleY() == 0) return false;
    }
    return true;
}

}  // namespace

Menu* Menu::create() { return create({}); }

Menu* Menu::create(const std::vector<MenuItem*>& items) {
    auto* menu = engine::create<Menu>();
    if (!menu) return nullptr;
    for (MenuItem* item : items) menu->addItem(item);
    return menu;
}

bool Menu::init() {
    if (!Node::init()) return false;
    setPosition(0, 0);
    setCascadeOpacityEnabled(true);
    m_listener = EventListenerTouchOneByOne::create();
    m_listener->setSwallowTouches(true);
    m_listener->onTouchBegan = [this](Touch* touch, Event*) {
        if (!m_enabled || m_selected) return false;
        m_selected = itemForTouch(touch);
        if (!m_selected) return false;
        m_selected->selected();
        return true;
    };
    m_listener->onTouchMoved = [this](Touch* touch, Event*) {
        MenuItem* current = itemForTouch(touch);
        if (current == m_selected) return;
        if (m_selected) m_selected->unselected();
        m_selected = current;
        if (m_selected) m_selected->selected();
    };
    m_listener->onTouchEnded = [this](Touch* touch, Event*) {
        RefPtr<Menu> keep(this);
        RefPtr<MenuItem> item(m_selected);
        m_selected = nullptr;
        if (!item) return;
        item->unselected();
        // The item or the menu may have been disabled or hidden during the press.
        if (m_enabled && isShown() && itemForTouch(touch) == item) item->activate();
    };
    m_listener->onTouchCancelled = [this](Touch*, Event*) {
        if (m_selected) m_selected->unselected();
        m_selected = nullptr;
    };
    registerListener();
    return true;
}

Menu::~Menu() {
    if (m_listener) dispatcher()->forgetEventListener(m_listener);
}

void Menu::registerListener() {
    if (!m_listener->isRegistered()) dispatcher()->addEventListenerWithSceneGraphPriority(m_listener, this);
}

void Menu::onEnter() {
    Node::onEnter();
    // A cleanup (removal from a parent) drops the listener; a menu added again takes touches again.
    registerListener();
}

void Menu::onExit() {
    // A press cannot end while the menu is away, and a kept menu must take the next one.
    if (m_selected) m_selected->unselected();
    m_selected = nullptr;
    Node::onExit();
}

bool Menu::isShown() const {
    if (!isRunning()) return false;
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible() || node->getScaleX() == 0 || node->getScaleY() == 0) return false;
    }
    return true;
}

void Menu::addItem(MenuItem* item) { addChild(item); }

void Menu::removeChild(Node* child, bool cleanup) {
    if (child == m_selected) m_selected = nullptr;
    Node::removeChild(child, cleanup);
}

MenuItem* Menu::itemForTouch(const Touch* touch) const {
    const Vec2 location = touch->getLocation();
    const auto& children = getChildren();
    // Topmost first: the reverse of drawing order.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isEnabled() || !canBeHit(item, this)) continue;
        if (item->rect().containsPoint(item->convertToNodeSpace(location))) return item;
    }
    return nullptr;
}

}  // namespace engine
