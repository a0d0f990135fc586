// A small sprite sheet written by the tests: its texture and its property list.
#pragma once

#include "RenderFixture.h"

#include <string>

namespace render_test {

// 64 × 32 texture:
//  - "red.png": 16 × 16 red at (0, 0);
//  - "quad.png": a 16 × 8 image stored turned clockwise as 8 × 16 at (16, 0); its quarters are
//    white (top left), blue (top right), green (bottom left), yellow (bottom right);
//  - "trim.png": 8 × 8 magenta at (32, 0), trimmed out of a 24 × 16 image, offset (4, -2), so
//    it covers x 12..20, y 2..10 (y up) of its box;
//  - "white.png": 8 × 8 white at (48, 0).
inline const engine::Color4B kRed{255, 0, 0, 255};
inline const engine::Color4B kWhite{255, 255, 255, 255};
inline const engine::Color4B kBlue{0, 0, 255, 255};
inline const engine::Color4B kGreen{0, 255, 0, 255};
inline const engine::Color4B kYellow{255, 255, 0, 255};
inline const engine::Color4B kMagenta{255, 0, 255, 255};
inline const engine::Color4B kBlack{0, 0, 0, 255};
inline const engine::Color4B kClear{0, 0, 0, 0};

inline engine::Color4B sheetPixel(int x, int y) {
    if (x < 16 && y < 16) return kRed;
    if (x >= 16 && x < 24 && y < 16) {
        const bool right = x >= 20, bottom = y >= 8;
        if (!right && !bottom) return kGreen;   // the image's bottom-left quarter
        if (right && !bottom) return kWhite;    // top left
        if (right && bottom) return kBlue;      // top right
        return kYellow;                         // bottom right
    }
    if (x >= 32 && x < 40 && y < 8) return kMagenta;
    if (x >= 48 && x < 56 && y < 8) return kWhite;
    return kClear;
}

inline std::string sheetPlist(const std::string& texture = "sheet.png", const std::string& redRect = "{{0,0},{16,16}}") {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>frames</key><dict>
    <key>red.png</key><dict>
      <key>frame</key><string>)" + redRect + R"(</string>
      <key>offset</key><string>{0,0}</string><key>rotated</key><false/>
      <key>sourceSize</key><string>{16,16}</string></dict>
    <key>quad.png</key><dict>
      <key>frame</key><string>{{16,0},{16,8}}</string>
      <key>offset</key><string>{0,0}</string><key>rotated</key><true/>
      <key>sourceSize</key><string>{16,8}</string></dict>
    <key>trim.png</key><dict>
      <key>frame</key><string>{{32,0},{8,8}}</string>
      <key>offset</key><string>{4,-2}</string><key>rotated</key><false/>
      <key>sourceSize</key><string>{24,16}</string></dict>
    <key>white.png</key><dict>
      <key>textureRect</key><string>{{48,0},{8,8}}</string>
      <key>spriteOffset</key><string>{0,0}</string><key>textureRotated</key><false/>
      <key>spriteSourceSize</key><string>{8,8}</string></dict>
  </dict>
  <key>metadata</key><dict><key>format</key><integer>2</integer>
    <key>textureFileName</key><string>)" + texture + R"(</string></dict>
</dict></plist>)";
}

// Writes "sheet.png" and "sheet.plist" under the test's directory.
inline void writeSheet(const std::string& dir) {
    writePng(dir + "/sheet.png", 64, 32, sheetPixel);
    ASSERT_TRUE(engine::FileUtils::getInstance().writeStringToFile(sheetPlist(), dir + "/sheet.plist"));
}

}  // namespace render_test
