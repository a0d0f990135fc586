// KivSprite: the sensor's icon with its status lights, on the play screens and the devices
// screen. Held, its lights fade in; a relax or stress verdict flashes green or red and fades out
// over 5 s; put down, the lights fade out again.
//
//   auto* icon = KivSprite::create();
//   icon->setFoundKiv(name, kivID);
//   icon->setConnected(true);
//   icon->updateStressStatus(kivID, output);   // on each analyser output of that sensor
#pragma once

#include "core/KivTypes.h"

#include <engine/scene/Node.h>

#include <cstdint>
#include <string>

namespace engine {
class Label;
class Sprite;
}  // namespace engine

class KivSprite : public engine::Node {
    ENGINE_CREATABLE;

public:
    static KivSprite* create();
    bool init() override;

    // The sensor shown: its id and name (an empty name keeps the one shown).
    void setFoundKiv(const std::string& name, int kivID);
    void toggleFound(bool found);
    int getKivID() const { return m_kivID; }
    bool isFound() const { return m_found; }
    void setConnected(bool connected);
    bool isConnected() const { return m_connected; }
    void updateKivName(const std::string& name);
    // Shows the output an event carried and whether the sensor is held; an output that could not
    // be read (null), or one of another sensor, leaves the lights as they are.
    void updateStressStatus(int kivID, const AnalyzerOutput* output);

    void update(float dt) override;

    // Every way of adding a child resizes the icon to its children.
    void addChild(engine::Node* child) override;
    void addChild(engine::Node* child, int localZOrder) override;
    void addChild(engine::Node* child, int localZOrder, int tag) override;
    void addChild(engine::Node* child, int localZOrder, const std::string& name) override;

    // What the lights show, for the scenes' tests.
    engine::Node* getLightGroup() const { return m_lights; }
    engine::Sprite* getRedLight() const { return m_red; }
    engine::Sprite* getGreenLight() const { return m_green; }
    engine::Sprite* getAmberLight() const { return m_amber; }
    engine::Sprite* getActiveImage() const { return m_active; }
    engine::Sprite* getInactiveImage() const { return m_inactive; }
    engine::Label* getNameLabel() const { return m_name; }
    float getLightLevel() const { return m_lightLevel; }
    float getFlashLevel() const { return m_flashLevel; }

private:
    void fitToChildren();
    // The connected (green) image or the not-connected one, while the sensor is shown at all.
    void showImage();

    engine::Sprite* m_active = nullptr;
    engine::Sprite* m_inactive = nullptr;
    engine::Node* m_lights = nullptr;
    engine::Sprite* m_amber = nullptr;
    engine::Sprite* m_red = nullptr;
    engine::Sprite* m_green = nullptr;
    engine::Sprite* m_blue = nullptr;
    engine::Sprite* m_spinner = nullptr;
    engine::Label* m_name = nullptr;

    int m_kivID = -1;
    std::string m_kivName;
    bool m_found = false;
    bool m_shown = false;
    bool m_connected = false;
    bool m_initialised = false;
    float m_lightTarget = 0.0f;
    float m_lightLevel = 0.0f;
    uint32_t m_flashStart = 0;
    bool m_flashing = false;
    float m_flashLevel = 0.0f;
    StressTrend m_lastTrend = StressTrendNone;
};
