// The shape of the screen as every layer of the engine reads it: the design resolution, the visible
// size that follows the window's aspect, and the content scale factor. The director says where the
// frame size comes from (its window, or a size given for headless runs) and keeps its own geometry
// calls on these values.
//
//   engine::Size visible = engine::Screen::getVisibleSize();     // 1024..1792 x 768
//   float pixelsPerPoint = engine::Screen::getContentScaleFactor();
#pragma once

#include <engine/base/Types.h>

namespace engine {

class Screen {
public:
    static constexpr float DESIGN_WIDTH = 1024;
    static constexpr float DESIGN_HEIGHT = 768;
    static constexpr float MAX_VISIBLE_WIDTH = 1792;

    // The visible height stays the design height; the width follows the frame's aspect between
    // 4:3 and 21:9. The design size while the frame size is not known.
    static Size getVisibleSize();
    static Size visibleSizeFor(const Size& frame);

    // Where the frame size in pixels is read; without a source the frame is the design size.
    using FrameSizeSource = Size (*)();
    static void setFrameSizeSource(FrameSizeSource source);

    // Image pixels per point, read when textures and frames are made.
    static float getContentScaleFactor();
    static void setContentScaleFactor(float factor);
};

}  // namespace engine
