// One music track of a level: it plays until cumulative relaxation passes its time.
#pragma once

#include <string>

struct LevelMusic {
    float m_time = 0.0f;
    std::string m_name;
};
