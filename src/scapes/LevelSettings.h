// The canvas of a downloaded level: its size in level units, the unit scale and progress segments.
#pragma once

struct LevelSettings {
    float m_scale = 1.0f;
    int m_width = 1024;
    int m_height = 768;
    int m_progressElements = 0;
};
