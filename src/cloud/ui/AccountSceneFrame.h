// AccountSceneFrame: the frame every account scene shares (logo at the top left and the grey panel
// in a 4:3 container of the visible height) and the account buttons.
//
//   Medable::AccountSceneFrame frame = Medable::AccountSceneFrame::build(this, visibleSize, visibleOrigin);
//   auto* ok = Medable::AccountSceneFrame::blueButton(lm->getStringForKey("MEDABLE_BUTTON_OK"));
//   frame.layout->addChild(ok);
#pragma once

#include <engine/base/Types.h>

#include <string>

namespace engine {
class Node;
class Sprite;
}  // namespace engine
namespace engine::ui {
class Button;
class ImageView;
class Layout;
class Text;
}  // namespace engine::ui

namespace Medable {

struct AccountSceneFrame {
    engine::ui::Layout* layout = nullptr;    // W × H = (4/3 × h, h), centred on the screen
    engine::Sprite* logo = nullptr;          // on the scene, anchor (0, 1)
    engine::ui::ImageView* panel = nullptr;  // in the layout, anchor (0.5, 1) at (W/2, 0.7 × H)

    // Adds the frame to `scene`; the panel is (0.57 × W, 0.4 × H) unless `panelSize` (fractions of
    // W and H) says otherwise.
    static AccountSceneFrame build(engine::Node* scene, const engine::Size& visibleSize, const engine::Vec2& visibleOrigin,
                                   const engine::Size& panelSize = {0.57f, 0.4f});

    engine::Size layoutSize() const;
    engine::Size panelSize() const;

    // The caption of a disabled blue or lilac button: dark enough to read on the light grey.
    static constexpr engine::Color3B DisabledCaptionColour{78, 88, 100};

    // The blue nine-slice button with a white caption, (caption width + 60) wide unless a width is
    // given, `height` high; disabled look from "ma_button_bk_disabled.png" with a dark caption.
    static engine::ui::Button* blueButton(const std::string& caption, float height, float width = -1);
    // The lilac button of the profile screen.
    static engine::ui::Button* lilacButton(const std::string& caption, float height, float width = -1);
    // The outline buttons: blue ("Back" of most screens) and lilac (profile screen).
    static engine::ui::Button* outlineButton(const std::string& caption, float height, float width = -1,
                                             bool lilac = false);
    // A caption in `colour` that reacts like a button (links, "Forgot password").
    static engine::ui::Button* textButton(const std::string& caption, const engine::Color3B& colour, float fontSize);
    // A label in FontFace1 wrapping at `width` (0: one line).
    static engine::ui::Text* text(const std::string& content, float fontSize, const engine::Color4B& colour,
                                  float width = 0);
};

}  // namespace Medable
