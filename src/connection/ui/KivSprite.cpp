/*
 * Draws a sensor's icon and fades its lights according to analyser output. updateStressStatus only
 * records targets and the start of a flash; update then moves the levels towards them on each
 * frame and writes the opacities. Outputs count only for the id given to setFoundKiv, and update
 * does nothing until setConnected(true), so both calls come before the lights can follow the
 * sensor.
 */
#include "connection/ui/KivSprite.h"

#include "connection/ui/KivConnectionUtils.h"
#include "core/KivInterface.h"
#include "core/KivSdk.h"
#include "shell/ui/AppUtils.h"

#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float FLASH_FADE_MS = 5000.0f;
// Light and flash levels move at most this much per second: a full change takes 0.5 s.
constexpr float LEVEL_SPEED = 2.0f;

engine::Sprite* light(const char* frame, float scale)
{
    auto* sprite = engine::Sprite::create(frame);
    sprite->setScale(scale);
    sprite->setOpacity(0);
    return sprite;
}

}  // namespace

KivSprite* KivSprite::create()
{
    return engine::create<KivSprite>();
}

bool KivSprite::init()
{
    if (!Node::init()) {
        return false;
    }
    m_active = engine::Sprite::create("kiv-assign-kiv-active.png");
    addChild(m_active, 3);
    // Not connected, the icon is a pale outline: the green look means a sensor that answers.
    m_inactive = engine::Sprite::create("kiv-assign-kiv-inactive.png");
    m_inactive->setOpacity(0);
    addChild(m_inactive, 3);

    m_lights = engine::Node::create();
    m_lights->setScale(0.35f);
    m_lights->setPosition(0.0f, 5.0f);
    m_lights->setCascadeOpacityEnabled(true);
    m_lights->setOpacity(0);  // dark until the sensor is connected
    addChild(m_lights, 2);
    m_amber = light("kiv_light_amber.png", 3.0f);
    m_red = light("kiv_light_red.png", 3.0f);
    m_green = light("kiv_light_green.png", 3.0f);
    m_blue = light("kiv_light_blue.png", 1.0f);
    m_spinner = light("spinner.png", 1.0f);
    // Amber lies lowest because it stays fully lit during a verdict: the red or green flash is
    // drawn over it and uncovers it again while fading.
    m_lights->addChild(m_amber, 0);
    m_lights->addChild(m_red, 1);
    m_lights->addChild(m_green, 1);
    m_lights->addChild(m_blue, 2);
    m_lights->addChild(m_spinner, 3);

    m_name = engine::Label::createWithTTF("", "HelveticaNeueLt.ttf", 28);
    m_name->setAnchorPoint({0.5f, 0.5f});
    m_name->setPosition(0.0f, -130.0f);
    addChild(m_name);

    // Set before the call below, which would otherwise do nothing.
    m_initialised = true;
    fitToChildren();
    scheduleUpdate();
    return true;
}

void KivSprite::fitToChildren()
{
    // init adds its own children through the addChild overrides, so this guard holds back
    // measuring until they are all in place; later additions resize the icon at once.
    if (m_initialised) {
        AppUtils::updateNodeContentSize(this);
    }
}

void KivSprite::addChild(engine::Node* child)
{
    Node::addChild(child);
    fitToChildren();
}

void KivSprite::addChild(engine::Node* child, int localZOrder)
{
    Node::addChild(child, localZOrder);
    fitToChildren();
}

void KivSprite::addChild(engine::Node* child, int localZOrder, int tag)
{
    Node::addChild(child, localZOrder, tag);
    fitToChildren();
}

void KivSprite::addChild(engine::Node* child, int localZOrder, const std::string& name)
{
    Node::addChild(child, localZOrder, name);
    fitToChildren();
}

void KivSprite::setFoundKiv(const std::string& name, int kivID)
{
    m_kivID = kivID;
    m_found = true;
    toggleFound(true);
    if (!name.empty()) {
        updateKivName(name);
    }
}

void KivSprite::toggleFound(bool found)
{
    // Only the images depend on this flag; isFound keeps its answer when the icon is hidden.
    m_shown = found;
    showImage();
}

void KivSprite::showImage()
{
    m_active->setOpacity(m_shown && m_connected ? 255 : 0);
    m_inactive->setOpacity(m_shown && !m_connected ? 255 : 0);
}

void KivSprite::setConnected(bool connected)
{
    m_connected = connected;
    showImage();
    if (connected) {
        m_blue->stopAllActions();
        m_spinner->stopAllActions();
        m_blue->setOpacity(0);
        m_spinner->setOpacity(0);
        m_green->setOpacity(1);  // a glint, so the light is never quite dark while connected
        m_amber->setOpacity(255);
        m_lights->setOpacity(255);
    } else {
        // update stops working once disconnected, so the lights have to be darkened here at once
        // instead of fading.
        m_green->setOpacity(0);
        m_lights->setOpacity(0);
    }
}

void KivSprite::updateKivName(const std::string& name)
{
    if (name.empty()) {
        return;
    }
    // The full name is kept here; only the label gets the shortened one.
    m_kivName = name;
    m_name->setString(KivConnectionUtils::shortenKivName(name));
}

void KivSprite::updateStressStatus(int kivID, const AnalyzerOutput* output)
{
    if (kivID != m_kivID || output == nullptr) {
        return;
    }
    KivInterface* kiv = KivInterface::getInstance(nullptr);
    const StressTrend trend = Corvane::KivSdk::stressTrendOf(*output);
    bool held = false;
    // A failed read counts as not held. Returning here also drops the verdict, so a sensor that is
    // put down starts no new flash, though one already running goes on ageing.
    if (kiv->getKivIsActive(kivID, held) != KivResultSuccess || !held) {
        m_lightTarget = 0.0f;
        return;
    }
    m_lightTarget = 1.0f;
    if (trend == StressTrendFalling || trend == StressTrendRising) {
        // A new verdict during a flash restarts the 5 s, and the other colour takes over at the
        // level already reached.
        m_flashStart = KivConnectionUtils::getCurrentTimeMS();
        m_flashing = true;
        m_lastTrend = trend;
    }
}

void KivSprite::update(float dt)
{
    if (!m_connected) {
        return;
    }
    float flash = 0.0f;
    if (m_flashing) {
        const uint32_t since = KivConnectionUtils::getCurrentTimeMS() - m_flashStart;
        // The target falls in a straight line, 0.5 after 2500 ms, and the maximum holds it at 0
        // after 5000 ms, so m_flashing need not be cleared.
        flash = std::max(0.0f, 1.0f - static_cast<float>(since) / FLASH_FADE_MS);
    }
    // The level chases a target that is already falling: from dark it rises by 2 per second while
    // the target loses 0.2, so they meet after about 0.45 s at roughly 0.91, and from there the
    // level follows the target down.
    m_flashLevel = KivConnectionUtils::approachLevel(m_flashLevel, flash, LEVEL_SPEED * dt);
    if (m_lastTrend == StressTrendFalling) {
        m_red->setOpacity(0);
        m_green->setOpacity(KivConnectionUtils::levelOpacity(m_flashLevel));
        m_amber->setOpacity(255);
    } else if (m_lastTrend == StressTrendRising) {
        m_red->setOpacity(KivConnectionUtils::levelOpacity(m_flashLevel));
        m_green->setOpacity(0);
        m_amber->setOpacity(255);
    }
    // The group's opacity is moved separately from the flash, so picking up or putting down the
    // sensor fades all its lights together.
    m_lightLevel = KivConnectionUtils::approachLevel(m_lightLevel, m_lightTarget, LEVEL_SPEED * dt);
    m_lights->setOpacity(KivConnectionUtils::levelOpacity(m_lightLevel));
}
