/*
 * Derives the visible size from the frame's aspect ratio at a fixed design height, and keeps the
 * content scale factor.
 */
#include <engine/base/Screen.h>

#include <algorithm>

namespace engine {

namespace {
Screen::FrameSizeSource frameSizeSource = nullptr;
float contentScaleFactor = 1;
}  // namespace

Size Screen::visibleSizeFor(const Size& frame) {
    float width = DESIGN_WIDTH;
    if (frame.width > 0 && frame.height > 0) {
        // A frame twice as wide as high gives 2 * DESIGN_HEIGHT, if that lies within the two
        // limits.
        width = std::clamp(DESIGN_HEIGHT * frame.width / frame.height, DESIGN_WIDTH, MAX_VISIBLE_WIDTH);
    }
    return {width, DESIGN_HEIGHT};
}

Size Screen::getVisibleSize() {
    return visibleSizeFor(frameSizeSource != nullptr ? frameSizeSource() : Size{DESIGN_WIDTH, DESIGN_HEIGHT});
}

void Screen::setFrameSizeSource(FrameSizeSource source) {
    frameSizeSource = source;
}

float Screen::getContentScaleFactor() {
    return contentScaleFactor;
}

void Screen::setContentScaleFactor(float factor) {
    contentScaleFactor = factor > 0 ? factor : 1;
}

}  // namespace engine
