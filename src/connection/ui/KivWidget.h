// KivWidget: one sensor's tile in the wizard's chooser. The current tile shows the selected look
// and a green light that comes up within 0.3 s while its sensor is held; the others show their
// number or the unselected look.
//
//   auto* tile = KivWidget::create(true, 0);
//   tile->setInfo(name, kivID);
//   tile->setIsConnected(true);
//   tile->updateStressTrend(held, trend);   // on each analyser output of that sensor
#pragma once

#include "core/KivTypes.h"

#include <engine/scene/Node.h>

#include <cstdint>
#include <string>

namespace engine {
class Label;
class Sprite;
}  // namespace engine

class KivWidget : public engine::Node {
public:
    static KivWidget* create(bool selected, int index);
    bool init(bool selected, int index);

    void setSelected();
    void setDeselected();
    void toggleFound(bool found);
    void setInfo(const std::string& name, int kivID);
    int getKivID() const { return m_kivID; }
    void setIsConnected(bool connected);
    bool isConnected() const { return m_connected; }
    void updateKivName(const std::string& name);
    void updateStressTrend(bool isActive, StressTrend trend);

    void update(float dt) override;

    engine::Sprite* getLight() const { return m_light; }
    engine::Label* getNameLabel() const { return m_name; }
    // Where the name is shown, in the tile's own space: one line under the look, wider than the
    // tile, so that a name of up to 16 characters is shown whole.
    engine::Rect nameArea() const;
    bool isShowingSelectedLook() const;

private:
    engine::Sprite* m_selectedLook = nullptr;
    engine::Sprite* m_unselectedLook = nullptr;
    engine::Sprite* m_numberedLook = nullptr;
    engine::Node* m_lightHolder = nullptr;
    engine::Sprite* m_light = nullptr;
    engine::Label* m_name = nullptr;
    float m_nameLineHeight = 0.0f;

    int m_kivID = -1;
    std::string m_kivName;
    bool m_found = false;
    bool m_connected = false;
    float m_lightTarget = 0.0f;
    float m_lightLevel = 0.0f;
    uint32_t m_flashStart = 0;
};
