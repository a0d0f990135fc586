// A text field: a framed box the player taps and types into (the view's text input and Ctrl+V
// paste in a window, Stage::type in tests), with a placeholder, a length limit, input modes and flags.
//
//   auto* email = engine::ui::EditBox::create({500, 60}, "zindle_textbox.png");
//   email->setPlaceHolder("E-mail");
//   email->setInputMode(engine::ui::EditBox::InputMode::EMAIL_ADDRESS);
//   email->setMaxLength(256);
//   email->setDelegate(this);   // began, changed, return, ended
#pragma once

#include <engine/events/TextInputTarget.h>
#include <engine/ui/Widget.h>

#include <string>

namespace engine {
class Label;
class Scale9Sprite;
}  // namespace engine

namespace engine::ui {

class EditBox;
class Layout;

// Told of the editing of one box, in this order: began, changed (each edit, with the whole
// text), return, ended. setText tells nobody.
class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    virtual void editBoxReturn(EditBox* box) = 0;
    virtual void editBoxEditingDidEnd(EditBox* box) {}
};

// Keys reach the box alone while it has the focus. It gets the focus when tapped and loses it on
// Enter (except in ANY mode, where Enter starts a new line), on a tap elsewhere, when it is
// hidden, disabled or leaves the running scene, and by closeKeyboard().
class EditBox : public Widget, public TextInputTarget {
    ENGINE_CREATABLE;

public:
    enum class InputMode { ANY, EMAIL_ADDRESS, NUMERIC, PHONE_NUMBER, URL, DECIMAL, SINGLE_LINE };
    enum class InputFlag {
        PASSWORD, SENSITIVE, INITIAL_CAPS_WORD, INITIAL_CAPS_SENTENCE, INITIAL_CAPS_ALL_CHARACTERS,
        LOWERCASE_ALL_CHARACTERS
    };
    enum class KeyboardReturnType { DEFAULT, DONE, SEND, SEARCH, GO, NEXT };

    // `background`: a sprite frame or image drawn as nine slices over the whole box; may be "".
    static EditBox* create(const Size& size, const std::string& background,
                           TextureResType type = TextureResType::PLIST);
    bool init() override;

    // Cut to the maximum length.
    void setText(const std::string& text);
    const std::string& getText() const { return m_text; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return m_placeholderText; }

    void setFont(const std::string& fontName, int fontSize);
    void setFontName(const std::string& fontName);
    void setFontSize(int fontSize);
    void setFontColor(const Color3B& color);
    void setFontColor(const Color4B& color);
    void setPlaceholderFont(const std::string& fontName, int fontSize);
    void setPlaceholderFontName(const std::string& fontName);
    void setPlaceholderFontSize(int fontSize);
    void setPlaceholderFontColor(const Color3B& color);
    void setPlaceholderFontColor(const Color4B& color);

    // In characters, not bytes; -1 or 0: no limit. It holds for typing and for setText alike.
    void setMaxLength(int length);
    int getMaxLength() const { return m_maxLength; }
    void setInputMode(InputMode mode);
    InputMode getInputMode() const { return m_inputMode; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return m_inputFlag; }
    void setReturnType(KeyboardReturnType type) { m_returnType = type; }
    KeyboardReturnType getReturnType() const { return m_returnType; }

    void setDelegate(EditBoxDelegate* delegate) { m_delegate = delegate; }
    EditBoxDelegate* getDelegate() const { return m_delegate; }

    // Gives the box the keyboard focus, as a tap does.
    void openKeyboard();
    // Ends the editing, if under way (the delegate hears "ended").
    void closeKeyboard();
    bool isEditing() const { return s_focused == this; }
    // Where the caret stands, in the box's space: after the last character shown.
    const Rect& getCaretRect() const { return m_caret; }
    // The box that has the focus; null when none.
    static EditBox* getFocusedEditBox() { return s_focused; }

    // What the box shows: the text, bullets for a password, or the placeholder.
    std::string getShownText() const override;

    // The box keeps the size it was created with.
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void setEnabled(bool enabled) override;

    // ---- text input, while focused ----
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    // Tab: the focus moves on to the scene's next box that can take it (the first after the last).
    void keyPressed(KeyCode key) override;

    void update(float dt) override;
    void onExit() override;
    void visit(Renderer& renderer, const AffineTransform& parentTransform, uint32_t parentFlags) override;
    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

    ~EditBox() override;

protected:
    EditBox() = default;
    void releaseUpEvent() override;

private:
    void refresh();
    void changeText(const std::string& text);
    bool isMultiLine() const { return m_inputMode == InputMode::ANY; }

    static EditBox* s_focused;

    std::string m_text;
    std::string m_placeholderText;
    int m_maxLength = -1;
    InputMode m_inputMode = InputMode::SINGLE_LINE;
    // Until a flag is set, text goes in as typed.
    InputFlag m_inputFlag = InputFlag::SENSITIVE;
    bool m_flagSet = false;
    KeyboardReturnType m_returnType = KeyboardReturnType::DEFAULT;
    EditBoxDelegate* m_delegate = nullptr;
    bool m_sized = false;
    float m_caretTime = 0;

    Scale9Sprite* m_background = nullptr;  // children of the box
    // Clips the text to the inside of the frame's border; holds the two labels.
    Layout* m_textArea = nullptr;
    Label* m_label = nullptr;
    Label* m_placeholder = nullptr;
    // Where the caret is drawn, in the box's space.
    Rect m_caret;
    RefPtr<EventListenerTouchOneByOne> m_outsideListener;
};

}  // namespace engine::ui
