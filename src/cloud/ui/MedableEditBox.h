// MedableEditBox: the account interface's framed text field, with a password reveal and an
// invalid marker.
//
//   auto* password = Medable::MedableEditBox::create(Medable::MedableEditBox::Password, "",
//                                                    lm->getStringForKey("APP_PASSWORD"), {500, 70}, -1);
//   password->setDelegate(this);
//   password->revealPassword(!password->isPasswordRevealed());   // from the scene's reveal button
#pragma once

#include "cloud/ui/MedableEditBoxDelegate.h"

#include <engine/scene/Node.h>
#include <engine/ui/EditBox.h>

#include <string>

namespace engine {
class Scale9Sprite;
}
namespace engine::ui {
class Button;
}

namespace Medable {

// Anchored at its top centre. Its size is fixed at creation.
class MedableEditBox : public engine::Node, public engine::ui::EditBoxDelegate {
public:
    enum EditBoxType { SingleLine = 0, Numeric = 1, Email = 2, Password = 3, Phone = 4 };

    // `text` and `placeholder` are applied when not empty, `maxLength` when above 0.
    static MedableEditBox* create(EditBoxType type, const std::string& text, const std::string& placeholder,
                                  const engine::Size& size, int maxLength);

    void setDelegate(MedableEditBoxDelegate* delegate) { m_delegate = delegate; }
    // The visible field's text.
    std::string getText() const;
    void setText(const std::string& text);
    void setPlaceHolderText(const std::string& text);
    void setFont(const std::string& name);
    void setFont(const std::string& name, float size);
    void setFontSize(float size);
    void setFontColor(const engine::Color3B& color);
    void setFontColor(const engine::Color4B& color);
    void setMaxLength(int length);
    void setCaptitalizeWords();
    void setCapitalizeSentence();
    void setMultiLine();
    void setEnabled(bool enabled);
    // Password fields only: shows the typed text in the clear, or hides it again.
    void revealPassword(bool reveal);
    bool isPasswordRevealed() const;
    void showInvalid(bool show);

    // The size given at creation stays.
    void setContentSize(const engine::Size& size) override;

    engine::ui::EditBox* getInputField() const { return m_inputField; }
    engine::ui::EditBox* getRevealField() const { return m_revealField; }
    engine::ui::Button* getInvalidMarker() const { return m_invalidMarker; }
    EditBoxType getType() const { return m_type; }

    // ---- from both fields ----
    void editBoxEditingDidBegin(engine::ui::EditBox* box) override;
    void editBoxTextChanged(engine::ui::EditBox* box, const std::string& text) override;
    void editBoxReturn(engine::ui::EditBox* box) override;
    void editBoxEditingDidEnd(engine::ui::EditBox* box) override;

    ~MedableEditBox() override;

protected:
    explicit MedableEditBox(EditBoxType type) : m_type(type) {}
    using Node::init;
    bool init(const std::string& text, const std::string& placeholder, const engine::Size& size, int maxLength);

private:
    engine::ui::EditBox* makeField(const engine::Size& size) const;
    // Both fields, the reveal field only when there is one.
    template <class F>
    void forEachField(F&& apply) {
        apply(m_inputField);
        if (m_revealField) apply(m_revealField);
    }

    engine::Scale9Sprite* m_background = nullptr;  // children of the box
    float m_inset = 16.0f;
    engine::ui::EditBox* m_inputField = nullptr;
    engine::ui::EditBox* m_revealField = nullptr;
    EditBoxType m_type;
    int m_maxLength = -1;
    std::string m_backgroundFrame = "ma_textfield_bk.png";
    MedableEditBoxDelegate* m_delegate = nullptr;
    engine::ui::Button* m_invalidMarker = nullptr;
    bool m_sized = false;
};

}  // namespace Medable
