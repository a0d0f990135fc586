/*
 * Builds the first sign-up form and keeps Continue disabled until the fields, the password pair
 * and the legal tick box are all in order. An edit arrives in editBoxTextChanged, which hands it
 * to the validator of that box; the validator stores the text and a flag, and allInputValidated
 * joins the flags. What was entered outlives the scene in the shared UserInfo: saveUserInfo writes
 * it before the scene is left or covered, and restoreUserInfo reads it back as the last step of
 * createLayout. The phone number library is held from constructor to destructor.
 */
#include "cloud/ui/SignUpScene.h"

#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "cloud/ui/AccountSceneFrame.h"
#include "cloud/ui/AccountText.h"
#include "cloud/ui/CountryPicker.h"
#include "cloud/ui/MedableEditBox.h"
#include "cloud/ui/MessageBox.h"
#include "cloud/ui/SizeTo.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"
#include "platform/phone/PhoneNumberApi.h"
#include "shell/ui/SceneFactories.h"

#include <engine/actions/ActionEase.h>
#include <engine/actions/ActionInterval.h>
#include <engine/actions/Spawn.h>
#include <engine/app/Director.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Arrange.h>
#include <engine/ui/Button.h>
#include <engine/ui/CheckBox.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

#include <zxcvbn.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Medable {

namespace {


// The first `count` characters of UTF-8 text.
std::string firstCharacters(const std::string& value, size_t count) {
    size_t seen = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted, and the
        // cut falls just before a character starts. With "aéb" and a count of 2, the bytes at 0, 1
        // and 3 start characters; at 3 two have been seen, so the first three bytes, "aé", are
        // returned.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80 && seen++ == count) return value.substr(0, i);
    }
    return value;
}

}  // namespace

engine::Scene* SignUpScene::createScene() {
    SignUpScene* layer = create();
    if (!layer) return nullptr;
    auto* scene = engine::Scene::create();
    scene->setName("SignUpScene");
    scene->addChild(layer);
    return scene;
}

SignUpScene* SignUpScene::create() { return engine::create<SignUpScene>(); }

// This has to happen before init, because createLayout may already validate a phone number
// restored from UserInfo. The destructor makes the matching terminate call.
SignUpScene::SignUpScene() { Corvane::phoneNumberInitialise(); }

bool SignUpScene::init() {
    if (!initWithColor(UIConfig::ColorSceneBk)) return false;
    setName("SignUpSceneImpl");
    createLayout();
    return true;
}

void SignUpScene::createLayout() {
    namespace arrange = engine::ui::arrange;
    const AccountSceneFrame frame = AccountSceneFrame::build(this, visibleSize, visibleOrigin, {0.6f, 0.62f});
    const engine::Size H = frame.layoutSize();
    const engine::Size P = frame.panelSize();
    const engine::Size field(0.9f * P.width, 0.11f * P.height);
    // The panel sits higher than on the sign-in screen, so the legal row fits below it.
    frame.panel->setPosition({H.width / 2, 0.84f * H.height});
    // The form's column inside the panel: the fields' width, and above them the margin they have
    // at their sides, as far as the panel's height allows on a wide window.
    const float gap = 0.02f * P.height;
    const float sideMargin = (P.width - field.width) / 2;
    // A panel of 600 by 500 has side margins of 30, below the cap of 32.5, so the top gets 30 as
    // well. At 1000 by 500 the sides get 50 and the top stops at 32.5.
    const float topMargin = std::min(sideMargin, 0.065f * P.height);
    engine::Rect form = arrange::inset(arrange::inside(frame.panel), sideMargin, 0);
    // The origin is the lower left corner, so taking from the height lowers only the top edge.
    form.size.height -= topMargin;

    // Makes one full-width box whose edits report to this scene. The placeholder is a language
    // key, looked up here, and the name is what the node can be found by.
    auto addField = [&](MedableEditBox::EditBoxType type, const char* placeholder, int maxLength, const char* name,
                        const engine::Size& size) {
        MedableEditBox* box = MedableEditBox::create(type, "", text(placeholder), size, -1);
        box->setName(name);
        box->setDelegate(this);
        box->setMaxLength(maxLength);
        frame.panel->addChild(box);
        return box;
    };
    emailBox = addField(MedableEditBox::Email, "MEDABLE_SIGNUP_EMAIL", 1024, "emailBox", field);
    firstNameBox = addField(MedableEditBox::SingleLine, "MEDABLE_SIGNUP_FIRSTNAME", 32, "firstNameBox", field);
    passwordBox = addField(MedableEditBox::Password, "MEDABLE_SIGNUP_PASSWORD", 256, "passwordBox", field);
    confirmBox = addField(MedableEditBox::Password, "MEDABLE_SIGNUP_PASSWORD_CONFIRM", 256, "confirmBox", field);

    auto* bar = engine::ui::ImageView::create("ma_password_strength_bk.png", engine::ui::Widget::TextureResType::PLIST);
    bar->setScale9Enabled(true);
    bar->setContentSize({field.width, 0.32f * field.height});
    frame.panel->addChild(bar);
    // The bar's full size is kept as the reference from which updatePasswordStrengthMeter works
    // out each width.
    meterSize = bar->getContentSize();
    strengthMeter =
        engine::ui::ImageView::create("ma_password_strength_meter.png", engine::ui::Widget::TextureResType::PLIST);
    strengthMeter->setName("strengthMeter");
    // Nine-slice, so that a change of its content size stretches what is drawn.
    strengthMeter->setScale9Enabled(true);
    // Anchored at the middle of its left edge, so a wider meter grows to the right only.
    strengthMeter->setAnchorPoint({0, 0.5f});
    // No width until a password has been rated.
    strengthMeter->setContentSize({0, meterSize.height});
    arrange::pin(strengthMeter, arrange::inside(bar), arrange::LEFT);
    bar->addChild(strengthMeter);

    auto* reveal = engine::ui::Button::create("ma_button_reveal_password_up.png", "ma_button_reveal_password_down.png", "",
                                              engine::ui::Widget::TextureResType::PLIST);
    reveal->setName("revealButton");
    reveal->setAnchorPoint({1, 0.5f});
    const float revealHeight = reveal->getContentSize().height;
    // Brings the icon to half the field's height: an image 40 high in a field of 60 gets a scale
    // of 0.75 and is drawn 30 high. An image without height is left unscaled, which avoids
    // dividing by zero.
    if (revealHeight > 0) reveal->setScale(0.5f * field.height / revealHeight);
    arrange::pin(reveal, arrange::inside(passwordBox), arrange::RIGHT, {0.02f * field.width, 0});
    reveal->addClickEventListener([this](engine::Ref*) {
        // The state is read from one box and applied to both, so the two passwords are shown or
        // hidden together.
        const bool shown = !passwordBox->isPasswordRevealed();
        passwordBox->revealPassword(shown);
        confirmBox->revealPassword(shown);
    });
    passwordBox->addChild(reveal);

    prefixButton = engine::ui::Button::create("ma_mobile_prefix_button_up.png", "ma_mobile_prefix_button_down.png", "",
                                              engine::ui::Widget::TextureResType::PLIST);
    prefixButton->setName("prefixButton");
    prefixButton->setScale9Enabled(true);
    prefixButton->setContentSize({0.25f * field.width, field.height});
    prefixButton->setTitleFontName(UIConfig::FontFace2);
    prefixButton->setTitleFontSize(UIConfig::FontSize5);
    prefixButton->setTitleColor({UIConfig::ColorNormalText.r, UIConfig::ColorNormalText.g, UIConfig::ColorNormalText.b});
    prefixButton->setTitleText(text("MEDABLE_SIGNUP_PREFIX"));
    prefixButton->addClickEventListener([this](engine::Ref*) { prefixPicker->setVisible(true); });
    frame.panel->addChild(prefixButton);

    // The prefix and the number together as wide as the fields above them.
    const float prefixSpacing = 0.04f * field.width;
    // Takes what the prefix button and the spacing leave: of a field width of 500, the button has
    // 125 and the spacing 20, so this box gets 355.
    phoneBox = MedableEditBox::create(MedableEditBox::Phone, "", text("MEDABLE_SIGNUP_MOBILE_NO"),
                                      {field.width - prefixButton->getContentSize().width - prefixSpacing, field.height}, -1);
    phoneBox->setName("phoneBox");
    phoneBox->setDelegate(this);
    phoneBox->setMaxLength(32);
    frame.panel->addChild(phoneBox);

    auto* mobileUse = AccountSceneFrame::text(text("MEDABLE_SIGNUP_MOBILE_USE"), UIConfig::FontSize3,
                                              UIConfig::ColorNormalText);
    frame.panel->addChild(mobileUse);
    auto* mobileLink = AccountSceneFrame::textButton(text("MEDABLE_SIGNUP_MOBILE_USE_LINK"), UIConfig::ColorBlue,
                                                     UIConfig::FontSize3);
    mobileLink->setName("mobileUseLink");
    mobileLink->addClickEventListener([this](engine::Ref*) {
        if (auto* box = MessageBox::create(text("MEDABLE_SIGNUP_TFA_EXPLAINER"),
                                           MessageBox::ButtonInfo(text("MEDABLE_BUTTON_OK"), nullptr))) {
            addChild(box);
        }
    });
    frame.panel->addChild(mobileLink);

    // Down the panel: the fields, the strength meter over the password, the mobile number after
    // its prefix, and the question with its link, which goes under it when a language makes the
    // line too long.
    float bottom = arrange::column({emailBox, firstNameBox}, form, gap);
    // Each block starts two gaps below the bottom edge of the one before, while the members of a
    // block are one gap apart.
    bottom = arrange::column({bar, passwordBox, confirmBox}, arrange::below(form, bottom - 2 * gap), gap);
    arrange::row({prefixButton, phoneBox}, arrange::band(form, bottom - 2 * gap, field.height), prefixSpacing, 0);
    // The row's height is known, so its bottom edge is worked out by hand. From a bottom of 300,
    // with a gap of 10 and a field height of 55, the row starts at 280 and ends at 225.
    bottom -= 2 * gap + field.height;
    arrange::flow({mobileUse, mobileLink}, arrange::below(form, bottom - 2 * gap), 8, 0, 0);

    // Below the panel: the legal texts to accept, one row that wraps when a language is long.
    const float panelBottom = 0.84f * H.height - P.height;
    auto* legals = engine::ui::Layout::create();
    legals->setName("legalsRow");
    legals->setAnchorPoint({0.5f, 1});
    legals->setPosition({H.width / 2, panelBottom - 0.02f * H.height});
    frame.layout->addChild(legals);
    std::vector<engine::Node*> legalPieces;
    legalsCheckBox = engine::ui::CheckBox::create("ma_checkbox_bk.png", "ma_checkbox_cross.png",
                                                  engine::ui::Widget::TextureResType::PLIST);
    legalsCheckBox->setName("legalsCheckBox");
    // Ticking the box is not enough on its own: the fields must pass too. Unticking needs no
    // check, since acceptance is one of the required conditions.
    legalsCheckBox->addEventListener([this](engine::Ref*, engine::ui::CheckBox::EventType type) {
        if (type == engine::ui::CheckBox::EventType::SELECTED) {
            continueButton->setEnabled(allInputValidated());
        } else {
            continueButton->setEnabled(false);
        }
    });
    // Each piece goes into the node tree and into the list that flow and wrap work on. The order
    // of the calls is the reading order of the sentence.
    auto addPiece = [&](engine::ui::Widget* piece) {
        legals->addChild(piece);
        legalPieces.push_back(piece);
    };
    addPiece(legalsCheckBox);
    addPiece(AccountSceneFrame::text(text("MEDABLE_SIGNUP_PROMPT_LEGALS"), UIConfig::FontSize3, UIConfig::ColorNormalText));
    auto* terms = AccountSceneFrame::textButton(text("MEDABLE_SIGNUP_LINK_TERMS"), UIConfig::ColorBlue, UIConfig::FontSize3);
    terms->setName("termsLink");
    terms->addClickEventListener([this](engine::Ref*) { showLegalText("medable/res/Terms.html"); });
    addPiece(terms);
    addPiece(AccountSceneFrame::text(text("MEDABLE_SIGNUP_PROMPT_ACCEPT"), UIConfig::FontSize3, UIConfig::ColorNormalText));
    auto* privacy =
        AccountSceneFrame::textButton(text("MEDABLE_SIGNUP_LINK_PRIVACY"), UIConfig::ColorBlue, UIConfig::FontSize3);
    privacy->setName("privacyLink");
    privacy->addClickEventListener([this](engine::Ref*) { showLegalText("medable/res/Privacy.html"); });
    addPiece(privacy);
    // One row under the panel, wrapping inside the frame when a language makes it too long.
    arrange::flow(legalPieces, {0, 0, 0.95f * H.width, H.height}, 8, 4, 0);
    arrange::wrap(legals, legalPieces);

    continueButton = AccountSceneFrame::blueButton(text("MEDABLE_SIGNUP_CONTINUE"), 0.08f * H.height);
    continueButton->setName("continueButton");
    // On the bottom edge, level with Back.
    const engine::Vec2 edgeMargin(0.02f * visibleSize.width, 0.03f * visibleSize.height);
    arrange::pin(continueButton, arrange::inside(frame.layout), arrange::BOTTOM, edgeMargin);
    // Starts disabled; restoreUserInfo decides again at the end of the layout, when any saved
    // input is back.
    continueButton->setEnabled(false);
    continueButton->addClickEventListener([this](engine::Ref*) {
        // Must come before the scene is replaced, because the entered texts are members of this
        // scene and go away with it.
        saveUserInfo();
        engine::Director::getInstance()->replaceScene(Scenes::profile());
    });
    frame.layout->addChild(continueButton);

    auto* back = AccountSceneFrame::outlineButton(text("MEDABLE_BUTTON_BACK"), 0.08f * H.height);
    back->setName("backButton");
    arrange::pin(back, arrange::visibleArea(), arrange::BOTTOM_LEFT, edgeMargin);
    back->addClickEventListener([this](engine::Ref*) {
        // Saved first so that isDirty judges what is in the form now. If there is something to
        // lose the user is asked, and only Yes leads on to goBack, which clears it.
        saveUserInfo();
        if (!UserInfo::getInstance()->isDirty()) {
            goBack();
            return;
        }
        if (auto* box = MessageBox::create(text("MEDABLE_SIGNUP_MSG_DISCARD_CHANGES"),
                                           MessageBox::ButtonInfo(text("MEDABLE_BUTTON_NO"), nullptr),
                                           MessageBox::ButtonInfo(text("MEDABLE_BUTTON_YES"), [this] { onBackMessageBoxYes(); }))) {
            addChild(box);
        }
    });
    addChild(back);

    prefixPicker = CountryPicker::create(CountryPicker::PickerPhonePrefix);
    if (prefixPicker) {
        prefixPicker->setName("prefixPicker");
        prefixPicker->setDoneCallback([this] { onPhonePrefixPickerDone(); });
        addChild(prefixPicker);
    }
    // Has to stay last: it writes to the boxes, the prefix button, the picker and the tick box,
    // and then updates Continue, all of which are created above.
    restoreUserInfo();
}

// ---- checks ----

SignUpScene::PasswordStrength SignUpScene::checkPasswordStrength(const std::string& password) {
    // The cut also bounds the cost of the rating, which runs again on each change of the password
    // box. A password beyond the limit is still stored and compared in full.
    const std::string rated = firstCharacters(password, RATED_CHARACTERS);
    // The result is in bits. The null arguments mean no extra dictionary of user words and no list
    // of the matches found.
    const double entropy = ZxcvbnMatch(rated.c_str(), nullptr, nullptr);
    // Half of the possible guesses, at ten thousand a second. 20 bits give about 52 seconds, 30
    // bits about 53,700 seconds and 41 bits about 110 million seconds.
    const double crackSeconds = std::pow(2.0, entropy) * 0.5 / 1e4;
    int score = 4;
    // The limits are one minute, three hours, twelve days and a little over three years. The
    // examples above score 0, 2 and 4.
    if (crackSeconds < 60) {
        score = 0;
    } else if (crackSeconds < 10800) {
        score = 1;
    } else if (crackSeconds < 1036800) {
        score = 2;
    } else if (crackSeconds < 98550000) {
        score = 3;
    }
    // The five scores become three levels: 0 is weak, 1 to 3 are medium, and only 4 is strong.
    if (score <= 0) return StrengthWeak;
    return score == 4 ? StrengthStrong : StrengthMedium;
}

bool SignUpScene::validatePhoneNumber(const std::string& number) {
    if (number.empty()) return false;
    // The check wants the international form, so "44123" is passed on as "+44123", while a number
    // that already starts with "+" stays as it is.
    const std::string international = number[0] == '+' ? number : "+" + number;
    // Filled by the call but not used; only the verdict matters here.
    Corvane::PhoneNumberInfo info;
    return Corvane::phoneNumberValidate(international.c_str(), &info);
}

void SignUpScene::updatePasswordStrengthMeter(PasswordStrength strength) {
    engine::Color3B colour = UIConfig::ColorCandy;
    // The starting values serve the weak level. On a bar 300 wide the three levels come out as
    // 100, 200 and 300.
    float fraction = 0.33333334f;
    if (strength == StrengthMedium) {
        colour = UIConfig::ColorAmber;
        fraction = 0.6666667f;
    } else if (strength == StrengthStrong) {
        colour = UIConfig::ColorGreen;
        fraction = 1.0f;
    }
    // Without this, a level that changes again within METER_SECONDS would leave two animations
    // pulling at the same size and colour.
    strengthMeter->stopAllActions();
    strengthMeter->runAction(engine::Spawn::create(
        {engine::TintTo::create(METER_SECONDS, colour),
         engine::EaseOut::create(SizeTo::create(METER_SECONDS, {meterSize.width * fraction, meterSize.height}), 5)}));
}

// Either password box leads to a check of the pair, and only a change of the first one asks for a
// new rating. Continue is updated after every edit, whichever box it came from.
void SignUpScene::editBoxTextChanged(MedableEditBox* box, const std::string& value) {
    if (box == passwordBox || box == confirmBox) {
        validatePasswords(box == passwordBox);
    } else if (box == emailBox) {
        validateEmail(value);
    } else if (box == firstNameBox) {
        validateFirstName(value);
    } else if (box == phoneBox) {
        validatePhone(value);
    }
    updateContinueButton();
}

void SignUpScene::validatePasswords(bool passwordChanged) {
    // Both texts are read from the boxes, because an edit of either one can make or break the
    // match.
    const std::string password = passwordBox->getText();
    const std::string confirmation = confirmBox->getText();
    if (passwordChanged) {
        const PasswordStrength strength = checkPasswordStrength(password);
        // The meter is animated only when the level changes. passwordStrength starts at 0, which
        // is none of the named levels, so the first rating counts as a change even when it is
        // weak.
        if (strength != passwordStrength) {
            passwordStrength = strength;
            updatePasswordStrengthMeter(strength);
        }
    }
    // Kept exactly as typed: unlike the other fields, a password is not trimmed, since spaces may
    // belong to it.
    passwordText = password;
    passwordBox->showInvalid(passwordStrength == StrengthWeak && !password.empty());
    if (password != confirmation) {
        confirmBox->showInvalid(true);
        passwordsAccepted = false;
    } else {
        confirmBox->showInvalid(false);
        // A weak password is refused even when repeated exactly. The mark is then on the password
        // box, as the confirmation itself is right.
        passwordsAccepted = passwordStrength != StrengthWeak;
    }
}

void SignUpScene::validateEmail(const std::string& value) {
    // Trimmed before the check, so that a stray space from a paste does not fail the address, and
    // the trimmed form is what gets saved.
    emailText = AccountText::trim(value);
    emailValid = MedableUtils::checkValidEmail(emailText);
    // An empty field blocks Continue but is not marked as an error.
    emailBox->showInvalid(!emailText.empty() && !emailValid);
}

void SignUpScene::validateFirstName(const std::string& value) {
    firstNameText = AccountText::trim(value);
    // A name of spaces only is empty after trimming and does not count.
    firstNameValid = !firstNameText.empty();
}

void SignUpScene::validatePhone(const std::string& value) {
    // Stored before anything is checked, because numberToSend builds the number from this member
    // and not from the argument.
    phoneNumberText = AccountText::trim(value);
    // A number in full international form needs no prefix from the list (which may be unreadable).
    const bool international = !phoneNumberText.empty() && phoneNumberText[0] == '+';
    // Local digits alone cannot be judged, so the number is not accepted, but the box is not
    // marked either.
    if (phonePrefixText.empty() && !international) {
        phoneValid = false;
        phoneBox->showInvalid(false);
        return;  // checked once a prefix is chosen
    }
    if (validatePhoneNumber(numberToSend())) {
        phoneBox->showInvalid(false);
        phoneValid = true;
    } else {
        phoneBox->showInvalid(!value.empty());
        phoneValid = false;
    }
}

bool SignUpScene::allInputValidated() const {
    // The tick box is tested for null first, since the flags and this method exist before
    // createLayout has made it.
    return emailValid && firstNameValid && phoneValid && passwordsAccepted && legalsCheckBox &&
           legalsCheckBox->isSelected();
}

void SignUpScene::updateContinueButton() {
    // The boxes get their delegate before createLayout reaches the button, so an edit reported in
    // between would find it null.
    if (continueButton) continueButton->setEnabled(allInputValidated());
}

void SignUpScene::onPhonePrefixPickerDone() {
    phonePrefixText = prefixPicker->getSelectedCountryPhonePrefix();
    phoneCountryCodeText = prefixPicker->getSelectedCountryCode();
    prefixButton->setTitleText(phonePrefixText);
    // The same digits can be valid under one prefix and not under another, so a number typed
    // earlier is judged again. An empty box is left unmarked.
    if (!phoneNumberText.empty()) {
        phoneValid = validatePhoneNumber(numberToSend());
        phoneBox->showInvalid(!phoneValid);
    }
    updateContinueButton();
}

std::string SignUpScene::numberToSend() const {
    // With the prefix "+44", "123" becomes "+44123", while "+33123" is returned unchanged.
    return !phoneNumberText.empty() && phoneNumberText[0] == '+' ? phoneNumberText : phonePrefixText + phoneNumberText;
}

// ---- leaving and coming back ----

void SignUpScene::saveUserInfo() {
    // The values come from the members the validators filled, not from the boxes. Text that failed
    // its check is saved as well, so a half-finished form can be picked up again.
    UserInfo* info = UserInfo::getInstance();
    info->email = emailText;
    info->password = passwordText;
    info->firstName = firstNameText;
    // A number typed with its "+" goes as typed, without the prefix picked beside it.
    info->phonePrefix = !phoneNumberText.empty() && phoneNumberText[0] == '+' ? std::string() : phonePrefixText;
    info->phoneNumber = phoneNumberText;
    info->setLegalsAccepted(legalsCheckBox->isSelected());
    info->phoneCountryCode = phoneCountryCodeText;
}

void SignUpScene::restoreUserInfo() {
    UserInfo* info = UserInfo::getInstance();
    if (!info->email.empty()) {
        emailBox->setText(info->email);
        // The validator is called directly, so the stored text and the flag are set without
        // relying on setText to report a change.
        validateEmail(info->email);
    }
    if (!info->firstName.empty()) {
        firstNameBox->setText(info->firstName);
        validateFirstName(info->firstName);
    }
    if (!info->password.empty()) {
        passwordBox->setText(info->password);
        // Only one password is saved, so the confirmation is filled from it. Both boxes must be
        // set before validatePasswords, which compares them.
        confirmBox->setText(info->password);
        passwordText = info->password;
        validatePasswords(true);
    }
    // Comes before the phone number: without its prefix, a number not starting with "+" would be
    // left unaccepted by validatePhone.
    if (!info->phonePrefix.empty()) {
        prefixButton->setTitleText(info->phonePrefix);
        phonePrefixText = info->phonePrefix;
        if (prefixPicker) prefixPicker->setSelectedByPhonePrefix(info->phonePrefix);
        phoneCountryCodeText = info->phoneCountryCode;
    }
    if (!info->phoneNumber.empty()) {
        phoneBox->setText(info->phoneNumber);
        validatePhone(info->phoneNumber);
    }
    // Set before the button is updated, because allInputValidated reads the tick box.
    legalsCheckBox->setSelected(info->getLegalsAccepted());
    updateContinueButton();
}

void SignUpScene::showLegalText(const std::string& path) {
    saveUserInfo();
    // The page is pushed on top, so this scene stays alive underneath with its contents. If no
    // page could be made, the user simply remains on the form.
    if (engine::Scene* page = Scenes::localWebview(path)) engine::Director::getInstance()->pushScene(page);
}

void SignUpScene::goBack() {
    // Cleared before leaving, so that the discarded entries are not restored by the next sign-up
    // scene.
    UserInfo::getInstance()->clear();
    engine::Director::getInstance()->replaceScene(Scenes::signIn());
}

void SignUpScene::onBackMessageBoxYes() { goBack(); }

// Balances the initialise call in the constructor, one for each scene object.
SignUpScene::~SignUpScene() { Corvane::phoneNumberTerminate(); }

}  // namespace Medable

namespace Scenes {
engine::Scene* signUp() { return Medable::SignUpScene::createScene(); }
}  // namespace Scenes
