// The receiver of typed text: an edit box while it has the keyboard focus.
//
//   director->getEventDispatcher()->setTextInputTarget(this);     // on focus
//   director->getEventDispatcher()->setTextInputTarget(nullptr);  // on losing it, and in the destructor
#pragma once

#include <engine/events/KeyCode.h>

#include <string>

namespace engine {

// While a target has the focus, every key goes to it alone: text as insertText, Backspace as
// deleteBackward, Enter as returnKey, any other key as keyPressed.
class TextInputTarget {
public:
    virtual ~TextInputTarget() = default;
    // UTF-8 text typed or pasted.
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnKey() = 0;
    virtual void keyPressed(KeyCode key) {}
};

}  // namespace engine
