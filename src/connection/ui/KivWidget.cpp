#include "connection/ui/KivWidget.h"

#include "connection/ui/KivConnectionUtils.h"

#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float LOOK_SCALE = 1.3f;
// A full change of the light takes this long.
constexpr float LIGHT_SECONDS = 0.3f;
constexpr float NAME_GAP = 8.0f;
// The name may reach into the room the chooser keeps between tiles (four fifths of a tile's
// width), leaving a fifth of a tile clear between two names.
constexpr float NAME_ROOM = 1.6f;
// Below this a name is hard to read: one still too wide there loses its end instead.
constexpr float NAME_MIN_SCALE = 0.6f;

// The text without its last character (a UTF-8 code point, never cut in half) and the spaces
// before it.
std::string withoutLastCharacter(std::string text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

}  // namespace

KivWidget* KivWidget::create(bool selected, int index)
{
    // Returned autoreleased: the caller has to add it to a parent or retain it to keep it.
    auto* widget = new KivWidget();
    if (!widget->init(selected, index)) {
        delete widget;
        return nullptr;
    }
    widget->autorelease();
    return widget;
}

bool KivWidget::init(bool selected, int index)
{
    if (!Node::init()) {
        return false;
    }
    m_selectedLook = engine::Sprite::create("kivcon_selected_kiv.png");
    m_selectedLook->setScale(LOOK_SCALE);
    m_selectedLook->setAnchorPoint({0.5f, 1.0f});
    m_unselectedLook = engine::Sprite::create("kivcon_unselected_kiv.png");
    m_unselectedLook->setScale(LOOK_SCALE);
    m_unselectedLook->setVisible(false);
    m_numberedLook = engine::Sprite::create("kivcon_kiv.png");
    m_numberedLook->setScale(LOOK_SCALE);
    auto* number = engine::Label::createWithTTF(std::to_string(index + 1), KivConnectionUtils::FontLight, 26);
    number->setColor(engine::Color3B::WHITE);
    number->setAnchorPoint({0.5f, 0.5f});
    number->setPosition(38.0f, 40.0f);
    m_numberedLook->addChild(number);
    m_numberedLook->setVisible(!selected);

    const engine::Size look = m_selectedLook->getContentSize();
    m_lightHolder = engine::Node::create();
    m_lightHolder->setCascadeOpacityEnabled(true);
    m_lightHolder->setPosition(look.width * 0.5f, look.height * 0.35f);
    m_lightHolder->setOpacity(0);
    m_light = engine::Sprite::create("kivcon_light_green.png");
    m_light->setOpacity(0);
    m_light->setScale(1.1f);
    m_light->setAnchorPoint({0.0f, 0.0f});
    m_lightHolder->addChild(m_light);
    m_selectedLook->addChild(m_lightHolder);

    m_name = engine::Label::createWithTTF("?", KivConnectionUtils::FontLight, 22);
    m_name->setColor(engine::Color3B(102, 102, 102));
    m_name->setAlignment(engine::TextHAlignment::CENTER);
    m_name->setAnchorPoint({0.5f, 1.0f});

    // The tile: the look on top, the name below it, as wide as the wider of the two.
    const float lookWidth = look.width * LOOK_SCALE;
    const float lookHeight = look.height * LOOK_SCALE;
    const float nameHeight = m_name->getContentSize().height;
    m_nameLineHeight = nameHeight;
    const float width = std::max(lookWidth, m_name->getContentSize().width);
    const float height = lookHeight + NAME_GAP + nameHeight;
    setContentSize({width, height});
    setAnchorPoint({0.5f, 0.5f});
    m_selectedLook->setPosition(width / 2, height);
    m_unselectedLook->setPosition(width / 2, height - lookHeight / 2);
    m_numberedLook->setPosition(width / 2, height - lookHeight / 2);
    m_name->setPosition(width / 2, nameHeight);
    addChild(m_selectedLook, 3);
    addChild(m_unselectedLook, 5);
    addChild(m_numberedLook, 4);
    addChild(m_name, 6);
    m_selectedLook->setVisible(selected);

    scheduleUpdate();
    return true;
}

bool KivWidget::isShowingSelectedLook() const
{
    // Both are tested because setSelected() works on visibility and toggleFound() on opacity.
    return m_selectedLook->isVisible() && m_selectedLook->getOpacity() > 0;
}

void KivWidget::setSelected()
{
    m_selectedLook->setVisible(true);
    m_selectedLook->setScale(LOOK_SCALE);
    m_unselectedLook->setVisible(false);
    m_numberedLook->setVisible(false);
}

void KivWidget::setDeselected()
{
    m_selectedLook->setVisible(false);
    // After this the number does not come back: init() alone can make that look visible.
    m_numberedLook->setVisible(false);
    m_unselectedLook->setVisible(true);
}

void KivWidget::toggleFound(bool found)
{
    // Opacity rather than visibility, so the choice made by setSelected() or setDeselected() stays
    // as it was.
    m_selectedLook->setOpacity(found ? 255 : 0);
}

void KivWidget::setInfo(const std::string& name, int kivID)
{
    m_kivID = kivID;
    m_found = true;
    toggleFound(true);
    updateKivName(name);
}

void KivWidget::setIsConnected(bool connected)
{
    m_connected = connected;
    // Takes effect at once instead of fading, since update() does nothing while the sensor is
    // disconnected.
    m_lightHolder->setOpacity(connected ? 255 : 0);
    if (!connected) {
        m_lightTarget = 0.0f;
    }
}

void KivWidget::updateKivName(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    m_kivName = name;
    // The whole name at its own size when it fits its room, else smaller; only a name too wide
    // even at the smallest readable size is cut, with "..." for what is left out.
    const float room = nameArea().size.width;
    std::string shown = name;
    m_name->setScale(1.0f);
    m_name->setString(shown);
    while (m_name->getContentSize().width * NAME_MIN_SCALE > room && !shown.empty()) {
        shown = withoutLastCharacter(shown);
        m_name->setString(shown + "...");
    }
    const float width = m_name->getContentSize().width;
    if (width > room) {
        m_name->setScale(room / width);
    }
}

engine::Rect KivWidget::nameArea() const
{
    const float width = getContentSize().width;
    return {width * (1 - NAME_ROOM) / 2, 0, width * NAME_ROOM, m_nameLineHeight};
}

// The tile tells only whether its sensor is held; the verdict itself belongs to the play.
void KivWidget::updateStressTrend(bool isActive, StressTrend)
{
    if (isActive) {
        m_lightTarget = 1.0f;
        m_flashStart = KivConnectionUtils::getCurrentTimeMS();
    } else {
        m_lightTarget = 0.0f;
    }
}

void KivWidget::update(float dt)
{
    if (!m_connected) {
        return;
    }
    // The step is the share of a full change due in this frame: 0.03 s gives 0.03 / 0.3 = 0.1.
    m_lightLevel = KivConnectionUtils::approachLevel(m_lightLevel, m_lightTarget, dt / LIGHT_SECONDS);
    m_light->setOpacity(KivConnectionUtils::levelOpacity(m_lightLevel));
}
