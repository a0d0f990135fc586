// One landscape piece of a downloaded level: its placement, look and actions as the file gives them.
#pragma once

#include "scapes/JsonElementAction.h"

#include <engine/scene/Action.h>
#include <engine/base/Ref.h>
#include <engine/scene/Node.h>

#include <memory>
#include <string>
#include <vector>

class JsonElement : public engine::Node {
public:
    static JsonElement* create();

    std::string m_fileName;
    float m_positionX = 0.0f;
    float m_positionY = 0.0f;
    float m_rotation = 0.0f;
    float m_anchorX = 0.5f;
    float m_anchorY = 0.5f;
    float m_startingOpacity = 0.0f;
    float m_startingScale = 1.0f;
    int m_numberOfFrames = 0;
    float m_animationSpeed = 0.0f;
    bool m_isAnimPacked = false;
    bool m_flip = false;
    std::string m_type;
    // Owned, in file order.
    std::vector<std::unique_ptr<JsonElementAction>> m_actions;
    // Filled by the play scene when it builds the piece; empty at load.
    engine::RefPtr<engine::Action> m_animationAction;
    engine::RefPtr<engine::Action> m_compoundSequenceAction;
};
