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

}  // namespace

KivWidget* KivWidget::create(bool selected, int index)
{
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
    m_numberedLook->setVisible(false);
    m_unselectedLook->setVisible(true);
}

void KivWidget::toggleFound(bool found)
{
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
    m_name->setString(KivConnectionUtils::shortenKivName(name));
    const float width = getContentSize().width;
    if (m_name->getContentSize().width < width) {
        m_name->setDimensions(width, 0);
    }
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
    m_lightLevel = KivConnectionUtils::approachLevel(m_lightLevel, m_lightTarget, dt / LIGHT_SECONDS);
    m_light->setOpacity(KivConnectionUtils::levelOpacity(m_lightLevel));
}
