/*
 * Builds the widgets the pickers have in common into a node given by the caller and returns
 * pointers to the ones it needs. The nodes are owned by the picker's tree through addChild; the
 * returned frame owns nothing, so its pointers hold only as long as those nodes do. Cancel and
 * Done come without listeners, which are left to the caller. The height from itemHeight sets the
 * selection band, and createList spaces its items to match.
 */
#include "cloud/ui/PickerFrame.h"

#include "cloud/ui/ModalBox.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Text.h>

namespace Medable {

namespace {

// Takes a string key, not a caption, and treats the given width as a minimum; the height stays as
// asked.
engine::ui::Button* boxButton(const char* key, const engine::Size& size) {
    auto* button = engine::ui::Button::create("ma_messagebox_button_bk_up.png", "ma_messagebox_button_bk_down.png", "",
                                              engine::ui::Widget::TextureResType::PLIST);
    button->setScale9Enabled(true);
    button->setContentSize(size);
    button->setTitleFontName(UIConfig::FontFace1);
    button->setTitleFontSize(UIConfig::FontSize5);
    const engine::Color4B colour = UIConfig::ColorModalText;
    button->setTitleColor({colour.r, colour.g, colour.b});
    button->setTitleText(LanguageManager::GetInstance()->getStringForKey(key));
    // A longer caption ("Abbrechen") widens its button instead of running over its edges.
    if (const engine::Label* title = button->getTitleRenderer()) {
        // The padding is 0.3 of the height, shared by both sides. For a button of 150 x 50, a
        // caption 120 wide needs 135 and keeps the 150, while one 160 wide widens the button to
        // 175.
        const float fitted = title->getContentSize().width + 0.3f * size.height;
        if (fitted > size.width) button->setContentSize({fitted, size.height});
    }
    return button;
}

}  // namespace

PickerFrame PickerFrame::build(engine::Node* picker, const engine::Size& boxFraction) {
    PickerFrame frame;
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    picker->setContentSize(visible);

    auto* overlay = engine::ui::Button::create("ma_white_bk.png", "ma_white_bk.png", "",
                                               engine::ui::Widget::TextureResType::PLIST);
    overlay->setScale9Enabled(true);
    overlay->setContentSize(visible);
    overlay->setAnchorPoint({0, 0});
    overlay->setPosition(origin);
    overlay->setColor(UIConfig::ColorModalOverlay);
    overlay->setOpacity(ModalBox::OVERLAY_OPACITY);
    overlay->setSwallowTouches(true);
    // Added before the box, so that the box and its buttons are drawn over the overlay and get
    // their touches ahead of it.
    picker->addChild(overlay);

    const engine::Size box(boxFraction.width * visible.width, boxFraction.height * visible.height);
    frame.box = engine::ui::ImageView::create("ma_messagebox_bk.png", engine::ui::Widget::TextureResType::PLIST);
    frame.box->setScale9Enabled(true);
    frame.box->setContentSize(box);
    frame.box->setPosition({visible.width / 2, visible.height / 2 + origin.y});
    picker->addChild(frame.box);

    const float margin = 0.04f * box.width;
    const float rowHeight = 0.08f * visible.height;
    const engine::Size buttonSize(box.width / 3.5f, rowHeight);
    frame.cancel = boxButton("MEDABLE_BUTTON_CANCEL", buttonSize);
    frame.cancel->setName("pickerCancel");
    // Anchored at the left corner, so a widened Cancel grows inwards to the right; Done is
    // anchored at the right corner and grows to the left.
    frame.cancel->setAnchorPoint({0, 0});
    frame.cancel->setPosition({margin, margin});
    frame.box->addChild(frame.cancel);
    frame.done = boxButton("MEDABLE_BUTTON_DONE", buttonSize);
    frame.done->setName("pickerDone");
    frame.done->setAnchorPoint({1, 0});
    frame.done->setPosition({box.width - margin, margin});
    frame.box->addChild(frame.done);

    // The list area starts above the button row with a margin on either side of that row, and ends
    // one margin below the box's top. With 0.6 x 0.6 of 1000 x 600 the box is 600 x 360, the
    // margin 24 and the row 48: top is 96 and the area 552 x 240.
    const float top = 2 * margin + rowHeight;
    const engine::Size area(box.width - 2 * margin, box.height - top - margin);
    frame.listArea = engine::ui::ImageView::create("ma_picker_bk.png", engine::ui::Widget::TextureResType::PLIST);
    frame.listArea->setScale9Enabled(true);
    frame.listArea->setContentSize(area);
    frame.listArea->setAnchorPoint({0.5f, 0});
    frame.listArea->setPosition({box.width / 2, top});
    frame.box->addChild(frame.listArea);

    // Without this sprite frame the list area simply has no band.
    if (auto* band = engine::Scale9Sprite::createWithSpriteFrameName("ma_picker_selection.png")) {
        band->setName("selectionBand");
        // Matches the spacing of createList when that gets the same height: lines of 40 with gaps
        // of 20 repeat every 60, and the band is 60 high. It sits in the middle of the area, where
        // the list's magnet brings the nearest item to rest.
        band->setContentSize({area.width, 1.5f * itemHeight()});
        band->setPosition({area.width / 2, area.height / 2});
        frame.listArea->addChild(band);
    }
    return frame;
}

engine::ui::ListView* PickerFrame::createList(const engine::Size& size, float height) {
    auto* list = engine::ui::ListView::create();
    list->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    list->setContentSize(size);
    list->setScrollBarEnabled(false);
    list->setBounceEnabled(true);
    list->setMagneticType(engine::ui::ListView::MagneticType::CENTER);
    // Half a line between items; the band's factor of 1.5 in build has to change along with it.
    list->setItemsMargin(height / 2);
    return list;
}

float PickerFrame::itemHeight() {
    // Measured on a throwaway text that is never added to a parent. "Ag" has both a tall letter
    // and one reaching below the baseline.
    auto* probe = engine::ui::Text::create("Ag", UIConfig::FontFace1, UIConfig::FontSize3);
    return probe->getContentSize().height;
}

}  // namespace Medable
