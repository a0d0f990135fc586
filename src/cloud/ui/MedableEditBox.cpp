#include "cloud/ui/MedableEditBox.h"

#include "cloud/ui/UIConfig.h"

#include <engine/scene/Scale9Sprite.h>
#include <engine/ui/Button.h>

namespace Medable {

using engine::ui::EditBox;

MedableEditBox* MedableEditBox::create(EditBoxType type, const std::string& text, const std::string& placeholder,
                                       const engine::Size& size, int maxLength) {
    auto* box = new MedableEditBox(type);
    // Until autorelease() the box belongs to this function, so a failed init() deletes it
    // directly.
    if (!box->init(text, placeholder, size, maxLength)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

EditBox* MedableEditBox::makeField(const engine::Size& size) const {
    // Inset on both sides: a box 500 wide gets a field 468 wide that starts 16 from its left edge.
    auto* field = EditBox::create({size.width - 2 * m_inset, size.height}, "ma_transparent_bkgnd.png");
    field->setAnchorPoint({0.0f, 0.5f});
    field->setPosition(m_inset, size.height / 2);
    const int points = static_cast<int>(UIConfig::FontSize5);
    field->setFont(UIConfig::FontFace2, points);
    field->setPlaceholderFont(UIConfig::FontFace2, points);
    field->setFontColor(UIConfig::ColorNormalText);
    field->setPlaceholderFontColor(UIConfig::ColorEditBoxPlaceholderText);
    field->setReturnType(EditBox::KeyboardReturnType::DEFAULT);
    return field;
}

bool MedableEditBox::init(const std::string& text, const std::string& placeholder, const engine::Size& size,
                          int maxLength) {
    if (!Node::init()) return false;
    setContentSize(size);
    // Raised only after the call above: from here on setContentSize() ignores every call, so the
    // frame and the fields cannot drift apart from the node's size.
    m_sized = true;
    setAnchorPoint({0.5f, 1.0f});

    m_background = engine::Scale9Sprite::createWithSpriteFrameName(m_backgroundFrame);
    m_background->setContentSize(size);
    m_background->setPosition(size.width / 2, size.height / 2);
    addChild(m_background);

    m_inputField = makeField(size);
    if (!text.empty()) m_inputField->setText(text);
    if (!placeholder.empty()) m_inputField->setPlaceHolder(placeholder);
    // With 0 or a negative length the field keeps the engine's own limit and m_maxLength stays -1.
    if (maxLength > 0) {
        m_maxLength = maxLength;
        m_inputField->setMaxLength(maxLength);
    }
    switch (m_type) {
        case SingleLine:
            m_inputField->setInputMode(EditBox::InputMode::SINGLE_LINE);
            m_inputField->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_SENTENCE);
            break;
        case Numeric: m_inputField->setInputMode(EditBox::InputMode::NUMERIC); break;
        case Email: m_inputField->setInputMode(EditBox::InputMode::EMAIL_ADDRESS); break;
        case Phone: m_inputField->setInputMode(EditBox::InputMode::PHONE_NUMBER); break;
        case Password:
            m_inputField->setInputMode(EditBox::InputMode::SINGLE_LINE);
            m_inputField->setInputFlag(EditBox::InputFlag::PASSWORD);
            // The second field carries no PASSWORD flag and lies exactly over the first, hidden
            // until revealPassword(true). It copies placeholder, limit and text from the input
            // field, so this has to come after those were applied above.
            m_revealField = makeField(size);
            m_revealField->setInputMode(EditBox::InputMode::SINGLE_LINE);
            m_revealField->setPlaceHolder(m_inputField->getPlaceHolder());
            m_revealField->setMaxLength(m_inputField->getMaxLength());
            m_revealField->setText(m_inputField->getText());
            m_revealField->setVisible(false);
            break;
    }
    // Runs after the switch, because only then is it settled whether there is a reveal field to
    // connect and add.
    forEachField([this](EditBox* field) {
        field->setDelegate(this);
        addChild(field);
    });

    m_invalidMarker = engine::ui::Button::create();
    m_invalidMarker->setTitleFontName(UIConfig::FontFace1);
    m_invalidMarker->setTitleFontSize(UIConfig::FontSize5);
    m_invalidMarker->setTitleColor(UIConfig::ColorCandy);
    m_invalidMarker->setTitleText("!");
    // A label: it must not take the taps meant for the field.
    m_invalidMarker->setTouchEnabled(false);
    m_invalidMarker->setPosition(12, size.height / 2);
    m_invalidMarker->setVisible(false);
    addChild(m_invalidMarker);
    return true;
}

MedableEditBox::~MedableEditBox() {
    // The fields may outlive this node for a moment in the autorelease pool.
    if (m_inputField) m_inputField->setDelegate(nullptr);
    // Null for every type but Password; both pointers are null when Node::init() failed.
    if (m_revealField) m_revealField->setDelegate(nullptr);
}

void MedableEditBox::setContentSize(const engine::Size& size) {
    if (m_sized) return;
    Node::setContentSize(size);
}

std::string MedableEditBox::getText() const {
    // The hidden field may hold older text, since typing reaches only the visible one.
    if (isPasswordRevealed()) return m_revealField->getText();
    return m_inputField->getText();
}

void MedableEditBox::setText(const std::string& text) {
    forEachField([&](EditBox* field) { field->setText(text); });
}

void MedableEditBox::setPlaceHolderText(const std::string& text) {
    forEachField([&](EditBox* field) { field->setPlaceHolder(text); });
}

void MedableEditBox::setFont(const std::string& name) {
    forEachField([&](EditBox* field) {
        field->setFontName(name);
        field->setPlaceholderFontName(name);
    });
}

void MedableEditBox::setFont(const std::string& name, float size) {
    // The fraction is cut off, not rounded: 27.9 becomes 27.
    const int points = static_cast<int>(size);
    forEachField([&](EditBox* field) {
        field->setFont(name, points);
        field->setPlaceholderFont(name, points);
    });
}

void MedableEditBox::setFontSize(float size) {
    const int points = static_cast<int>(size);
    forEachField([&](EditBox* field) {
        field->setFontSize(points);
        field->setPlaceholderFontSize(points);
    });
}

void MedableEditBox::setFontColor(const engine::Color3B& color) {
    forEachField([&](EditBox* field) { field->setFontColor(color); });
}

void MedableEditBox::setFontColor(const engine::Color4B& color) {
    forEachField([&](EditBox* field) { field->setFontColor(color); });
}

void MedableEditBox::setMaxLength(int length) {
    m_maxLength = length;
    forEachField([&](EditBox* field) { field->setMaxLength(length); });
}

void MedableEditBox::setCaptitalizeWords() { m_inputField->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_WORD); }

void MedableEditBox::setCapitalizeSentence() { m_inputField->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_SENTENCE); }

void MedableEditBox::setMultiLine() { m_inputField->setInputMode(EditBox::InputMode::ANY); }

void MedableEditBox::setEnabled(bool enabled) {
    forEachField([&](EditBox* field) { field->setEnabled(enabled); });
}

void MedableEditBox::revealPassword(bool reveal) {
    // Asking for the state already shown must do nothing. A second revealPassword(true) would
    // otherwise copy the hidden input field's older text over what was typed since the first.
    if (!m_revealField || reveal == isPasswordRevealed()) return;
    EditBox* shown = reveal ? m_revealField : m_inputField;
    EditBox* hidden = reveal ? m_inputField : m_revealField;
    shown->setText(hidden->getText());
    hidden->setVisible(false);
    shown->setVisible(true);
}

// The reveal field's visibility is the only record of the state, so code that shows or hides that
// field directly also changes what getText() reads.
bool MedableEditBox::isPasswordRevealed() const { return m_revealField && m_revealField->isVisible(); }

void MedableEditBox::showInvalid(bool show) { m_invalidMarker->setVisible(show); }

// The inner field is dropped and the box passed instead, so a delegate need not know which of the
// two fields is in use.
void MedableEditBox::editBoxEditingDidBegin(EditBox*) {
    if (m_delegate) m_delegate->editBoxEditingDidBegin(this);
}

void MedableEditBox::editBoxTextChanged(EditBox*, const std::string& text) {
    if (m_delegate) m_delegate->editBoxTextChanged(this, text);
}

void MedableEditBox::editBoxReturn(EditBox*) {
    if (m_delegate) m_delegate->editBoxReturn(this);
}

void MedableEditBox::editBoxEditingDidEnd(EditBox*) {
    if (m_delegate) m_delegate->editBoxEditingDidEnd(this);
}

}  // namespace Medable
