/*
 * Converts a window placement to one line of text and back, checking the whole line before the
 * caller's placement is set.
 */
#include "shell/app/WindowPlacementFile.h"

#include <filesystem>
#include <fstream>
#include <sstream>

bool WindowPlacementFile::read(const std::string& path, engine::SdlView::Placement* out) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return false;
    std::istringstream fields(line);
    engine::SdlView::Placement placement;
    int fullScreen = 0;
    std::string rest;
    // Reading `rest` has to fail: "10 20 800 600 1 7" is refused for its sixth field, while x and
    // y may be negative.
    if (!(fields >> placement.x >> placement.y >> placement.width >> placement.height >> fullScreen) || (fields >> rest) ||
        placement.width <= 0 || placement.height <= 0 || (fullScreen != 0 && fullScreen != 1)) {
        return false;
    }
    placement.fullScreen = fullScreen == 1;
    *out = placement;
    return true;
}

bool WindowPlacementFile::write(const std::string& path, const engine::SdlView::Placement& placement) {
    std::error_code ec;
    // With a bare file name the parent is empty; any error stays in `ec` and the open is still
    // tried.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::trunc);
    out << placement.x << ' ' << placement.y << ' ' << placement.width << ' ' << placement.height << ' '
        << (placement.fullScreen ? 1 : 0) << '\n';
    return bool(out);
}
