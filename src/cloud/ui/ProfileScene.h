// ProfileScene: the second sign-up screen: location, date of birth and gender, then the
// registration; a new account signs in at once.
//
//   engine::Director::getInstance()->replaceScene(Medable::ProfileScene::createScene());
#pragma once

#include "cloud/IMedableListener.h"
#include "cloud/ui/MedableSceneBaseColor.h"

#include <engine/ui/RadioButtonGroup.h>

#include <optional>
#include <string>
#include <utility>

namespace engine {
class Scene;
}
namespace engine::ui {
class Button;
class RadioButton;
}  // namespace engine::ui

namespace Medable {

class BusyBox;
class CountryPicker;
class DatePicker;

class ProfileScene : public MedableSceneBaseColor, public IMedableListener {
    ENGINE_CREATABLE;

public:
    static engine::Scene* createScene();
    static ProfileScene* create();

    // Keeps the answer and asks the busy box to close; the outcome is handled in
    // onSignUpBusyBoxClosed().
    void onMedableResponse(const MedableResponseObject& response) override;

    // Static, since it works only on the button passed in. The button needs children named as
    // createCaptionedRadioButton() names them.
    static void setRadioButtonState(engine::ui::RadioButton* button, bool selected);
    // Null if the picker couldn't be created. The picker is a child of this layer, so the pointer
    // must not outlive the scene.
    DatePicker* getDatePicker() const { return datePicker; }
    CountryPicker* getLocationPicker() const { return locationPicker; }

protected:
    ProfileScene() = default;
    bool init() override;

private:
    void createLayout();
    engine::ui::RadioButton* createCaptionedRadioButton(const std::string& caption, const engine::Size& size);
    void onRadioGroupGenderEvent(engine::ui::RadioButton* button, int index, engine::ui::RadioButtonGroup::EventType event);
    void onDatePickerDone();
    void onLocationPickerDone();
    void saveUserInfo();
    void restoreUserInfo();
    void onSubmit();
    void onSignUpBusyBoxClosed();
    void onSignUpComplete(const MedableResponseObject& response);
    void onSignUpSuccess();

    DatePicker* datePicker = nullptr;
    CountryPicker* locationPicker = nullptr;
    engine::ui::RadioButtonGroup* genderGroup = nullptr;
    engine::ui::Button* locationButton = nullptr;
    engine::ui::Button* dobButton = nullptr;
    std::string dobText;
    int dobDay = -1;
    int dobMonth = -1;
    int dobYear = -1;
    std::string countryNameText;
    std::string countryCodeText;
    BusyBox* busyBox = nullptr;
    MedableResponseObject lastResponse;
    // The e-mail and password of the attempt under way, and of an earlier one whose failure said
    // nothing of whether the account was stored.
    std::string sentEmail;
    std::string sentPassword;
    std::optional<std::pair<std::string, std::string>> unansweredDetails;
    // Indexed like genderGroup's buttons.
    engine::ui::RadioButton* genderButtons[2] = {nullptr, nullptr};
};

}  // namespace Medable
