// A named box of an object-tree landscape: a group, or a box with an image (its source frame).
#pragma once

#include <engine/scene/Node.h>

#include <string>

class JsonObject : public engine::Node {
public:
    // The node's tag tells the kind.
    static constexpr int TAG_IMAGE = 1;
    static constexpr int TAG_GROUP = 2;

    static JsonObject* create();

    std::string m_name;
    std::string m_source;
    float m_h = 0.0f;
    float m_w = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
};
