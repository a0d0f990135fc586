/*
 * A text field that keeps its own UTF-8 string and draws it through two labels, one for the text
 * and one for the placeholder, inside a clipped area. Typed input runs through insertText(), which
 * filters, recases and limits it before changeText() stores it and tells the delegate; setText()
 * stores without telling. Whatever affects the layout ends in refresh(), which places the labels
 * and works out the caret rectangle that draw() later blinks. One box at a time holds the focus,
 * in a static pointer: openKeyboard() takes it and closeKeyboard() gives it back.
 */
#include <engine/ui/EditBox.h>

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/base/Touch.h>
#include <engine/scene/Label.h>
#include <engine/render/FontCache.h>
#include <engine/render/Renderer.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/render/TextLayout.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Layout.h>

#include <algorithm>
#include <cmath>

#include "ui/TextEditRules.h"

namespace engine::ui {

namespace {

// Room between the frame and the text.
constexpr float kPadding = 10;
// The frame's border: text and caret are clipped to what lies inside it.
constexpr float kBorder = 4;
// Also taken off the room for text in refresh(), so the caret still fits after a full line.
constexpr float kCaretWidth = 2;

EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

}  // namespace

// A plain pointer that does not keep the box alive, hence the destructor clears it.
EditBox* EditBox::s_focused = nullptr;

// The Widget version of setContentSize() is called by name, and m_sized then locks the size. The
// frame sits at -2, beneath the text area at -1. refresh() comes last because it measures
// everything from the final size.
EditBox* EditBox::create(const Size& size, const std::string& background, TextureResType type) {
    auto* box = engine::create<EditBox>();
    if (!box) return nullptr;
    box->Widget::setContentSize(size);
    box->m_sized = true;
    if (!background.empty()) {
        box->m_background = type == TextureResType::PLIST ? Scale9Sprite::createWithSpriteFrameName(background)
                                                          : Scale9Sprite::create(background);
        box->m_background->setAnchorPoint({0, 0});
        box->m_background->setContentSize(size);
        box->addPart(box->m_background, -2);
    }
    box->refresh();
    return box;
}

// Builds the parts but does not lay them out: the size is not known until create() sets it. The
// scheduled update drives the caret's clock and the visibility check.
bool EditBox::init() {
    if (!Widget::init()) return false;
    m_textArea = Layout::create();
    m_textArea->setAnchorPoint({0, 0});
    m_textArea->setClippingEnabled(true);
    addPart(m_textArea, -1);
    // The machine's own face until the owner names one: never a font of no name.
    const std::string face = FontCache::defaultFontPath();
    m_label = Label::createWithTTF("", face, 20);
    m_placeholder = Label::createWithTTF("", face, 20);
    m_placeholder->setTextColor(Color4B(166, 166, 166, 255));
    for (Label* label : {m_label, m_placeholder}) {
        label->setAnchorPoint({0, 0.5f});
        m_textArea->addChild(label);
    }
    setCascadeOpacityEnabled(true);
    setTouchEnabled(true);
    scheduleUpdate();
    return true;
}

// Does by hand what closeKeyboard() does, because that method would take a reference to a dying
// box and call the delegate. The outside listener holds a bare `this`, so it has to go with the
// box.
EditBox::~EditBox() {
    if (s_focused == this) {
        s_focused = nullptr;
        if (dispatcher()->getTextInputTarget() == this) dispatcher()->setTextInputTarget(nullptr);
    }
    if (m_outsideListener) dispatcher()->forgetEventListener(m_outsideListener);
}

void EditBox::setContentSize(const Size& size) {
    // The box keeps its creation size, so a layout pass cannot squash the frame.
    if (m_sized) return;
    Widget::setContentSize(size);
}

// Neither filters by input mode nor calls the delegate. With a limit of 5, "abcdefg" is stored as
// "abcde"; a limit of 0 or less means no limit.
void EditBox::setText(const std::string& text) {
    // The same limit as typing: a value set from a store or a server cannot overflow the field.
    m_text = m_maxLength > 0 ? text::utf8Prefix(text, static_cast<size_t>(m_maxLength)) : text;
    refresh();
}

// Lowering the limit cuts the stored text at once through setText(); raising it later does not
// bring the cut part back.
void EditBox::setMaxLength(int length) {
    m_maxLength = length;
    if (m_maxLength > 0 && text::utf8Length(m_text) > static_cast<size_t>(m_maxLength)) setText(m_text);
}

void EditBox::setPlaceHolder(const std::string& text) {
    m_placeholderText = text;
    refresh();
}

void EditBox::setFont(const std::string& fontName, int fontSize) {
    m_label->setFontFile(fontName);
    m_label->setFontSize(static_cast<float>(fontSize));
    refresh();
}

void EditBox::setFontName(const std::string& fontName) {
    m_label->setFontFile(fontName);
    refresh();
}

void EditBox::setFontSize(int fontSize) {
    m_label->setFontSize(static_cast<float>(fontSize));
    refresh();
}

// Colours do not change the layout, so no refresh() is needed. The caret takes this colour too, as
// draw() reads it from the label.
void EditBox::setFontColor(const Color3B& color) { m_label->setTextColor(Color4B(color, 255)); }
void EditBox::setFontColor(const Color4B& color) { m_label->setTextColor(color); }

void EditBox::setPlaceholderFont(const std::string& fontName, int fontSize) {
    m_placeholder->setFontFile(fontName);
    m_placeholder->setFontSize(static_cast<float>(fontSize));
    refresh();
}

void EditBox::setPlaceholderFontName(const std::string& fontName) {
    m_placeholder->setFontFile(fontName);
    refresh();
}

void EditBox::setPlaceholderFontSize(int fontSize) {
    m_placeholder->setFontSize(static_cast<float>(fontSize));
    refresh();
}

void EditBox::setPlaceholderFontColor(const Color3B& color) { m_placeholder->setTextColor(Color4B(color, 255)); }
void EditBox::setPlaceholderFontColor(const Color4B& color) { m_placeholder->setTextColor(color); }

// Text already in the box is not filtered again; the mode applies to what is typed next.
void EditBox::setInputMode(InputMode mode) {
    m_inputMode = mode;
    refresh();
}

// Until this is called m_flagSet is false and m_inputFlag has no effect, whatever its value.
// PASSWORD masks the present text at once, while the case flags touch only later typing.
void EditBox::setInputFlag(InputFlag flag) {
    m_inputFlag = flag;
    m_flagSet = true;
    refresh();
}

// The placeholder is returned unmasked, even for a password box.
std::string EditBox::getShownText() const {
    if (m_text.empty()) return m_placeholderText;
    return m_flagSet && m_inputFlag == InputFlag::PASSWORD ? text::mask(m_text) : m_text;
}

// Recomputes the whole layout from the current state, so it can be called after any change.
// Strings are set before anything is measured, since the line height and the overflow come from
// the labels' sizes.
void EditBox::refresh() {
    const Size& size = getContentSize();
    // Box coordinates, less the text area's offset, are the labels' coordinates.
    m_textArea->setPosition(kBorder, kBorder);
    // A box smaller than its two borders gets an empty text area, not a negative one.
    m_textArea->setContentSize({std::max(0.0f, size.width - 2 * kBorder), std::max(0.0f, size.height - 2 * kBorder)});
    const bool empty = m_text.empty();
    m_label->setVisible(!empty);
    m_placeholder->setVisible(empty);
    m_label->setString(empty ? "" : getShownText());
    m_placeholder->setString(m_placeholderText);
    m_caret = Rect();
    Label* shown = empty ? m_placeholder : m_label;
    // Average height of a line: 3 lines in a label 72 high give 24. A label without lines falls
    // back to its font size, but at least 12, so the caret keeps a visible height.
    const float lineHeight = shown->getStringNumLines() > 0
                                 ? shown->getContentSize().height / static_cast<float>(shown->getStringNumLines())
                                 : std::max(shown->getFontSize(), 12.0f);
    if (isMultiLine()) {
        const float wrap = std::max(1.0f, size.width - 2 * kPadding - kCaretWidth);
        // Laid out with one more glyph where the next one would go: that glyph is the caret's
        // place, after the last glyph, on a new line after a line break or a full line.
        float caretX = 0;
        float textHeight = lineHeight;
        if (!empty) {
            const TextLayout::Result withCaret =
                TextLayout::layout({{m_label->getFont(), m_label->getString() + "|", Color4B::WHITE}}, wrap,
                                   TextHAlignment::LEFT);
            // With no glyphs at all the caret stays at the left edge of the text.
            if (!withCaret.glyphs.empty()) caretX = withCaret.glyphs.back().box.origin.x;
            textHeight = withCaret.size.height;
        }
        // Taller than the room: the text moves up so that the caret's line stays in sight.
        const float room = size.height - 2 * kPadding;
        // In a box 100 high the room is 80. Text 120 high gives scrolled = 40 and top = 100 - 10 +
        // 40 = 130, so the caret's line starts at 130 - 120 = 10, just above the bottom padding.
        const float scrolled = std::max(0.0f, textHeight - room);
        const float top = size.height - kPadding + scrolled;
        for (Label* label : {m_label, m_placeholder}) {
            // Anchored by the top left corner, so added lines grow downwards from `top`.
            label->setAnchorPoint({0, 1});
            label->setMaxLineWidth(wrap);
            label->setPosition(kPadding - kBorder, top - kBorder);
        }
        m_caret = Rect(kPadding + caretX, top - textHeight, kCaretWidth, lineHeight);
    } else {
        for (Label* label : {m_label, m_placeholder}) {
            label->setAnchorPoint({0, 0.5f});
            // Lifts the wrap width that an earlier multi-line layout may have left on the labels.
            label->setMaxLineWidth(0);
        }
        // A line longer than the box shows its end, where the caret is.
        const float room = size.width - 2 * kPadding - kCaretWidth;
        // In a box 200 wide the room is 178. A label 250 wide overflows by 72, which puts the
        // caret at 10 - 72 + 250 = 188, and it ends at 190, right at the padding.
        const float overflow = empty ? 0 : std::max(0.0f, m_label->getContentSize().width - room);
        m_label->setPosition(kPadding - kBorder - overflow, size.height / 2 - kBorder);
        m_placeholder->setPosition(kPadding - kBorder, size.height / 2 - kBorder);
        const float x = empty ? kPadding : kPadding - overflow + m_label->getContentSize().width;
        m_caret = Rect(x, (size.height - lineHeight) / 2, kCaretWidth, lineHeight);
    }
}

// The way in for edits by the player. Unchanged text brings no callback, and resetting the clock
// makes the caret visible right after a keystroke. The local reference keeps the box alive if the
// delegate drops it during the call.
void EditBox::changeText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    m_caretTime = 0;
    refresh();
    RefPtr<EditBox> keep(this);
    if (m_delegate) m_delegate->editBoxTextChanged(this, m_text);
}

void EditBox::releaseUpEvent() {
    Widget::releaseUpEvent();
    openKeyboard();
}

// Does nothing for a box that is disabled or already focused. The box that had the focus is closed
// first, so its delegate hears the end of editing before this one hears the beginning.
void EditBox::openKeyboard() {
    if (s_focused == this || !isEnabled()) return;
    if (s_focused) s_focused->closeKeyboard();
    s_focused = this;
    m_caretTime = 0;
    dispatcher()->setTextInputTarget(this);
    // A press anywhere else ends the editing; the press itself still goes where it was aimed.
    if (!m_outsideListener) {
        // Created once and reused; it is registered only while the box has the focus, as
        // closeKeyboard() takes it out again.
        m_outsideListener = EventListenerTouchOneByOne::create();
        m_outsideListener->onTouchBegan = [this](Touch* touch, Event*) {
            if (!hitTest(touch->getLocation())) closeKeyboard();
            // Returning false leaves the touch unclaimed, so other listeners can still take it.
            return false;
        };
    }
    if (!m_outsideListener->isRegistered()) dispatcher()->addEventListenerWithFixedPriority(m_outsideListener, -1);
    RefPtr<EditBox> keep(this);
    if (m_delegate) m_delegate->editBoxEditingDidBegin(this);
}

// Does nothing without the focus, so callers need not check first. The focus is cleared before the
// delegate is told, which makes a nested call from the delegate return at once.
void EditBox::closeKeyboard() {
    if (s_focused != this) return;
    s_focused = nullptr;
    // The input target is cleared only if it is still this box; another object may have taken it
    // meanwhile.
    if (dispatcher()->getTextInputTarget() == this) dispatcher()->setTextInputTarget(nullptr);
    if (m_outsideListener && m_outsideListener->isRegistered()) dispatcher()->removeEventListener(m_outsideListener);
    RefPtr<EditBox> keep(this);
    if (m_delegate) m_delegate->editBoxEditingDidEnd(this);
}

void EditBox::setVisible(bool visible) {
    Widget::setVisible(visible);
    if (!visible) closeKeyboard();
}

void EditBox::setEnabled(bool enabled) {
    Widget::setEnabled(enabled);
    if (!enabled) closeKeyboard();
}

// Ends the editing before the base class handles the exit, so a box that leaves the scene does not
// keep the keyboard.
void EditBox::onExit() {
    closeKeyboard();
    Widget::onExit();
}

// Adds typed text at the end, the one place where the caret can be. The steps go in order: filter,
// change case, then cut to the limit, so characters that the filter drops use up no room.
void EditBox::insertText(const std::string& typed) {
    // A lone line break in a single-line box acts as the return key. returnKey() calls back here
    // only for multi-line boxes, so the two cannot call each other endlessly.
    if ((typed == "\n" || typed == "\r") && !isMultiLine()) {
        returnKey();
        return;
    }
    text::Accept accept = text::Accept::SingleLine;
    switch (m_inputMode) {
    case InputMode::ANY: accept = text::Accept::Any; break;
    case InputMode::NUMERIC: accept = text::Accept::Digits; break;
    case InputMode::PHONE_NUMBER: accept = text::Accept::Phone; break;
    case InputMode::DECIMAL: accept = text::Accept::Decimal; break;
    case InputMode::EMAIL_ADDRESS:
    case InputMode::URL:
    // These modes keep the SingleLine rule set above.
    case InputMode::SINGLE_LINE: break;
    }
    std::string accepted = text::filter(typed, accept);
    text::Caps caps = text::Caps::None;
    if (m_flagSet) {
        switch (m_inputFlag) {
        case InputFlag::INITIAL_CAPS_WORD: caps = text::Caps::Words; break;
        case InputFlag::INITIAL_CAPS_SENTENCE: caps = text::Caps::Sentences; break;
        case InputFlag::INITIAL_CAPS_ALL_CHARACTERS: caps = text::Caps::All; break;
        case InputFlag::LOWERCASE_ALL_CHARACTERS:
            for (char& c : accepted) {
                // Only A to Z are changed. The bytes of multi-byte UTF-8 characters lie outside
                // that range and stay whole.
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            break;
        case InputFlag::PASSWORD:
        case InputFlag::SENSITIVE: break;
        }
    }
    // The existing text is passed along as the context that the new text follows.
    accepted = text::capitalise(m_text, accepted, caps);
    if (m_maxLength > 0) {
        const size_t have = text::utf8Length(m_text);
        const size_t limit = static_cast<size_t>(m_maxLength);
        // With a limit of 10 and 8 characters present, "abcd" is cut to "ab". The comparison comes
        // first because limit - have is unsigned and would wrap around when have is larger.
        accepted = have >= limit ? "" : text::utf8Prefix(accepted, limit - have);
    }
    // If nothing was accepted the delegate is not called.
    if (!accepted.empty()) changeText(m_text + accepted);
}

void EditBox::deleteBackward() {
    if (!m_text.empty()) changeText(text::utf8DropLast(m_text));
}

// In a single-line box the delegate hears of the return before the end of editing. If it has
// already moved the focus elsewhere, closeKeyboard() does nothing.
void EditBox::returnKey() {
    if (isMultiLine()) {
        insertText("\n");
        return;
    }
    RefPtr<EditBox> keep(this);
    if (m_delegate) m_delegate->editBoxReturn(this);
    closeKeyboard();
}

namespace {

// Every box of the tree that a player could type into now: shown all the way up, enabled.
void collectTypable(Node* node, std::vector<EditBox*>& out) {
    // A hidden node cuts off its whole subtree. Parents come before their children and siblings in
    // child order, and this is the order in which Tab moves.
    if (!node->isVisible()) return;
    if (auto* box = dynamic_cast<EditBox*>(node); box && box->isEnabled()) out.push_back(box);
    for (Node* child : node->getChildren()) collectTypable(child, out);
}

}  // namespace

// Moves the focus to the next box in tree order, wrapping around: of A, B and C, Tab in C goes to
// A. It needs at least two typable boxes, this one among them. openKeyboard() on the next box
// closes this one.
void EditBox::keyPressed(KeyCode key) {
    if (key != KeyCode::Tab) return;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return;
    std::vector<EditBox*> boxes;
    collectTypable(scene, boxes);
    const auto at = std::find(boxes.begin(), boxes.end(), this);
    if (boxes.size() < 2 || at == boxes.end()) return;
    EditBox* next = std::next(at) == boxes.end() ? boxes.front() : *std::next(at);
    RefPtr<EditBox> keep(this);
    next->openKeyboard();
}

// Only the focused box has work here. The ancestors are checked every time because setVisible()
// above handles just the box's own flag.
void EditBox::update(float dt) {
    if (s_focused != this) return;
    m_caretTime += dt;
    // A box that scrolled out of sight or lost a visible ancestor gives the focus up.
    for (const Node* node = this; node; node = node->getParent()) {
        if (!node->isVisible()) {
            closeKeyboard();
            return;
        }
    }
}

// Clips everything in the box, frame included, to its rectangle. The world transform is computed
// here for the clip alone; the base class gets the parent's transform. The push and the pop must
// stay paired.
void EditBox::visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) {
    if (!isVisible()) return;
    const AffineTransform world = AffineTransform::concat(getNodeToParentTransform(), parentTransform);
    renderer.pushClip(world, Rect(Vec2::ZERO, getContentSize()));
    Widget::visit(renderer, parentTransform, parentFlags);
    renderer.popClip();
}

void EditBox::draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t) {
    // The caret shows for the first half of each second: at 1.3 the remainder 0.3 draws it, at 1.7
    // the remainder 0.7 does not.
    if (s_focused != this || std::fmod(m_caretTime, 1.0f) >= 0.5f) return;
    // Inside the border, as the text is.
    const Size& size = getContentSize();
    Rect caret = m_caret;
    // In a box 200 wide x is held between 4 and 194. The inner max keeps the upper bound from
    // falling below the lower one in a very narrow box, as std::clamp requires.
    caret.origin.x = std::clamp(caret.origin.x, kBorder, std::max(kBorder, size.width - kBorder - kCaretWidth));
    const float bottom = std::max(caret.origin.y, kBorder);
    const float top = std::min(caret.getMaxY(), size.height - kBorder);
    // Nothing of the caret is left inside the border.
    if (top <= bottom) return;
    const Color4B& c = m_label->getTextColor();
    renderer.drawSolidRect(worldTransform, Rect(caret.origin.x, bottom, kCaretWidth, top - bottom),
                           Color4B(c.r, c.g, c.b, getDisplayedOpacity()));
}

}  // namespace engine::ui
