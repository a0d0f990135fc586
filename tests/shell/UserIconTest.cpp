/*
 * Checks that a user icon takes its picture from the gender alone, while the colour is stored but
 * neither picks the picture nor tints the sprite.
 */
#include "WidgetStage.h"

#include "shell/ui/UserIcon.h"

#include <engine/render/SpriteFrameCache.h>

namespace {

class UserIconTest : public WidgetStage {
protected:
    static engine::SpriteFrame* frame(const char* name) {
        return engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    }
};

TEST_F(UserIconTest, PictureFollowsTheGenderAndTheColourIsOnlyKept) {
    UserIcon* icon = UserIcon::create(User::UserIconFemale, User::UserIconTeal);
    ASSERT_NE(icon, nullptr);
    // Without this, two null frames would compare equal on the next line.
    ASSERT_NE(frame("blue-user-f.png"), nullptr);
    EXPECT_EQ(icon->getSpriteFrame(), frame("blue-user-f.png"));
    EXPECT_EQ(icon->getFilenameForIcon(), "blue-user-f.png");
    EXPECT_EQ(icon->getIconColor(), User::UserIconTeal);
    EXPECT_EQ(icon->getColor(), engine::Color3B::WHITE);

    icon->setGender(User::UserIconMale);
    EXPECT_EQ(icon->getSpriteFrame(), frame("blue-user.png"));
    icon->setNew();
    EXPECT_EQ(icon->getSpriteFrame(), frame("newUser-active.png"));
    // Setting the colour loads the gender's picture again.
    icon->setIconColor(User::UserIconRed);
    // The male gender set earlier has survived setNew, and red brings no picture of its own.
    EXPECT_EQ(icon->getSpriteFrame(), frame("blue-user.png"));
    EXPECT_EQ(icon->getIconColor(), User::UserIconRed);
}

}  // namespace
