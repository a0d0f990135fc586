/*
 * A push button made of three image slots and an optional caption. Loaders and setters change a
 * part and then call fit(), which sizes the button or lays its parts out again and refreshes the
 * look. The press-state handlers show one slot at a time and zoom it together with the caption.
 * The caption label is created on first use, so its getters have defaults for a button without
 * one.
 */
#include <engine/ui/Button.h>
#include <engine/render/FontCache.h>

#include <engine/scene/Label.h>

#include "ui/ImageSlot.h"

namespace engine::ui {

namespace {

// The string getters return references, so the empty answer needs storage that outlives the call.
const std::string kEmpty;

}  // namespace

Button* Button::create() {
    return engine::create<Button>();
}

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled,
                       TextureResType type) {
    Button* button = create();
    button->loadTextures(normal, pressed, disabled, type);
    return button;
}

Button::Button()
    : m_normal(std::make_unique<ImageSlot>(this, -2)), m_pressed(std::make_unique<ImageSlot>(this, -2)),
      m_disabled(std::make_unique<ImageSlot>(this, -2)) {}

// Defined here because unique_ptr needs the full ImageSlot type to delete the slots.
Button::~Button() = default;

bool Button::init() {
    if (!Widget::init()) return false;
    // This already runs fit(), which uses the image slots, so they have to exist from the
    // constructor on.
    ignoreContentAdaptWithSize(true);
    setCascadeOpacityEnabled(true);
    setTouchEnabled(true);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    m_normal->load(normal, type);
    m_pressed->load(pressed, type);
    m_disabled->load(disabled, type);
    // Sets the unchanged colour again to pass it on to the slots that were just loaded.
    setColor(getColor());
    fit();
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
    m_normal->load(name, type);
    setColor(getColor());
    fit();
}

void Button::loadTexturePressed(const std::string& name, TextureResType type) {
    m_pressed->load(name, type);
    setColor(getColor());
    fit();
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    m_disabled->load(name, type);
    setColor(getColor());
    fit();
}

void Button::setScale9Enabled(bool enabled) {
    if (m_scale9 == enabled) return;
    m_scale9 = enabled;
    for (auto* slot : {m_normal.get(), m_pressed.get(), m_disabled.get()}) slot->setScale9(enabled);
    // Calls the base version on purpose: the button's own override would run fit() here, before
    // the colour is passed on, and again below.
    if (enabled) Widget::ignoreContentAdaptWithSize(false);
    setColor(getColor());
    fit();
}

void Button::ignoreContentAdaptWithSize(bool ignore) {
    Widget::ignoreContentAdaptWithSize(ignore);
    fit();
}

// Creates the caption on first use. The font name matters only then and is ignored once the label
// exists.
Label* Button::title(const std::string& fontName) {
    if (!m_title) {
        // A caption set before its font starts in the machine's own face, never a font of no name.
        m_title = Label::createWithTTF("", fontName.empty() ? FontCache::defaultFontPath() : fontName, 12);
        m_title->setAnchorPoint({0.5f, 0.5f});
        addPart(m_title, -1);
    }
    return m_title;
}

void Button::setTitleText(const std::string& text) {
    title()->setString(text);
    // Without a normal image the caption's size is the button's natural size, so a new text can
    // resize the button.
    fit();
}

const std::string& Button::getTitleText() const { return m_title ? m_title->getString() : kEmpty; }

void Button::setTitleFontName(const std::string& fontName) {
    // The font is set again because title() ignores the name if the caption already exists.
    title(fontName)->setFontFile(fontName);
    fit();
}

const std::string& Button::getTitleFontName() const { return m_title ? m_title->getFontFile() : kEmpty; }

void Button::setTitleFontSize(float size) {
    title()->setFontSize(size);
    fit();
}

// The default matches the size that title() gives a new caption.
float Button::getTitleFontSize() const { return m_title ? m_title->getFontSize() : 12; }

void Button::setTitleColor(const Color3B& color) {
    title()->setTextColor(Color4B(color, 255));
}

Color3B Button::getTitleColor() const {
    if (!m_title) return Color3B::WHITE;
    const Color4B& c = m_title->getTextColor();
    return {c.r, c.g, c.b};
}

Size Button::getNormalTextureSize() const { return m_normal->getOriginalSize(); }

// Only the normal image counts, then the caption, then zero. Pressed and disabled images never
// affect the natural size, so the button does not jump between states.
Size Button::getVirtualRendererSize() const {
    if (m_normal->isLoaded()) return m_normal->getOriginalSize();
    return m_title ? m_title->getContentSize() : Size::ZERO;
}

void Button::setColor(const Color3B& color) {
    Widget::setColor(color);
    for (auto* slot : {m_normal.get(), m_pressed.get(), m_disabled.get()}) slot->setColor(color);
}

// When the button adapts to its content it takes the natural size. Otherwise its size stays and
// only the parts are laid out again, as an image or caption may have changed.
void Button::fit() {
    if (isIgnoreContentAdaptWithSize()) {
        setContentSizeKeepingAdapt(getVirtualRendererSize());
    } else {
        onSizeChanged();
    }
    updateLook();
}

void Button::onSizeChanged() {
    const Size& size = getContentSize();
    for (auto* slot : {m_normal.get(), m_pressed.get(), m_disabled.get()}) slot->layout(size, true);
    // The caption's anchor is its middle, so this centres it at any text length.
    if (m_title) m_title->setPosition(size.width / 2, size.height / 2);
}

void Button::showOnly(ImageSlot* shown, float zoom) {
    for (auto* slot : {m_normal.get(), m_pressed.get(), m_disabled.get()}) {
        slot->setVisible(slot == shown);
        slot->setZoom(zoom);
    }
    if (m_title) m_title->setScale(zoom);
}

void Button::onPressStateChangedToNormal() { showOnly(m_normal.get(), 1); }

void Button::onPressStateChangedToPressed() {
    // Without a pressed image the normal one stays, so the press still shows (by the zoom).
    showOnly(m_pressed->isLoaded() ? m_pressed.get() : m_normal.get(), m_zoomOnPress ? 1 + m_zoomScale : 1);
}

void Button::onPressStateChangedToDisabled() {
    showOnly(m_disabled->isLoaded() ? m_disabled.get() : m_normal.get(), 1);
}

Widget* Button::createCloneInstance() const { return Button::create(); }

void Button::copySpecialProperties(const Widget* model) {
    auto* button = dynamic_cast<const Button*>(model);
    // A model that is not a Button has nothing to copy here.
    if (!button) return;
    setScale9Enabled(button->m_scale9);
    // The slots are loaded directly, not through loadTextures, so colour and fit are applied just
    // once, at the end.
    m_normal->load(button->m_normal->getName(), button->m_normal->getType());
    m_pressed->load(button->m_pressed->getName(), button->m_pressed->getType());
    m_disabled->load(button->m_disabled->getName(), button->m_disabled->getType());
    if (button->m_title) {
        // This button may already have a caption with another font, so the font is set even after
        // title() was given the name.
        title(button->getTitleFontName())->setFontFile(button->getTitleFontName());
        m_title->setFontSize(button->getTitleFontSize());
        // Copied from the label itself to keep its alpha, which getTitleColor() drops.
        m_title->setTextColor(button->m_title->getTextColor());
        m_title->setString(button->getTitleText());
    }
    m_zoomOnPress = button->m_zoomOnPress;
    m_zoomScale = button->m_zoomScale;
    setColor(getColor());
    fit();
}

}  // namespace engine::ui
