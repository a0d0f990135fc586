// SignUpScene: the first sign-up screen: e-mail, first name, password with its strength meter,
// mobile number with its prefix, and the acceptance of the legal texts.
//
//   engine::Director::getInstance()->replaceScene(Medable::SignUpScene::createScene());
#pragma once

#include "cloud/ui/MedableEditBoxDelegate.h"
#include "cloud/ui/MedableSceneBaseColor.h"

#include <string>

namespace engine {
class Scene;
}
namespace engine::ui {
class Button;
class CheckBox;
class ImageView;
}  // namespace engine::ui

namespace Medable {

class CountryPicker;
class MedableEditBox;

class SignUpScene : public MedableSceneBaseColor, public MedableEditBoxDelegate {
    ENGINE_CREATABLE;

public:
    enum PasswordStrength { StrengthWeak = 1, StrengthMedium = 2, StrengthStrong = 3 };
    // Longer pastes are rated on their first characters, so typing never costs more than a frame.
    static constexpr size_t RATED_CHARACTERS = 100;
    static constexpr float METER_SECONDS = 0.25f;

    static engine::Scene* createScene();
    static SignUpScene* create();
    ~SignUpScene() override;

    static PasswordStrength checkPasswordStrength(const std::string& password);
    // The E.164 check of the platform, with "+" put in front when missing.
    static bool validatePhoneNumber(const std::string& number);

    void editBoxTextChanged(MedableEditBox* box, const std::string& text) override;
    bool allInputValidated() const;

    engine::ui::ImageView* getStrengthMeter() const { return strengthMeter; }
    engine::Size getMeterSize() const { return meterSize; }
    PasswordStrength getPasswordStrength() const { return passwordStrength; }
    CountryPicker* getPrefixPicker() const { return prefixPicker; }

protected:
    SignUpScene();
    bool init() override;

private:
    void createLayout();
    void updatePasswordStrengthMeter(PasswordStrength strength);
    void onPhonePrefixPickerDone();
    void saveUserInfo();
    void restoreUserInfo();
    void goBack();
    void onBackMessageBoxYes();
    void showLegalText(const std::string& path);
    void validateEmail(const std::string& text);
    void validateFirstName(const std::string& text);
    void validatePasswords(bool passwordChanged);
    void validatePhone(const std::string& text);
    // The number as checked and sent: as typed when it starts with "+", else after the prefix.
    std::string numberToSend() const;
    void updateContinueButton();

    engine::ui::ImageView* strengthMeter = nullptr;
    engine::Size meterSize;
    MedableEditBox* passwordBox = nullptr;
    MedableEditBox* confirmBox = nullptr;
    MedableEditBox* emailBox = nullptr;
    MedableEditBox* firstNameBox = nullptr;
    MedableEditBox* phoneBox = nullptr;
    engine::ui::Button* continueButton = nullptr;
    engine::ui::CheckBox* legalsCheckBox = nullptr;
    CountryPicker* prefixPicker = nullptr;
    engine::ui::Button* prefixButton = nullptr;
    std::string emailText;
    std::string passwordText;
    std::string firstNameText;
    std::string phonePrefixText;
    std::string phoneNumberText;
    std::string phoneCountryCodeText;
    PasswordStrength passwordStrength = static_cast<PasswordStrength>(0);
    bool passwordsAccepted = false;
    bool emailValid = false;
    bool firstNameValid = false;
    bool phoneValid = false;
};

}  // namespace Medable
