/*
 * Drives the language picker as a user would: SetUp registers the string files with a fresh
 * LanguageManager, show() puts a picker on a scene, and taps, drags or direct index changes are
 * followed by timed stage steps before the outcome is read. That outcome is spread over the
 * picker's selection and visibility, the manager's current code, the stored setting and the number
 * of callback calls. Manager, file lookup, device language and store are shared by the whole
 * process, so SetUp prepares them anew for the picker tests. The last test needs none of them and
 * checks where CorvaneListView places its content.
 */
#include "localisation/ui/CorvaneListView.h"
#include "localisation/LanguageManager.h"
#include "localisation/ui/LanguagePicker.h"
#include "support/TempDir.h"

#include <engine/base/Device.h>
#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/Log.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The picker over the shipped string files, on a headless stage, with a settings store of its own.
class LanguagePickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sheets are not loaded here, so every image is reported missing.
        engine::setLogSink([](const std::string&) {});
        auto& files = engine::FileUtils::getInstance();
        files.setDefaultResourceRootPath((fs::path(ZINDLE_SOURCE_DIR) / "data").string());
        files.setSearchPaths({"medable", "kivConnection", "spritesheets", "fonts", "res", "localisation",
                              "appLocalisation", "appLocalisation/textFiles"});
        // A store left open by an earlier test has to be closed first, so that init opens this
        // fixture's own file, in which no language has been saved yet.
        engine::LocalStorage::close();
        ASSERT_TRUE(engine::LocalStorage::init(store.string()));
        // The override is in place before the manager is created and initialised, so with an empty
        // store the start language is en_GB on any machine.
        engine::Device::setLanguageOverride("en_GB.UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager* manager = LanguageManager::GetInstance();
        for (const char* name : {"medable/res/medableStrings.json", "appStrings.json", "kivConnectionStrings.json"}) {
            manager->addLanguageFile(name);
        }
        // The files are only registered above; initialising comes last so that it sees the whole
        // list.
        manager->initLanguageManager();
        ASSERT_EQ(manager->getSupportedLanguages().size(), 3u);
    }
    // The manager is released while the store is still open, and the store is closed before the
    // fixture's members, m_dir among them, are destroyed.
    void TearDown() override {
        engine::setLogSink({});
        LanguageManager::ReleaseInstance();
        engine::Device::setLanguageOverride("");
        engine::LocalStorage::close();
    }

    // Builds the picker on a fresh scene, the way the options scene shows it.
    LanguagePicker* show(engine::testing::Stage& stage) {
        engine::Scene* scene = engine::Scene::create();
        LanguagePicker* picker = LanguagePicker::create();
        picker->setDoneCallback([this] { ++doneCalls; });
        scene->addChild(picker);
        stage.run(scene);
        return picker;
    }

    static std::vector<std::string> shownNames(engine::testing::Stage& stage) {
        std::vector<std::string> names;
        for (engine::Node* node : stage.findAll([](const engine::Node* n) { return n->getName() == "country"; })) {
            names.push_back(node->getShownText());
        }
        return names;
    }

    // Returns the marker when the store has no entry, so "nothing was saved" can be told apart
    // from an empty saved text.
    static std::string saved() {
        std::string value;
        return engine::LocalStorage::getItem(LanguageManager::ms_languageDbID, &value) ? value : "<absent>";
    }

    // Must stay declared before store, whose initialiser builds its path from this directory.
    TempDir m_dir{"language-picker"};
    const fs::path store = m_dir / "settings.db";
    int doneCalls = 0;
};

// The order follows the codes: de_DE is 0, en_GB is 1 and fr_FR is 2. The later tests use these
// indices.
TEST_F(LanguagePickerTest, ListsTheLanguagesByCodeAndCentresTheCurrentOne) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    EXPECT_EQ(shownNames(stage), (std::vector<std::string>{"Deutsch", "English", "Français"}));
    EXPECT_EQ(picker->getSelectedLanguage(), "en_GB");
    EXPECT_EQ(picker->getSelectedIndex(), 1);
    picker->setSelectedIndex(2);
    EXPECT_EQ(picker->getSelectedLanguage(), "fr_FR");
}

TEST_F(LanguagePickerTest, MovingTheListHighlightsOnlyTheCentreItem) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    picker->setSelectedIndex(0);
    for (engine::Node* node : stage.findAll([](const engine::Node* n) { return n->getName() == "country"; })) {
        const auto* label = dynamic_cast<engine::ui::Text*>(node);
        ASSERT_NE(label, nullptr);
        const engine::Color3B expected = label->getString() == "Deutsch" ? LanguagePicker::ColorModalText
                                                                         : LanguagePicker::ColorModalTextLighter;
        EXPECT_EQ(label->getTextColor().r, expected.r) << label->getString();
    }
}

TEST_F(LanguagePickerTest, TappingARowChoosesIt) {
    struct Case {
        const char* row;
        const char* code;
        float waitBeforeDone;  // seconds between the tap and Done; 0: at once, while the list still turns
    };
    // The zero-wait case presses Done while the wheel is still turning, and the tapped row must
    // win all the same. The English case taps the row that is already current.
    for (const Case& c : {Case{"Deutsch", "de_DE", 0.6f}, Case{"Français", "fr_FR", 0.6f}, Case{"Deutsch", "de_DE", 0},
                          Case{"English", "en_GB", 0.6f}}) {
        SCOPED_TRACE(std::string(c.row) + " after " + std::to_string(c.waitBeforeDone));
        // The previous pass may have switched the language, and doneCalls lives in the fixture, so
        // both go back to their start values before the next picker is built.
        LanguageManager::GetInstance()->setCurrentLanguage("en_GB");
        doneCalls = 0;
        engine::testing::Stage stage;
        LanguagePicker* picker = show(stage);
        engine::Node* row = nullptr;
        for (engine::Node* node : stage.findAll([](const engine::Node* n) { return n->getName() == "country"; })) {
            if (node->getShownText() == c.row) row = node;
        }
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(stage.tap(row));
        // Without a wait the wheel has not settled, so only the result after Done is checked in
        // that case.
        if (c.waitBeforeDone > 0) {
            stage.step(c.waitBeforeDone);
            EXPECT_EQ(picker->getSelectedLanguage(), c.code) << "the tapped row is turned to the middle";
        }
        ASSERT_TRUE(stage.tap(stage.findByText(LanguageManager::GetInstance()->getStringForKey("LM_DONE"))));
        stage.step(0.2f);
        EXPECT_EQ(LanguageManager::GetInstance()->getCurrentLanguageCode(), c.code);
        // Done on the language already in use closes without the callback, so the en_GB case
        // expects 0 calls and the others 1.
        EXPECT_EQ(doneCalls, std::string(c.code) == "en_GB" ? 0 : 1);
    }
}

TEST_F(LanguagePickerTest, DraggingTheListPastARowDoesNotChooseIt) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    engine::Node* english = stage.findByText("English");
    ASSERT_NE(english, nullptr);
    const engine::Vec2 from = engine::testing::Stage::centreOf(english);
    // Pressed on the English row and dragged up by more than a row: the wheel turns on, English is not chosen.
    ASSERT_TRUE(stage.drag(from, {from.x, from.y + 120}));
    // Gives the wheel time to come to rest before its selection is read.
    stage.step(1.0f);
    EXPECT_NE(picker->getSelectedLanguage(), "en_GB");
}

TEST_F(LanguagePickerTest, DoneOnTheCurrentLanguageOnlyCloses) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    ASSERT_TRUE(stage.tap(stage.findByText("Done")));
    stage.step(0.2f);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(doneCalls, 0);
    // An absent entry also shows that starting up with the device language writes nothing to the
    // store.
    EXPECT_EQ(saved(), "<absent>");
}

TEST_F(LanguagePickerTest, DoneOnAnotherLanguageSwitchesSavesAndCallsBack) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    picker->setSelectedIndex(0);
    ASSERT_TRUE(stage.tap(stage.findByText("Done")));
    stage.step(0.2f);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(LanguageManager::GetInstance()->getCurrentLanguageCode(), "de_DE");
    EXPECT_EQ(saved(), "de_DE");
    // Looking up a text again proves that the strings themselves changed, not just the code.
    EXPECT_EQ(LanguageManager::GetInstance()->getStringForKey("LM_DONE"), "Fertig");
}

TEST_F(LanguagePickerTest, CancelLeavesTheLanguageAlone) {
    engine::testing::Stage stage;
    LanguagePicker* picker = show(stage);
    picker->setSelectedIndex(2);
    ASSERT_TRUE(stage.tap(stage.findByText("Cancel")));
    stage.step(0.2f);
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(LanguageManager::GetInstance()->getCurrentLanguageCode(), "en_GB");
}

// The view is 300 by 400. The inner container is never smaller than the requested height asks, is
// at least as wide as the view, and sits at y = 400 - height so that its top edge meets the view's
// top.
TEST(CorvaneListViewTest, ContentStaysPinnedToTheTopLeft) {
    engine::testing::Stage stage;
    CorvaneListView* list = CorvaneListView::create();
    list->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    list->setContentSize({300, 400});
    for (int i = 0; i < 2; ++i) {
        auto* item = engine::ui::Layout::create();
        item->setContentSize({300, 50});
        list->pushBackCustomItem(item);
    }
    struct Case {
        const char* why;
        engine::Size requested;
        engine::Size inner;
        float innerY;
    };
    // Worked out for the view height of 400: 400 - 150 = 250, 400 - 900 = -500 and 400 - 400 = 0.
    // One list goes through the rows in turn, so it both grows and shrinks.
    const Case cases[] = {
        {"a short list keeps its height and shows from the top", {100, 150}, {300, 150}, 250},
        {"a long list grows downwards from the top", {300, 900}, {300, 900}, -500},
        {"wider than the view keeps its width", {500, 400}, {500, 400}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        list->setInnerContainerSize(c.requested);
        EXPECT_EQ(list->getInnerContainerSize().width, c.inner.width);
        EXPECT_EQ(list->getInnerContainerSize().height, c.inner.height);
        EXPECT_EQ(list->getInnerContainerPosition().x, 0);
        EXPECT_EQ(list->getInnerContainerPosition().y, c.innerY);
        // An item's top edge is its origin plus its height. For the inner height of 150 the 50
        // high first item must span 100 to 150.
        const engine::Rect first = list->getItem(0)->getBoundingBox();
        EXPECT_EQ(first.origin.y + first.size.height, c.inner.height) << "the first item stays at the top";
    }
}

}  // namespace
