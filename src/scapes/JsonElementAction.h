// One action of a landscape piece in a level file, with the frame animations it plays in sequence.
#pragma once

#include <memory>
#include <string>
#include <vector>

// A frame animation that a "compound" action plays: "Name"_001 … _N, forward or reversed.
class JsonElementCompoundAction {
public:
    std::string m_name;
    int m_numberOfFrames = 0;
    int m_numberOfLoops = 0;
    float m_animationSpeed = 0.0f;
    bool m_forward = false;
};

// What a piece does in a window of cumulative relaxation: fade, move, animate, scale, scroll…
class JsonElementAction {
public:
    std::string m_type;
    bool m_looping = false;
    float m_timeStart = 0.0f;
    float m_timeStop = 0.0f;
    float m_startScale = 0.0f;
    float m_endScale = 0.0f;
    float m_duration = 0.0f;
    float m_delayBetween = 0.0f;
    int m_numberOfLoops = 0;
    bool m_started = false;
    float m_startPositionX = 0.0f;
    float m_startPositionY = 0.0f;
    float m_endPositionX = 0.0f;
    float m_endPositionY = 0.0f;
    // Owned, in file order.
    std::vector<std::unique_ptr<JsonElementCompoundAction>> m_compoundActions;
};
