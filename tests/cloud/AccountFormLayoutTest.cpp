// The sign-up and profile forms are laid out by rule: at each window shape and in each language
// nothing overlaps or spills, the fields stand in one column inside the panel, and the bottom
// buttons stand level on the screen's bottom edge, in its corners and middle.
//
//   ZINDLE_SCREENSHOT_DIR=/tmp/shots ctest -R AccountFormLayout    # and look at the frames
#include "AccountSceneStage.h"
#include "support/LayoutCheck.h"
#include "support/Screenshots.h"

#include "cloud/ui/ProfileScene.h"
#include "cloud/ui/SignUpScene.h"


#include <string>
#include <tuple>
#include <vector>

namespace {


class AccountFormLayoutTest : public AccountSceneStage,
                              public ::testing::WithParamInterface<std::tuple<const char*, int>> {
protected:
    bool startCloud() const override { return false; }
    std::string language() const override { return std::get<0>(GetParam()); }
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.frameSize = {float(width()), 768};
        return screenshots::withView(o);
    }
    void SetUp() override {
        AccountSceneStage::SetUp();
        localAvailable = false;
        sharedAvailable = false;
    }
    int width() const { return std::get<1>(GetParam()); }
    std::string where() const { return language() + " at " + std::to_string(width()); }

    engine::Rect worldBox(const std::string& name) const {
        const engine::Node* node = named(name);
        EXPECT_NE(node, nullptr) << name;
        return node ? layout_check::worldBox(node) : engine::Rect();
    }
    // The named buttons stand on the bottom edge, level, at the spots of the visible area given.
    void expectBottomRow(const std::vector<std::pair<std::string, float>>& buttons) const {
        const float margin = 0.03f * 768;
        for (const auto& [name, spot] : buttons) {
            const engine::Rect box = worldBox(name);
            EXPECT_NEAR(box.getMinY(), margin, 0.5f) << name << " stands on the bottom edge";
            // Where the spot asks for: the left corner, the middle or the right corner.
            const float expected = spot == 0 ? 0.02f * width() : spot == 1 ? 0.98f * width() : width() / 2.0f;
            const float got = spot == 0 ? box.getMinX() : spot == 1 ? box.getMaxX() : box.getMidX();
            EXPECT_NEAR(got, expected, 0.5f) << name << " at " << spot << " across";
        }
    }
    // One under another, left edges together, inside the panel.
    void expectColumnInPanel(const std::vector<std::string>& names) const {
        const engine::Rect panel = worldBox("accountPanel");
        for (size_t i = 0; i < names.size(); ++i) {
            const engine::Rect box = worldBox(names[i]);
            EXPECT_GE(box.getMinY(), panel.getMinY() - 0.5f) << names[i] << " inside the panel";
            EXPECT_LE(box.getMaxY(), panel.getMaxY() + 0.5f) << names[i] << " inside the panel";
            if (i == 0) continue;
            const engine::Rect above = worldBox(names[i - 1]);
            EXPECT_LT(box.getMaxY(), above.getMinY()) << names[i] << " below " << names[i - 1];
            EXPECT_NEAR(box.getMinX(), above.getMinX(), 0.5f) << names[i] << " in line with " << names[i - 1];
        }
    }
};

TEST_P(AccountFormLayoutTest, SignUpAndProfileStandByTheirRules) {
    SCOPED_TRACE(where());
    stage->run(Medable::SignUpScene::createScene());
    stage->stepFrames(2);
    expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "sign-up, " + where());
    expectColumnInPanel({"emailBox", "firstNameBox", "passwordBox", "confirmBox", "prefixButton"});
    expectBottomRow({{"backButton", 0}, {"continueButton", 0.5f}});
    // The number beside its prefix, and the question's link under them, inside the panel.
    const engine::Rect prefix = worldBox("prefixButton");
    const engine::Rect phone = worldBox("phoneBox");
    const engine::Rect link = worldBox("mobileUseLink");
    EXPECT_NEAR(phone.getMinY(), prefix.getMinY(), 0.5f);
    EXPECT_GT(phone.getMinX(), prefix.getMaxX());
    EXPECT_LT(link.getMaxY(), phone.getMinY());
    EXPECT_GE(link.getMinY(), worldBox("accountPanel").getMinY());
    // The card's margins: above the first field about what it has at the fields' sides (at
    // least the sign-in card's ~30 on a wide window, where the sides grow with the width), and
    // prefix and number together ending where the fields above them end.
    {
        const engine::Rect card = worldBox("accountPanel");
        const engine::Rect email = worldBox("emailBox");
        const float side = email.getMinX() - card.getMinX();
        const float top = card.getMaxY() - email.getMaxY();
        EXPECT_NEAR(card.getMaxX() - email.getMaxX(), side, 0.5f) << "the fields centred in the card";
        EXPECT_GE(top, 28.0f) << "margin above the first field";
        EXPECT_LE(top, side + 0.5f) << "margin above the first field";
        if (width() == 1024) {
            EXPECT_NEAR(top, side, 2.0f) << "margin above the first field";
        }
        for (const char* name : {"firstNameBox", "passwordBox", "confirmBox", "phoneBox"}) {
            EXPECT_NEAR(worldBox(name).getMaxX(), email.getMaxX(), 0.5f) << name << " ends where the e-mail field ends";
        }
        EXPECT_NEAR(prefix.getMinX(), email.getMinX(), 0.5f);
    }
    // The legal row under the panel, on the screen.
    const engine::Rect legals = worldBox("legalsRow");
    EXPECT_LT(legals.getMaxY(), worldBox("accountPanel").getMinY());
    EXPECT_GE(legals.getMinX(), 0);
    EXPECT_LE(legals.getMaxX(), float(width()));
    EXPECT_GT(legals.getMinY(), worldBox("continueButton").getMaxY());
    screenshots::save(*stage, "sign-up-" + where());

    stage->run(Medable::ProfileScene::createScene());
    stage->stepFrames(2);
    expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "profile, " + where());
    expectColumnInPanel({"locationButton", "dobButton"});
    expectBottomRow({{"backButton", 0}, {"submitButton", 0.5f}, {"skipButton", 1}});
    // The two choices level, on either side of the panel's middle.
    const engine::Rect male = worldBox("genderMale");
    const engine::Rect female = worldBox("genderFemale");
    const engine::Rect panel = worldBox("accountPanel");
    EXPECT_NEAR(male.getMinY(), female.getMinY(), 0.5f);
    EXPECT_NEAR(panel.getMidX() - male.getMidX(), female.getMidX() - panel.getMidX(), 0.5f);
    EXPECT_LT(male.getMaxY(), worldBox("dobButton").getMinY());
    screenshots::save(*stage, "profile-" + where());
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndShapes, AccountFormLayoutTest,
                         ::testing::Combine(::testing::Values("en_GB", "fr_FR", "de_DE"), ::testing::Values(1024, 1792)));

}  // namespace
