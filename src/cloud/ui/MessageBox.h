// MessageBox: the modal message box with up to three buttons, each closing the box after its callback.
//
//   auto* box = Medable::MessageBox::create(lm->getStringForKey("APP_NO_INTERNET"),
//                                           Medable::MessageBox::ButtonInfo(lm->getStringForKey("APP_OK"), [] { retry(); }));
//   if (box) scene->addChild(box);
#pragma once

#include "cloud/ui/ModalBox.h"

#include <functional>
#include <string>
#include <vector>

namespace engine::ui {
class Text;
}

namespace Medable {

class MessageBox : public ModalBox {
public:
    struct ButtonInfo {
        ButtonInfo(std::string title_, std::function<void()> callback_)
            : callback(std::move(callback_)), title(std::move(title_)) {}
        std::function<void()> callback;
        std::string title;
    };
    static constexpr size_t MAX_BUTTONS = 3;

    // Null when the box cannot be built, or when asked for more than three buttons.
    static MessageBox* create(const std::string& message);
    static MessageBox* create(const std::string& message, const ButtonInfo& b1);
    static MessageBox* create(const std::string& message, const ButtonInfo& b1, const ButtonInfo& b2);
    static MessageBox* create(const std::string& message, const ButtonInfo& b1, const ButtonInfo& b2,
                              const ButtonInfo& b3);
    static MessageBox* create(const std::string& message, const std::vector<ButtonInfo>& buttons);

    // Removes the box at once; no callback runs.
    void close();
    // The last step after a button's callback.
    void onClosed();

    engine::ui::Text* getMessageLabel() const { return m_message; }
    engine::ui::Widget* getBackground() const { return m_background; }

protected:
    explicit MessageBox(std::vector<ButtonInfo> buttons) : m_buttons(std::move(buttons)) {}
    bool init() override;

private:
    void onButtonTapped(int index);

    std::vector<ButtonInfo> m_buttons;
    engine::ui::Widget* m_background = nullptr;  // children of the box
    engine::ui::Text* m_message = nullptr;
    // Only the first tap counts: a second one in the same frame would queue a second close.
    bool m_tapped = false;
};

}  // namespace Medable
