// The profile screen as drawn: the gender the player picks shows as one clean selected button.
#include "AccountSceneStage.h"
#include "support/Contrast.h"
#include "support/LayoutCheck.h"

#include "cloud/ui/ProfileScene.h"

#include <engine/app/View.h>
#include <engine/render/Renderer.h>
#include <engine/app/SdlView.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double contrast(const Rgb& a, const Rgb& b) {
    return contrast_check::ratio(contrast_check::luminance(a.r, a.g, a.b), contrast_check::luminance(b.r, b.g, b.b));
}

double distance(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class ProfileSceneTest : public DrawnAccountScreens {
protected:
    void SetUp() override {
        DrawnAccountScreens::SetUp();
        if (stopped()) return;
        Medable::UserInfo::getInstance()->clearProfileInfo();
    }

    void drawFrame() {
        stage->stepFrames(1);
        width = height = 0;
        ASSERT_TRUE(engine::Director::getInstance()->getView()->getRenderer()->readPixels(rgba, width, height));
    }
    // The colour drawn at a point of `node`'s box, given as fractions of its width and height.
    Rgb at(const engine::Node* node, float fx, float fy) const {
        const engine::Rect box = layout_check::worldBox(node);
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const float x = box.getMinX() + fx * box.size.width;
        const float y = box.getMinY() + fy * box.size.height;
        const int px = std::clamp(int(x * width / visible.width), 0, width - 1);
        const int py = std::clamp(int((visible.height - y) * height / visible.height), 0, height - 1);
        const uint8_t* p = &rgba[(size_t(py) * width + px) * 4];
        return {double(p[0]), double(p[1]), double(p[2])};
    }
    // The face of a button away from its caption: its left and right ends and a row under the
    // caption, all inside the rounded border.
    std::vector<Rgb> face(const engine::Node* button) const {
        std::vector<Rgb> points;
        for (float fx : {0.08f, 0.12f, 0.16f, 0.84f, 0.88f, 0.92f}) points.push_back(at(button, fx, 0.5f));
        for (float fx : {0.3f, 0.5f, 0.7f}) points.push_back(at(button, fx, 0.15f));
        return points;
    }

    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
};

TEST_P(ProfileSceneTest, ThePickedGenderIsOneEvenlyFilledButtonWithAReadableCaption) {
    stage->run(Medable::ProfileScene::createScene());
    ASSERT_TRUE(stepUntil([&] { return named("genderFemale") != nullptr; }));
    engine::Node* male = named("genderMale");
    engine::Node* female = named("genderFemale");
    ASSERT_NE(male, nullptr);
    ASSERT_TRUE(stage->tap(female));
    stage->step(0.3f);
    ASSERT_NO_FATAL_FAILURE(drawFrame());
    // For a person to look at, beside the other account screens.
    const std::string dir = std::string(ZINDLE_BINARY_DIR) + "/account-screens/" + language();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(stage->screenshot(dir + "/profile-gender-picked.png"));

    const std::vector<Rgb> picked = face(female);
    const Rgb fill = picked.front();
    for (size_t i = 0; i < picked.size(); ++i) {
        // A small nine-slice drawing stretched over the button leaves the background showing at
        // its ends and a ragged blob in the middle: the face must be one colour edge to edge.
        EXPECT_LT(distance(picked[i], fill), 24) << "point " << i << " of the picked button's face";
    }
    const Rgb unpicked = at(male, 0.12f, 0.5f);
    EXPECT_GT(distance(fill, unpicked), 60) << "the pick shows against the other button";
    auto* caption = dynamic_cast<engine::ui::Text*>(female->getChildByName("cap"));
    ASSERT_NE(caption, nullptr);
    const engine::Color4B c = caption->getTextColor();
    EXPECT_GE(contrast({double(c.r), double(c.g), double(c.b)}, fill), 4.5) << "the caption on the picked face";

    // Picking the other one turns this one back to the unpicked look.
    ASSERT_TRUE(stage->tap(male));
    stage->step(0.3f);
    ASSERT_NO_FATAL_FAILURE(drawFrame());
    EXPECT_LT(distance(at(female, 0.12f, 0.5f), unpicked), 24);
    EXPECT_LT(distance(at(male, 0.12f, 0.5f), fill), 24);
    expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "profile, " + language());
}

INSTANTIATE_TEST_SUITE_P(Languages, ProfileSceneTest, ::testing::Values("en_GB", "fr_FR", "de_DE"));

}  // namespace
