// User: the current user's display identity for the user icon.
#pragma once

#include <string>

struct User {
    // Index of the icon's screen colour.
    enum UserIconColor {
        UserIconBlue = 0,
        UserIconGreen = 1,
        UserIconPurple = 2,
        UserIconRed = 3,
        UserIconTeal = 4,
        UserIconOrange = 5,
    };
    // The icon's picture.
    enum UserIconGender {
        UserIconMale = 0,
        UserIconFemale = 1,
    };

    std::string firstName;
    UserIconColor color = UserIconBlue;
    UserIconGender gender = UserIconMale;
};
