// VerificationScene: where the six-digit code the cloud mailed is typed after a sign-in from a new
// location; the sign-in then goes on with the code.
//
//   engine::Director::getInstance()->replaceScene(Medable::VerificationScene::createScene(expired));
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
}

namespace Medable {

class MedableEditBox;

class VerificationScene : public MedableSceneBaseColor, public IMedableListener, public MedableEditBoxDelegate {
    ENGINE_CREATABLE;

public:
    // `resend`: the last code expired, so a new one is asked for at once.
    static engine::Scene* createScene(bool resend);
    static VerificationScene* create(bool resend);

    // Exactly six ASCII digits, as typed.
    static bool isValidCode(const std::string& text);

    void editBoxTextChanged(MedableEditBox* box, const std::string& text) override;
    // Enter in the field presses the form's button, when it can be pressed.
    void editBoxReturn(MedableEditBox* box) override;
    void onMedableResponse(const MedableResponseObject& response) override;

protected:
    explicit VerificationScene(bool resend) : m_resend(resend) {}
    bool init() override;

private:
    void createLayout();
    void resendVerificationCode();

    MedableEditBox* codeBox = nullptr;
    engine::ui::Button* confirmButton = nullptr;
    engine::ui::Button* resendButton = nullptr;
    std::string codeText;
    const bool m_resend;
    // The sign-in's password, held here only while the code is awaited.
    std::string password;
};

}  // namespace Medable
