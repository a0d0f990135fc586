/*
 * Shows a string through a Label that the widget holds as a part. The setters for string, font and
 * text area end in fit, which gives the widget the label's size or, once the user has set a size,
 * makes that size the label's text box. Both ways reach onSizeChanged, which centres the label. A
 * clone is created in the model's font and then takes over the label's other settings.
 */
#include <engine/ui/Text.h>

#include <engine/scene/Label.h>

namespace engine::ui {

Text* Text::create() {
    return engine::create<Text>();
}

Text* Text::create(const std::string& text, const std::string& fontName, float fontSize) {
    // The label is made in the font asked for: made first in no font, it would fetch the default
    // one for nothing (and say so) before it got its own.
    Text* widget = engine::create<Text>(fontName, fontSize);
    if (widget) widget->setString(text);
    return widget;
}

bool Text::init() {
    if (!Widget::init()) return false;
    m_label = Label::createWithTTF("", m_initialFont, m_initialSize);
    m_label->setAnchorPoint({0.5f, 0.5f});
    addPart(m_label, -1);
    setCascadeOpacityEnabled(true);
    // Before fit, which reads this flag to choose the automatic size.
    ignoreContentAdaptWithSize(true);
    fit();
    return true;
}

void Text::setString(const std::string& text) {
    m_label->setString(text);
    fit();
}

const std::string& Text::getString() const { return m_label->getString(); }

void Text::setFontName(const std::string& fontName) {
    m_label->setFontFile(fontName);
    fit();
}

const std::string& Text::getFontName() const { return m_label->getFontFile(); }

void Text::setFontSize(float size) {
    m_label->setFontSize(size);
    fit();
}

float Text::getFontSize() const { return m_label->getFontSize(); }

void Text::setTextColor(const Color4B& color) { m_label->setTextColor(color); }

const Color4B& Text::getTextColor() const { return m_label->getTextColor(); }

// The area holds only while the widget sizes itself to its text. With a size set by the user, fit
// goes on to onSizeChanged, which sets the label's box to the content size instead.
void Text::setTextAreaSize(const Size& size) {
    m_area = size;
    m_label->setDimensions(size.width, size.height);
    fit();
}

void Text::setTextHorizontalAlignment(TextHAlignment alignment) {
    // The label takes both alignments together, so the other one is passed back unchanged.
    m_label->setAlignment(alignment, m_label->getVerticalAlignment());
}

void Text::setTextVerticalAlignment(TextVAlignment alignment) {
    m_label->setAlignment(m_label->getHorizontalAlignment(), alignment);
}

TextHAlignment Text::getTextHorizontalAlignment() const { return m_label->getHorizontalAlignment(); }

TextVAlignment Text::getTextVerticalAlignment() const { return m_label->getVerticalAlignment(); }

void Text::setColor(const Color3B& color) {
    Widget::setColor(color);
    m_label->setColor(color);
}

Size Text::getVirtualRendererSize() const { return m_label->getContentSize(); }

void Text::fit() {
    if (isIgnoreContentAdaptWithSize()) {
        setContentSizeKeepingAdapt(m_label->getContentSize());
    } else {
        onSizeChanged();
    }
}

void Text::onSizeChanged() {
    // A size given by the user becomes the text box, so alignment works inside it.
    if (!isIgnoreContentAdaptWithSize()) m_label->setDimensions(getContentSize().width, getContentSize().height);
    // The label is anchored at its centre, so in a widget of 200 by 50 it goes to (100, 25).
    m_label->setPosition(getContentSize().width / 2, getContentSize().height / 2);
}

Widget* Text::createCloneInstance() const { return engine::create<Text>(getFontName(), getFontSize()); }

void Text::copySpecialProperties(const Widget* model) {
    if (auto* text = dynamic_cast<const Text*>(model)) {
        // Set on the label directly, without a fit after each: Widget::copyProperties sets the
        // size next, and that places the label.
        m_label->setFontFile(text->getFontName());
        m_label->setFontSize(text->getFontSize());
        m_label->setTextColor(text->getTextColor());
        m_label->setAlignment(text->getTextHorizontalAlignment(), text->getTextVerticalAlignment());
        m_area = text->m_area;
        m_label->setDimensions(m_area.width, m_area.height);
        m_label->setString(text->getString());
    }
}

}  // namespace engine::ui
