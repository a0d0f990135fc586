// ResetPasswordScene: asks the cloud to mail a password-reset link to the account's e-mail.
//
//   engine::Director::getInstance()->replaceScene(Medable::ResetPasswordScene::createScene(typedEmail));
#pragma once

#include "cloud/IMedableListener.h"
#include "cloud/ui/MedableEditBoxDelegate.h"
#include "cloud/ui/MedableSceneBaseColor.h"

#include <string>

namespace engine {
class Scene;
}
namespace engine::ui {
class Button;
class Text;
}  // namespace engine::ui

namespace Medable {

class BusyBox;
class MedableEditBox;

// Listens to two sources: the edit box reports typing and Enter, and MedableManager reports the
// outcome of the request.
class ResetPasswordScene : public MedableSceneBaseColor, public IMedableListener, public MedableEditBoxDelegate {
    ENGINE_CREATABLE;

public:
    static engine::Scene* createScene(const std::string& email);
    static ResetPasswordScene* create(const std::string& email);

    void editBoxTextChanged(MedableEditBox* box, const std::string& text) override;
    // Enter in the field presses the form's button, when it can be pressed.
    void editBoxReturn(MedableEditBox* box) override;
    void onMedableResponse(const MedableResponseObject& response) override;

protected:
    explicit ResetPasswordScene(const std::string& email) : m_emailArg(email) {}
    bool init() override;

private:
    void createLayout();
    void onButtonResetPasswordClicked();
    void onResetPasswordComplete(const MedableResponseObject& response);
    void onPasswordResetSuccessful();
    void closeBusyBox();

    // Trimmed address that a press sends. It starts as the address passed in, valid or not; after
    // an edit it is either a valid address or empty.
    std::string emailText;
    engine::ui::Button* resetButton = nullptr;
    engine::ui::Button* backButton = nullptr;
    // Hidden until the reset succeeds, then shown where resetButton was.
    engine::ui::Button* okButton = nullptr;
    engine::ui::Text* instructionsText = nullptr;
    MedableEditBox* emailBox = nullptr;
    // This and emailAddressText stay hidden until the reset succeeds; the address is filled in at
    // that moment.
    engine::ui::Text* emailSentText = nullptr;
    engine::ui::Text* emailAddressText = nullptr;
    // Set while a request is waiting for its answer; closeBusyBox() sets it back to null.
    BusyBox* busyBox = nullptr;
    // The address as the caller gave it, untrimmed, held from construction until init() reads it.
    const std::string m_emailArg;
};

}  // namespace Medable
