// WidgetBuilders: the pieces every screen is built from: the top bar with its back item, bold rich
// text, and the three button styles, in the program's fonts and images.
//
//   const float barHeight = WidgetBuilders::createTopBarWithBackButton(title, onBack, layer);
//   auto* ok = WidgetBuilders::CreateOutlineButton(text, 300);
#pragma once

#include <engine/base/Types.h>

#include <functional>
#include <string>

namespace engine {
class Node;
class Ref;
class RichText;
class Sprite;
namespace ui {
class Button;
}
}  // namespace engine

class WidgetBuilders {
public:
    // The top bar of a screen: the bar image at the top of the visible area, `title` centred on it
    // and a back item at its left calling `backCallback`, all added to `layer`. Returns the bar's
    // height, so callers place their content below it.
    static float createTopBarWithBackButton(const std::string& title, std::function<void(engine::Ref*)> backCallback,
                                            engine::Node* layer);
    // One white, opaque, bold text element.
    static engine::RichText* createRichTextBold(const std::string& text, const std::string& fontName, float size);
    // A fixed-size button image with `text` centred on it; the pressed look when `tapped`.
    static engine::Sprite* CreateButtonSprite(const std::string& text, bool tapped, float size);
    // Nine-slice buttons as wide as their title needs, at least their style's width and `width`.
    static engine::ui::Button* CreateOutlineButton(const std::string& text, float width);
    static engine::ui::Button* CreateSolidButton(const std::string& text, float size, const engine::Color3B& colour,
                                                 float width);
    // The screen colour of a user icon colour (User::UserIconColor); blue for unknown values.
    static engine::Color3B getScreenColorIconColor(int colour);
};
