/*
 * Collects a country, a date of birth and a gender, and registers the account with them and the
 * details UserInfo already holds. The pickers' results go into the scene's own members;
 * saveUserInfo copies these to the shared UserInfo before the scene is left or submitted, and
 * restoreUserInfo reads them back once the layout stands. A submission puts up a busy box and
 * sends the request. The answer is only stored when it arrives, and is judged after the busy box
 * has closed, which leads to a message or to the sign-in scene.
 */
#include "cloud/ui/ProfileScene.h"

#include "cloud/MedableManager.h"
#include "cloud/UserInfo.h"
#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/BusyBox.h"
#include "cloud/ui/CountryPicker.h"
#include "cloud/ui/DatePicker.h"
#include "cloud/ui/MessageBox.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/SceneFactories.h"

#include <engine/app/Director.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Arrange.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/RadioButton.h>
#include <engine/ui/Text.h>

namespace Medable {

namespace {


// A button with the look of a text field: its caption starts as the prompt and is later replaced
// by the picked value.
engine::ui::Button* fieldButton(const std::string& caption, const engine::Size& size) {
    auto* button = engine::ui::Button::create("ma_textfield_bk.png", "ma_textfield_bk_pressed.png", "",
                                              engine::ui::Widget::TextureResType::PLIST);
    button->setScale9Enabled(true);
    button->setContentSize(size);
    button->setTitleFontName(UIConfig::FontFace2);
    button->setTitleFontSize(UIConfig::FontSize5);
    button->setTitleColor({UIConfig::ColorNormalText.r, UIConfig::ColorNormalText.g, UIConfig::ColorNormalText.b});
    button->setTitleText(caption);
    return button;
}

}  // namespace

engine::Scene* ProfileScene::createScene() {
    ProfileScene* layer = create();
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("ProfileScene");
    scene->addChild(layer);
    return scene;
}

ProfileScene* ProfileScene::create() { return engine::create<ProfileScene>(); }

bool ProfileScene::init() {
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    setName("ProfileSceneImpl");
    createLayout();
    // Subscribed from the scheduler, which serves a layer only once it is running, so a scene that
    // is built but never shown does not subscribe.
    scheduleOnce([this](float) { keep(MedableManager::GetInstance()->subscribe(this)); }, 0.01f, "AddListener");
    return true;
}

void ProfileScene::createLayout() {
    namespace arrange = engine::ui::arrange;
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin, {0.6f, 0.45f});
    const engine::Size H = frame.layoutSize();
    const engine::Size P = frame.panelSize();
    // Headings above the panel, the optional-data note below it, the buttons at the bottom edge.
    frame.panel->setPosition({H.width / 2, 0.76f * H.height});
    const engine::Rect panel = arrange::boxOf(frame.panel);
    const engine::Rect frameArea = arrange::inside(frame.layout);
    const float gap = 0.01f * H.height;

    auto* heading = AccountSceneFrame::text(text("MEDABLE_PROFILE_HEADING"), UIConfig::FontSize7,
                                            UIConfig::ColorNormalText, 0.9f * H.width);
    heading->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    frame.layout->addChild(heading);
    auto* subheading = AccountSceneFrame::text(text("MEDABLE_PROFILE_SUBHEADING"), UIConfig::FontSize4,
                                               UIConfig::ColorNormalText, 0.9f * H.width);
    subheading->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    frame.layout->addChild(subheading);
    // Just above the panel, the heading over its subheading.
    const float headingGap = 2.5f * gap;
    // The exact height of both texts and the gap between them, so that the band below ends two
    // gaps above the panel. With a layout 1000 high the gap is 10; texts of 60 and 30 give 60 + 25
    // + 30 = 115, and for a panel top at 800 the band reaches from 935 down to 820.
    const float headingsHeight =
        arrange::boxOf(heading).size.height + headingGap + arrange::boxOf(subheading).size.height;
    arrange::column({heading, subheading},
                    arrange::band(frameArea, panel.getMaxY() + 2 * gap + headingsHeight, headingsHeight), headingGap);

    const engine::Size field(0.9f * P.width, 0.2f * P.height);
    locationButton = fieldButton(text("MEDABLE_PROFILE_LOCATION"), field);
    locationButton->setName("locationButton");
    locationButton->addClickEventListener([this](engine::Ref*) { locationPicker->setVisible(true); });
    frame.panel->addChild(locationButton);

    dobButton = fieldButton(text("MEDABLE_PROFILE_DOB"), field);
    dobButton->setName("dobButton");
    dobButton->addClickEventListener([this](engine::Ref*) { datePicker->setVisible(true); });
    frame.panel->addChild(dobButton);

    auto* prompt = AccountSceneFrame::text(text("MEDABLE_PROFILE_GENDER_PROMPT"), UIConfig::FontSize5,
                                           UIConfig::ColorNormalText, 0.9f * P.width);
    prompt->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    frame.panel->addChild(prompt);

    genderGroup = engine::ui::RadioButtonGroup::create();
    // Lets the question stay unanswered; saveUserInfo then stores 0.
    genderGroup->setAllowedNoSelection(true);
    frame.panel->addChild(genderGroup);
    const engine::Size radio(0.42f * P.width, 0.18f * P.height);
    const char* captions[2] = {"MEDABLE_PROFILE_GENDER_MALE", "MEDABLE_PROFILE_GENDER_FEMALE"};
    // The order is fixed: 0 is male and 1 is female in the group, in genderButtons and in the
    // conversions of saveUserInfo and restoreUserInfo.
    for (int i = 0; i < 2; ++i) {
        engine::ui::RadioButton* button = createCaptionedRadioButton(text(captions[i]), radio);
        button->setName(i == 0 ? "genderMale" : "genderFemale");
        frame.panel->addChild(button);
        // Joining the group only makes the two buttons exclude each other; being shown comes from
        // the addChild above.
        genderGroup->addRadioButton(button);
        genderButtons[i] = button;
    }
    genderGroup->addEventListener([this](engine::ui::RadioButton* button, int index,
                                         engine::ui::RadioButtonGroup::EventType event) {
        onRadioGroupGenderEvent(button, index, event);
    });
    // Down the panel: the two pickers from the top, the choices on its bottom margin, and the
    // question in the middle of the room between them.
    const engine::Rect form = arrange::inset(arrange::inside(frame.panel), 0.04f * P.width, 0.05f * P.height);
    const float pickersBottom = arrange::column({locationButton, dobButton}, form, 0.07f * P.height);
    arrange::spread({genderButtons[0], genderButtons[1]}, form, 0);
    const float choicesTop = arrange::boxOf(genderButtons[0]).getMaxY();
    // The rectangle spans from the top of the choices to the bottom of the pickers: with 80 and
    // 200 the question is centred in a strip 120 high.
    arrange::pin(prompt, {form.getMinX(), choicesTop, form.size.width, pickersBottom - choicesTop}, arrange::CENTRE);

    auto* instructions1 = AccountSceneFrame::text(text("MEDABLE_PROFILE_INSTRUCTIONS_PT1"), UIConfig::FontSize2,
                                                  UIConfig::ColorNormalText, 0.9f * H.width);
    instructions1->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    frame.layout->addChild(instructions1);
    auto* instructions2 = AccountSceneFrame::text(text("MEDABLE_PROFILE_INSTRUCTIONS_PT2"), UIConfig::FontSize2,
                                                  UIConfig::ColorNormalText, 0.9f * H.width);
    instructions2->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
    frame.layout->addChild(instructions2);
    arrange::column({instructions1, instructions2}, arrange::below(frameArea, panel.getMinY() - gap), 4);

    const float buttonHeight = 0.08f * H.height;
    auto* back = AccountSceneFrame::outlineButton(text("MEDABLE_BUTTON_BACK"), buttonHeight, -1, true);
    back->setName("backButton");
    // Along the bottom edge: Back, Submit in the middle, Skip.
    const engine::Vec2 edgeMargin(0.02f * visibleSize.width, 0.03f * visibleSize.height);
    arrange::pin(back, arrange::visibleArea(), arrange::BOTTOM_LEFT, edgeMargin);
    back->addClickEventListener([this](engine::Ref*) {
        // Kept before leaving, so that restoreUserInfo can fill the form again when the player
        // returns to it.
        saveUserInfo();
        engine::Director::getInstance()->replaceScene(Scenes::signUp());
    });
    addChild(back);
    auto* skip = AccountSceneFrame::outlineButton(text("MEDABLE_PROFILE_BUTTON_SKIP"), buttonHeight, -1, true);
    skip->setName("skipButton");
    arrange::pin(skip, arrange::visibleArea(), arrange::BOTTOM_RIGHT, edgeMargin);
    // Skip registers the account just as Submit does, and whatever has been picked by then goes
    // along.
    skip->addClickEventListener([this](engine::Ref*) { onSubmit(); });
    addChild(skip);
    auto* submit = AccountSceneFrame::lilacButton(text("MEDABLE_PROFILE_BUTTON_SUBMIT"), buttonHeight);
    submit->setName("submitButton");
    arrange::pin(submit, arrange::visibleArea(), arrange::BOTTOM, edgeMargin);
    submit->addClickEventListener([this](engine::Ref*) { onSubmit(); });
    addChild(submit);

    // The pickers are added after the form and the bottom buttons, so that they are drawn over
    // them when shown.
    locationPicker = CountryPicker::create(CountryPicker::PickerLocation);
    if (locationPicker) {
        locationPicker->setName("locationPicker");
        locationPicker->setDoneCallback([this] { onLocationPickerDone(); });
        addChild(locationPicker);
    }
    datePicker = DatePicker::create();
    if (datePicker) {
        datePicker->setName("datePicker");
        datePicker->setDoneCallback([this] { onDatePickerDone(); });
        addChild(datePicker);
    }
    // Has to be last: it writes into the field buttons, the gender group and both pickers made
    // above.
    restoreUserInfo();
}

// The radio button gets no textures of its own. Its two looks and its caption are children named
// "up", "down" and "cap", and setRadioButtonState finds them by these names, so a name changed
// here must change there too.
engine::ui::RadioButton* ProfileScene::createCaptionedRadioButton(const std::string& caption, const engine::Size& size) {
    auto* button = engine::ui::RadioButton::create();
    button->setContentSize(size);
    for (const char* name : {"up", "down"}) {
        auto* look = engine::Scale9Sprite::createWithSpriteFrameName(std::string("ma_radiobutton_bk_") + name + ".png");
        // A missing sprite frame costs only that look; the button and its caption still work.
        if (!look) continue;
        look->setName(name);
        look->setContentSize(size);
        look->setPosition({size.width / 2, size.height / 2});
        look->setVisible(std::string(name) == "up");
        button->addChild(look);
    }
    auto* label = engine::ui::Text::create(caption, UIConfig::FontFace1, UIConfig::FontSize5);
    label->setName("cap");
    label->setTextColor(UIConfig::ColorNormalText);
    label->setPosition({size.width / 2, size.height / 2});
    // Drawn at z 1, above whichever look is visible.
    button->addChild(label, 1);
    return button;
}

// Swaps the visible look and recolours the caption. It does not touch the group's selection, so
// callers have to keep the two in step.
void ProfileScene::setRadioButtonState(engine::ui::RadioButton* button, bool selected) {
    if (!button) return;
    if (auto* down = button->getChildByName("down")) down->setVisible(selected);
    if (auto* up = button->getChildByName("up")) up->setVisible(!selected);
    if (auto* caption = dynamic_cast<engine::ui::Text*>(button->getChildByName("cap"))) {
        caption->setTextColor(selected ? engine::Color4B(255, 255, 255, 255) : UIConfig::ColorNormalText);
    }
}

void ProfileScene::onRadioGroupGenderEvent(engine::ui::RadioButton* button, int index,
                                           engine::ui::RadioButtonGroup::EventType) {
    // The other button is 1 - index, so 0 gives 1 and 1 gives 0. An index of -1 would give 2 and
    // read past the two entries of genderButtons.
    if (index < 0 || index > 1) return;
    setRadioButtonState(button, true);
    setRadioButtonState(genderButtons[1 - index], false);
}

void ProfileScene::onDatePickerDone() {
    dobText = datePicker->getSelectedDateString();
    dobButton->setTitleText(dobText);
    // The parts come in the order day, month, year. They are kept beside the text because both
    // forms are stored, the text for display and the numbers for setting the picker again.
    std::tie(dobDay, dobMonth, dobYear) = datePicker->getSelectedDate();
}

void ProfileScene::onLocationPickerDone() {
    // A filled countryNameText marks a real choice by the player: onSubmit drops the country code
    // when the name is empty.
    countryNameText = locationPicker->getSelectedCountry();
    countryCodeText = locationPicker->getSelectedCountryCode();
    locationButton->setTitleText(countryNameText);
}

void ProfileScene::saveUserInfo() {
    UserInfo* info = UserInfo::getInstance();
    info->countryName = countryNameText;
    info->countryCode = countryCodeText;
    info->dateOfBirth = dobText;
    info->dobDay = dobDay;
    info->dobMonth = dobMonth;
    info->dobYear = dobYear;
    const int selected = genderGroup->getSelectedButtonIndex();
    // The first button (index 0) is stored as 2, the second as 1 and no choice as 0.
    // restoreUserInfo turns these back into indices, so the two conversions must change together.
    info->gender = selected == 0 ? 2 : selected == 1 ? 1 : 0;
}

// The counterpart of saveUserInfo. Country, gender and date are restored independently, and an
// empty name or date text counts as not given.
void ProfileScene::restoreUserInfo() {
    UserInfo* info = UserInfo::getInstance();
    if (!info->countryName.empty()) {
        countryNameText = info->countryName;
        countryCodeText = info->countryCode;
        locationButton->setTitleText(countryNameText);
        if (locationPicker) locationPicker->setSelectedCountryByCode(countryCodeText);
    } else if (!info->phoneCountryCode.empty() && locationPicker) {
        // Shown as a suggestion only: no location is sent unless the player picks one.
        countryCodeText = info->phoneCountryCode;
        // Here only the code is set and countryNameText stays empty, which is how a suggestion is
        // told from a choice later on, even though the button already shows the country's name.
        locationPicker->setSelectedCountryByCode(countryCodeText);
        locationButton->setTitleText(locationPicker->getSelectedCountry());
    }
    const int index = info->gender == 2 ? 0 : info->gender == 1 ? 1 : -1;
    if (index >= 0) {
        genderGroup->setSelectedButton(index);
        // The look is set directly, so it is right whether or not the group reports a selection
        // made from code.
        setRadioButtonState(genderButtons[index], true);
    }
    if (!info->dateOfBirth.empty()) {
        dobText = info->dateOfBirth;
        dobDay = info->dobDay;
        dobMonth = info->dobMonth;
        dobYear = info->dobYear;
        dobButton->setTitleText(dobText);
        // Makes the picker start from the stored date instead of its own default.
        if (datePicker) datePicker->setSelectedDate(info->dobDay, info->dobMonth, info->dobYear);
    }
}

void ProfileScene::onSubmit() {
    saveUserInfo();
    // A box that is still up is used again, so two never lie on top of each other. Its closed
    // callback is the path by which the answer gets evaluated.
    if (!busyBox) {
        busyBox = BusyBox::create(text("MEDABLE_REQ_CREATE_ACCOUNT"), [this] { onSignUpBusyBoxClosed(); });
        if (busyBox) addChild(busyBox);
    }
    // A copy, so that dropping the suggested code below changes only what is sent and not the
    // shared UserInfo.
    UserInfo info = *UserInfo::getInstance();
    // A country only suggested by the phone number is not the player's answer.
    if (info.countryName.empty()) info.countryCode.clear();
    // Remembers what this very request carried; onSignUpComplete compares it with the attempt
    // before.
    sentEmail = info.email;
    sentPassword = info.password;
    MedableManager::GetInstance()->registerAccount(info);
}

void ProfileScene::onMedableResponse(const MedableResponseObject& response) {
    // Only stored here: a message box opened now would compete with the busy box, so the
    // evaluation waits for onSignUpBusyBoxClosed.
    lastResponse = response;
    if (busyBox) busyBox->requestClose();
}

void ProfileScene::onSignUpBusyBoxClosed() {
    if (busyBox) {
        BusyBox* box = busyBox;
        // Cleared before close(), so that a call coming back in here finds no box to close again,
        // and the next submission makes a new one.
        busyBox = nullptr;
        box->close();
    }
    // Responses of other types are left alone, as the subscription may deliver more than the
    // answer to a registration.
    if (lastResponse.type == CallbackRegister) onSignUpComplete(lastResponse);
}

void ProfileScene::onSignUpComplete(const MedableResponseObject& response) {
    // The refusal is recognised by its localised text alone, so this works only while the response
    // carries exactly the string that the key yields here.
    const bool taken = !response.success && response.message == text("MEDABLE_ERR_EMAIL_TAKEN");
    // Both email and password must equal those of the unanswered attempt. If a first try times out
    // and the same pair then comes back as "taken", the scene goes on to sign-in; with a different
    // password the refusal is shown as usual. With no unanswered attempt on record the comparison
    // is false.
    if (taken && unansweredDetails == std::make_pair(sentEmail, sentPassword)) {
        // The attempt before got no clear answer, and the cloud may have stored the account all
        // the same: "taken" is then most likely these very details. Signing in with them tells;
        // when the account is someone else's, the sign-in's refusal leads to its form.
        onSignUpSuccess();
        return;
    }
    // A refusal is an answer about these details; any other failure may have been stored.
    if (!response.success && !taken) {
        unansweredDetails = {sentEmail, sentPassword};
    } else {
        // Success and "taken" are both clear answers, so the record is dropped and a later "taken"
        // is shown for what it says.
        unansweredDetails.reset();
    }
    const std::string message = response.success ? text("MEDABLE_RESP_ACCOUNT_CREATE_SUCCESS") : response.message;
    // Stays empty after a failure: OK then only closes the message, and the form remains for
    // another try.
    std::function<void()> action;
    if (response.success) action = [this] { onSignUpSuccess(); };
    if (auto* box = MessageBox::create(message, MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OK"), action))) addChild(box);
}

void ProfileScene::onSignUpSuccess() {
    // Reached after a confirmed success and after the "taken" shortcut alike. The profile details
    // are cleared before the sign-in scene is built, so it does not find them in UserInfo.
    UserInfo::getInstance()->clearProfileInfo();
    engine::Director::getInstance()->replaceScene(Scenes::signInPostRegistration());
}


}  // namespace Medable

namespace Scenes {
// The entry point for other scenes, which thus need only the factory and not this class; it passes
// on a null when the layer could not be built.
engine::Scene* profile() { return Medable::ProfileScene::createScene(); }
}  // namespace Scenes
