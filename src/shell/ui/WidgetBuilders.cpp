/*
 * Builds ready-made interface pieces from the program's images, fonts and translated strings. The
 * functions keep no state: each creates fresh nodes and either returns them or, for the top bar,
 * adds them to the layer it is given. The two nine-slice buttons share one helper that measures
 * the title before fixing the width, and differ in images, font, padding and minimum width. The
 * top bar uses the bold rich text for its title and registers its back item with the scene base,
 * so that a key press can trigger it.
 */
#include "shell/ui/WidgetBuilders.h"

#include "localisation/LanguageManager.h"
#include "shell/ui/SceneBase.h"
#include "shell/ui/UISettings.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/RichText.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemSprite.h>

#include <algorithm>

namespace {

// Above the bar and the title, which are added without a z-order of their own.
constexpr int TOP_BAR_MENU_Z = 11;
constexpr float BACK_ITEM_X = 30;
constexpr float BACK_TOUCH_GROWTH = 50;

// A nine-slice button whose width follows its title: at least `padding` wider than the title,
// and never narrower than `styleWidth` or the caller's `width`.
engine::ui::Button* createStyledButton(const char* up, const char* down, const std::string& text, const char* font,
                                       float fontSize, float padding, float styleWidth, float width) {
    // The released image doubles as the disabled one. PLIST means the names are sprite frames, so
    // the sheet holding them must be loaded before a button is made.
    auto* button = engine::ui::Button::create(up, down, up, engine::ui::Widget::TextureResType::PLIST);
    button->setScale9Enabled(true);
    button->setTouchEnabled(true);
    button->setCascadeOpacityEnabled(true);
    button->setTitleFontName(font);
    button->setTitleFontSize(fontSize);
    button->setTitleColor(engine::Color3B::WHITE);
    button->setTitleText(text);
    // Measured only after font, size and text are set, since each of them changes the width.
    // Without a title renderer the title counts as zero wide and the minimum widths decide.
    const float titleWidth = button->getTitleRenderer() ? button->getTitleRenderer()->getContentSize().width : 0;
    // For the outline style (padding 40, style width 260), a 200-wide title needs 240 and gets
    // 260, while a 300-wide one gets 340; a caller's width of 400 would win over both.
    const float buttonWidth = std::max({titleWidth + padding, styleWidth, width});
    // Only the width stretches; the height stays that of the image.
    button->setContentSize({buttonWidth, button->getNormalTextureSize().height});
    return button;
}

}  // namespace

float WidgetBuilders::createTopBarWithBackButton(const std::string& title,
                                                 std::function<void(engine::Ref*)> backCallback, engine::Node* layer) {
    const auto* director = engine::Director::getInstance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();

    auto* bar = engine::Sprite::create("top-bar.png");
    const float barHeight = bar->getContentSize().height;
    // The sprite is placed by its centre, hence the half height: with a visible height of 1000,
    // origin 0 and a bar of 100, the centre sits at 950 and the top edge at 1000.
    bar->setPosition(origin.x + visible.width / 2, origin.y + visible.height - barHeight / 2);
    layer->addChild(bar);

    auto* titleText = createRichTextBold(title, UISettings::FontHNMed, 40);
    titleText->setPosition(bar->getPosition());
    layer->addChild(titleText);

    // The item: the arrow, then the label, on one line; its whole box is the touch area.
    auto* label = engine::Label::createWithTTF(LanguageManager::GetInstance()->getStringForKey("APP_BACK"),
                                               UISettings::FontHNLt, 30);
    auto* arrow = engine::Sprite::create("arrow-left-top-bar.png");
    auto* content = engine::Node::create();
    // The taller of the two sets the height, and both are centred on half of it, so arrow and
    // label line up whatever the font's height.
    const float contentHeight = std::max(label->getContentSize().height, arrow->getContentSize().height);
    // An arrow 20 wide and a label 80 wide give a box of 100, with the arrow centred at 10 and the
    // label at 20 + 40 = 60, so they touch without overlapping.
    content->setContentSize({arrow->getContentSize().width + label->getContentSize().width, contentHeight});
    arrow->setPosition(arrow->getContentSize().width / 2, contentHeight / 2);
    label->setPosition(arrow->getContentSize().width + label->getContentSize().width / 2, contentHeight / 2);
    content->addChild(arrow);
    content->addChild(label);

    auto* item = engine::MenuItemSprite::create(content, nullptr, nullptr, std::move(backCallback));
    SceneBase::markBackItem(item);  // Escape runs it
    item->enlargeTouchArea(BACK_TOUCH_GROWTH);
    // Anchored at the middle of its left edge, so the x below is where the arrow begins, however
    // long the translated label is.
    item->setAnchorPoint({0.0f, 0.5f});
    item->setPosition(origin.x + BACK_ITEM_X, bar->getPositionY());
    auto* menu = engine::Menu::create({item});
    layer->addChild(menu, TOP_BAR_MENU_Z);
    return barHeight;
}

engine::RichText* WidgetBuilders::createRichTextBold(const std::string& text, const std::string& fontName, float size) {
    auto* rich = engine::RichText::create();
    engine::RichText::Element element;
    element.tag = 1;
    element.color = engine::Color3B::WHITE;
    element.opacity = 255;
    element.text = text;
    element.fontFile = fontName;
    element.fontSize = size;
    element.bold = true;
    rich->pushBackElement(element);
    return rich;
}

// The image is not stretched to the text, so the caller has to choose a font size at which the
// text fits. Both looks centre the label in the same way.
engine::Sprite* WidgetBuilders::CreateButtonSprite(const std::string& text, bool tapped, float size) {
    auto* sprite = engine::Sprite::create(tapped ? "delete-rename-btn-tapped.png" : "delete-rename-btn.png");
    // Lets the label fade along with the image.
    sprite->setCascadeOpacityEnabled(true);
    auto* label = engine::Label::createWithTTF(text, UISettings::FontHNLt, size);
    label->setAlignment(engine::TextHAlignment::CENTER);
    label->setPosition(sprite->getContentSize().width / 2, sprite->getContentSize().height / 2);
    sprite->addChild(label);
    return sprite;
}

engine::ui::Button* WidgetBuilders::CreateOutlineButton(const std::string& text, float width) {
    return createStyledButton("zindle_outline_button_up.png", "zindle_outline_button_down.png", text,
                              UISettings::FontHNThn, 30, 40, 260, width);
}

// Padding is 30 and the style width 230, so a 180-wide title gets 230 and a 250-wide one gets 280,
// unless the caller asks for more.
engine::ui::Button* WidgetBuilders::CreateSolidButton(const std::string& text, float size,
                                                      const engine::Color3B& colour, float width) {
    auto* button = createStyledButton("zindle_solid_button_up.png", "zindle_solid_button_down.png", text,
                                      UISettings::FontHNMed, size, 30, 230, width);
    button->setColor(colour);
    return button;
}

// The colour comes in as a plain number, so the compiler cannot tie these cases to the enum: a
// change to its values has to be repeated here. Zero takes the default as well.
engine::Color3B WidgetBuilders::getScreenColorIconColor(int colour) {
    switch (colour) {
        case 1: return {99, 164, 42};
        case 2: return {174, 66, 205};
        case 3: return {235, 62, 98};
        case 4: return {59, 176, 158};
        case 5: return {239, 164, 3};
        default: return {79, 162, 255};
    }
}
