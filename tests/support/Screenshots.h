// Screenshots: the frames of a layout test written as PNGs to look at, when asked for.
//
//   ZINDLE_SCREENSHOT_DIR=/tmp/shots ctest -R Layout
//
//   engine::testing::StageOptions o = screenshots::withView(frameSize);   // a drawing view only when asked
//   ...
//   screenshots::save(*stage, "main-menu-fr_FR-1024");                   // DIR/main-menu-fr_FR-1024.png
//
// Without the variable the stage draws nothing (drawing in software is slow) and save does nothing.
#pragma once

#include <engine/app/SdlView.h>
#include <engine/testing/Stage.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace screenshots {

inline const char* directory() { return std::getenv("ZINDLE_SCREENSHOT_DIR"); }

// Stage options of that window size, with an off-screen view to draw into when shots are asked for.
inline engine::testing::StageOptions withView(engine::testing::StageOptions options = {}) {
    if (directory()) {
        const engine::Size frame = options.frameSize;
        options.viewFactory = [frame] {
            return std::unique_ptr<engine::View>(engine::SdlView::create(
                "screens", int(frame.width), int(frame.height), engine::SdlView::Mode::Offscreen));
        };
    }
    return options;
}

// Draws one more frame and writes it as DIR/name.png when shots are asked for.
inline void save(engine::testing::Stage& stage, const std::string& name) {
    const char* dir = directory();
    if (!dir) return;
    stage.stepFrames(1);
    stage.screenshot(std::string(dir) + "/" + name + ".png");
}

}  // namespace screenshots
