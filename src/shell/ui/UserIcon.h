// UserIcon: the user's avatar sprite; the picture follows the gender, the colour is kept for the
// caller to tint with AppUtils::getScreenColorIconColor.
//
//   auto* icon = UserIcon::create(user.gender, user.color);
//   icon->setColor(AppUtils::getScreenColorIconColor(user.color));
#pragma once

#include "storage/User.h"

#include <engine/scene/Sprite.h>

#include <string>

class UserIcon : public engine::Sprite {
public:
    static UserIcon* create(User::UserIconGender gender, User::UserIconColor colour);

    void setGender(User::UserIconGender gender);
    void setIconColor(User::UserIconColor colour);
    // The "new user" picture, until the gender or colour is set again.
    void setNew();
    // The frame of the gender's picture.
    std::string getFilenameForIcon() const;

    User::UserIconGender getGender() const { return m_gender; }
    User::UserIconColor getIconColor() const { return m_colour; }

protected:
    UserIcon() = default;
    using Sprite::init;
    bool init(User::UserIconGender gender, User::UserIconColor colour);

private:
    void reload();

    User::UserIconGender m_gender = User::UserIconMale;
    User::UserIconColor m_colour = User::UserIconBlue;
};
