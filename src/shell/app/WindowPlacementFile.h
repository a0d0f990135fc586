// WindowPlacementFile: where the game's window was and how big, kept from one start to the next
// in the state folder as one line "x y width height fullscreen".
//
//   engine::SdlView::Placement placement;
//   if (WindowPlacementFile::read(path, &placement)) view->place(placement);
//   ... at the end: if (view->placement(&placement)) WindowPlacementFile::write(path, placement);
#pragma once

#include <engine/app/SdlView.h>

#include <string>

struct WindowPlacementFile {
    // False when the file is missing or is not such a line (then `out` is untouched).
    static bool read(const std::string& path, engine::SdlView::Placement* out);
    static bool write(const std::string& path, const engine::SdlView::Placement& placement);
};
