/*
 * Shows an avatar whose picture depends on gender alone. Both setters store their value and call
 * reload(), which also replaces the picture set by setNew().
 */
#include "shell/ui/UserIcon.h"

UserIcon* UserIcon::create(User::UserIconGender gender, User::UserIconColor colour) {
    auto* icon = new UserIcon();
    if (!icon->init(gender, colour)) {
        delete icon;
        return nullptr;
    }
    icon->autorelease();
    return icon;
}

bool UserIcon::init(User::UserIconGender gender, User::UserIconColor colour) {
    if (!Sprite::init()) return false;
    m_gender = gender;
    m_colour = colour;
    reload();
    return true;
}

void UserIcon::setGender(User::UserIconGender gender) {
    m_gender = gender;
    reload();
}

void UserIcon::setIconColor(User::UserIconColor colour) {
    m_colour = colour;
    reload();
}

// Leaves the stored gender and colour untouched, so a later reload() can restore the usual
// picture.
void UserIcon::setNew() { setSpriteFrame("newUser-active.png"); }

std::string UserIcon::getFilenameForIcon() const {
    // Any value other than female gets the default picture.
    return m_gender == User::UserIconFemale ? "blue-user-f.png" : "blue-user.png";
}

void UserIcon::reload() { setSpriteFrame(getFilenameForIcon()); }
