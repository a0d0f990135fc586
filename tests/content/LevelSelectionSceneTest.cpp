// The level selection on the headless stage: the pager over the catalogue, downloads from a
// zindle-cloud started for the test, installing, deleting, and the way into the session.
#include "CloudTestServer.h"
#include "support/GameStage.h"

#include "cloud/MedableManager.h"
#include "content/CFDownloadManager.h"
#include "content/CFSignedURLs.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "content/ui/LevelSelectionScene.h"
#include "content/ui/LevelSelectionScroll.h"

#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/Downloader.h>
#include <engine/scene/Label.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The base stage is enough here: these are static text helpers, called without opening a scene or
// starting the cloud server.
class LevelSelectionTextsTest : public GameStage {};

// The expected strings pin both the format and the limits at which the helpers change unit or
// clamp their input.
TEST_F(LevelSelectionTextsTest, ProgressFiguresReadAsTheyShouldAtTheirEdges) {
    struct Case {
        std::int64_t bytesPerSecond;
        const char* speed;
    };
    // The unit changes above 1000000 bytes per second, yet the figures divide by powers of 1024:
    // 1000000 / 1024 reads 976.56 kBps, while one byte more is divided by 1048576 and reads 0.95
    // Mbps. There is no larger unit, so 5 << 30 reads 5120.00 Mbps.
    for (const Case& c : std::vector<Case>{{0, "0.00 kBps"}, {1024, "1.00 kBps"}, {1000000, "976.56 kBps"},
                                           {1000001, "0.95 Mbps"}, {5LL << 30, "5120.00 Mbps"}}) {
        EXPECT_EQ(LevelSelectionScene::speedText(c.bytesPerSecond), c.speed) << c.bytesPerSecond;
    }
    struct Left {
        std::int64_t seconds;
        std::string shown;
    };
    // Minutes and seconds are shown up to 3599, which is 59 * 60 + 59. From 3600 a translated
    // phrase replaces the figures, and a negative estimate such as -65 reads as zero.
    for (const Left& c : std::vector<Left>{{0, "00m 00s"}, {61, "01m 01s"}, {3599, "59m 59s"}, {3600, text("APP_MORE_THAN_ONE_HOUR")},
                                           {-65, "00m 00s"}}) {
        EXPECT_EQ(LevelSelectionScene::timeLeftText(c.seconds), c.shown) << c.seconds;
    }
    EXPECT_EQ(LevelSelectionScene::percentText(37), "37%");
    EXPECT_EQ(LevelSelectionScene::percentText(150), "100%") << "more bytes than announced never pass 100";
    EXPECT_EQ(LevelSelectionScene::percentText(-3), "0%");
}

// Gives each test its own cloud server and a writable copy of the CDN folder, with the start-up
// transfers finished before the test body runs. The download settings it changes are process-wide,
// so SetUp and TearDown must stay in step.
class LevelSelectionSceneTest : public GameStage {
protected:
    // The order matters: the CDN folder is filled before the server starts, and the certificate,
    // signing key and base URL are in place before LevelManager::init sets off the first
    // transfers.
    void SetUp() override {
        GameStage::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before the stage is used.
        if (HasFatalFailure()) return;
        const fs::path built = fs::path(ZINDLE_BINARY_DIR) / "data-cdn/TheZindle";
        ASSERT_TRUE(fs::is_regular_file(built / "itemList/V1/ItemList.json")) << "the zindle_data target builds it";
        // The recursive copy creates the target folder itself but not its parents, so these must
        // exist first.
        fs::create_directories(fs::path(cloud.cdnFolder()).parent_path());
        // Tests may damage files in this copy, as the corrupt zip case does, without touching the
        // build output that other tests start from.
        fs::copy(built, cloud.cdnFolder(), fs::copy_options::recursive);
        ASSERT_TRUE(cloud.start(cloudArgs())) << readWholeFile(cloud.serverLog());
        savedHints = engine::Downloader::defaultHints();
        auto hints = savedHints;
        // The downloader has to trust the authority behind the test server's certificate, or the
        // HTTPS transfers would fail.
        hints.caFile = cloud.caFile();
        engine::Downloader::setDefaultHints(hints);
        // The client signs its URLs with the test server's own private key and names the matching
        // key pair, so the server can check the signatures.
        CFSignedURLs::m_cfPrivateKey = readWholeFile(cloud.privateKeyFile());
        CFSignedURLs::m_cfKeyId = CloudTestServer::kKeyPairId;
        ZindleDownloadManager::setCdnBaseUrl(cloud.baseUrl());
        // Start-up: the catalogue comes from the CDN, then its thumbnails.
        LevelManager::getInstance()->init();
        // Called only for its effect of creating the instance.
        ZindleDownloadManager::GetInstance();
        ASSERT_TRUE(stepUntil([] { return CFDownloadManager::GetInstance()->getTaskCount() == 0; }))
            << readWholeFile(cloud.serverLog());
        // An empty queue may only mean that the catalogue has arrived and its thumbnails are not
        // queued yet. The condition is never true, so this runs frames for 300 ms, and its false
        // result is expected; the wait after it then covers whatever was queued meanwhile.
        stepUntil([] { return false; }, 300);
        ASSERT_TRUE(stepUntil([] { return CFDownloadManager::GetInstance()->getTaskCount() == 0; }));
    }
    // Undoes SetUp in an order that matters: the scene goes first, because it uses the managers,
    // then the managers, then the work still queued for the main thread.
    void TearDown() override {
        // An empty scene takes the place of the level selection, and the two frames let the change
        // happen before the managers are released.
        stage->run(engine::Scene::create());
        stage->stepFrames(2);
        ZindleDownloadManager::ReleaseInstance();
        CFDownloadManager::ReleaseInstance();
        LevelManager::releaseInstance();
        // Callbacks still queued at this point could refer to the instances just released, so they
        // are dropped, not run.
        engine::MainThreadQueue::getInstance().clear();
        engine::Downloader::setDefaultHints(savedHints);
        CFSignedURLs::m_cfPrivateKey.clear();
        CFSignedURLs::m_cfKeyId.clear();
        // The offline flag sits in a singleton that is not released here, so a test that sets it
        // would otherwise affect the next one.
        Medable::MedableManager::GetInstance()->setOffline(false);
        GameStage::TearDown();
    }
    // A derived fixture can override this to start the server with extra arguments; SetUp reads it
    // just before the start.
    virtual std::vector<std::string> cloudArgs() const { return {}; }
    // Signed URLs expire: the stage's clock starts at the real time, as the CDN checks it.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o;
        o.startTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        return o;
    }

    // Frames of the stage, with real time between them for the transfers, until `done`.
    bool stepUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            stage->stepFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Replaces the running scene with a new level selection and lets it settle for 0.2 s. The
    // result is null when no node of that name and type is found. Calling it again builds another
    // scene, so pointers from an earlier call should not be kept.
    LevelSelectionScene* open() {
        stage->run(LevelSelectionScene::createScene());
        stage->step(0.2f);
        return dynamic_cast<LevelSelectionScene*>(stage->findByName("LevelSelectionSceneImpl"));
    }
    // Pages and levels share their order, so the index in getLevels is also the page number. An
    // unknown id gives -1, and callers that assert a result above 0 rule out both a missing pack
    // and the built-in page.
    static int pageOf(const LevelSelectionScene* scene, const std::string& id) {
        const auto& levels = scene->getLevels();
        for (size_t i = 0; i < levels.size(); ++i) {
            if (levels[i].itemUniqueId == id) return int(i);
        }
        return -1;
    }
    // The scroll takes 0.1 s and the 0.8 s step leaves room for the page and its buttons to
    // settle. The assertion ends only this helper: on a miss the test is marked as failed but its
    // body runs on.
    void showPage(LevelSelectionScene* scene, int page) {
        scene->getPager()->scrollToPage(page, 0.1f);
        stage->step(0.8f);
        ASSERT_EQ(scene->getPager()->getCurrentPageIndex(), page);
    }
    // A node counts as shown only if it and all its ancestors are visible, since a button keeps
    // its own flag when its layer is hidden. A missing node counts as not shown, and opacity plays
    // no part.
    bool shown(const std::string& name) const {
        const engine::Node* node = stage->findByName(name);
        if (!node) return false;
        for (const engine::Node* n = node; n; n = n->getParent()) {
            if (!n->isVisible()) return false;
        }
        return true;
    }
    // The folder a pack is installed into, named after its id, below the writable path. Tests look
    // here to see on disk what LevelManager reports.
    std::string packFolder(const std::string& id) const {
        return engine::FileUtils::getInstance().getWritablePath() + "Zidederirurs/" + id;
    }

    CloudTestServer cloud;
    // The hints found before SetUp changed them, which TearDown puts back because they are shared
    // by the whole process.
    engine::Downloader::Hints savedHints;
};

// Compares the two kinds of page: one that ships with the app and can only be continued, and a
// pack not yet installed that can only be downloaded.
TEST_F(LevelSelectionSceneTest, PageZeroIsTheBuiltInLandscapeWithNothingToDownloadOrDelete) {
    LevelSelectionScene* scene = open();
    ASSERT_NE(scene, nullptr);
    ASSERT_GE(scene->getLevels().size(), 3u) << "the built-in landscape and the catalogue's packs";
    EXPECT_EQ(scene->getPager()->getPages().size(), scene->getLevels().size());
    EXPECT_EQ(scene->getPager()->getCurrentPageIndex(), 0);
    EXPECT_TRUE(scene->getLevels()[0].shipsinapp);
    EXPECT_TRUE(shown("continue"));
    EXPECT_FALSE(shown("download"));
    EXPECT_FALSE(shown("delete"));
    // The level's itemName is a key into the translated texts, so the label is compared with the
    // translation and not with the key.
    EXPECT_EQ(static_cast<engine::Label*>(stage->findByName("levelName"))->getString(),
              text(scene->getLevels()[0].itemName.c_str()));

    const int mountain = pageOf(scene, "mountain");
    ASSERT_GT(mountain, 0);
    showPage(scene, mountain);
    EXPECT_FALSE(shown("continue")) << "not installed yet";
    EXPECT_TRUE(shown("download"));
    EXPECT_FALSE(shown("delete"));
    // Only the page in the middle is fully opaque; page 0, now scrolled away, must have dropped to
    // the dimmed value.
    EXPECT_EQ(scene->getPager()->getPages()[size_t(mountain)]->getOpacity(), 255);
    EXPECT_EQ(scene->getPager()->getPages()[0]->getOpacity(), LevelSelectionScroll::DIMMED);
}

TEST_F(LevelSelectionSceneTest, APackDownloadsInstallsAndIsDeletedAgain) {
    LevelSelectionScene* scene = open();
    const int mountain = pageOf(scene, "mountain");
    ASSERT_GT(mountain, 0);
    showPage(scene, mountain);
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    EXPECT_TRUE(scene->isDownloading());
    // The popup ends the wait too, so a failed download is reported at once with the server's log
    // and does not run into the 30 s timeout.
    ASSERT_TRUE(stepUntil([&] { return scene->getInstallingLayer()->isVisible() || shown("popup"); }))
        << readWholeFile(cloud.serverLog());
    EXPECT_FALSE(scene->getDownloadingLayer()->isVisible());
    // Installing has its own wait because it starts after the transfer. Whether it succeeded shows
    // only in the popup check that follows.
    ASSERT_TRUE(stepUntil([&] { return !scene->getInstallingLayer()->isVisible(); }));
    ASSERT_FALSE(shown("popup")) << readWholeFile(cloud.serverLog());
    EXPECT_TRUE(fs::is_directory(packFolder("mountain")));
    EXPECT_TRUE(LevelManager::getInstance()->isLevelDownloaded("mountain"));
    EXPECT_TRUE(shown("continue"));
    EXPECT_TRUE(shown("delete"));
    EXPECT_FALSE(shown("download"));

    ASSERT_TRUE(stage->tap(stage->findByName("delete")));
    stage->step(0.2f);
    ASSERT_TRUE(shown("deletePopup"));
    // The tap on delete only opens a question. The folder is removed after this confirmation, so
    // the checks on disk must come after it.
    ASSERT_TRUE(stage->tap(stage->findByText(text("APP_OK"))));
    stage->step(0.2f);
    EXPECT_FALSE(fs::exists(packFolder("mountain")));
    EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded("mountain"));
    EXPECT_TRUE(shown("download"));
    EXPECT_FALSE(shown("continue"));
}

TEST_F(LevelSelectionSceneTest, AThrottledDownloadShowsItsProgressAndACancelLeavesNothing) {
    // About a quarter of "mountain" a second: the figures move and there is time to cancel.
    const auto packBytes = fs::file_size(fs::path(cloud.cdnFolder()) / "zips/v1/mountain.zip");
    // The limit is set after SetUp, so the start-up transfers run at full speed. A pack of 400000
    // bytes gets 100000 a second and takes about four seconds. The floor of 4096 keeps a tiny pack
    // from crawling: 10000 bytes come at 4096 a second, not at 2500.
    cloud.admin("/admin/misbehave?cdnBytesPerSecond=" + std::to_string(std::max<std::uintmax_t>(packBytes / 4, 4096)));
    LevelSelectionScene* scene = open();
    showPage(scene, pageOf(scene, "mountain"));
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    // The labels are looked up once and read again between frames, so the test relies on the scene
    // changing their text in place.
    auto* percent = static_cast<engine::Label*>(scene->getDownloadingLayer()->getChildByTag(LevelSelectionScene::PERCENT_TAG));
    auto* speed = static_cast<engine::Label*>(scene->getDownloadingLayer()->getChildByTag(LevelSelectionScene::SPEED_TAG));
    EXPECT_EQ(percent->getString(), text("APP_CALCULATING"));
    std::vector<std::string> seen;
    ASSERT_TRUE(stepUntil([&] {
        // Only changes are recorded. The first entry is the "calculating" text, read before a
        // frame has run, so three entries mean that the label changed at least twice.
        if (seen.empty() || seen.back() != percent->getString()) seen.push_back(percent->getString());
        return seen.size() >= 3;
    }, 20000)) << "the per cent moves while the pack comes";
    EXPECT_NE(speed->getString(), text("APP_CALCULATING"));
    // Both units, kBps and Mbps, contain this ending, so the check holds at whatever speed the
    // transfer reaches.
    EXPECT_NE(speed->getString().find("Bps"), std::string::npos) << speed->getString();

    ASSERT_TRUE(stage->tap(stage->findByName("cancel")));
    EXPECT_FALSE(scene->isDownloading());
    EXPECT_FALSE(scene->getDownloadingLayer()->isVisible());
    stage->step(0.5f);  // the second clean-up runs a quarter second after the cancel
    const fs::path levels = fs::path(engine::FileUtils::getInstance().getWritablePath()) / "Zidederirurs";
    // Looks for the pack's name anywhere in the file name, so a partial or temporary file is
    // caught as well as the finished folder.
    for (const auto& entry : fs::directory_iterator(levels)) {
        EXPECT_EQ(entry.path().filename().string().find("mountain"), std::string::npos)
            << "left behind: " << entry.path();
    }
    EXPECT_TRUE(shown("download")) << "still offered";
    EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded("mountain"));
}

// Each case breaks a different stage of the way from CDN to disk, yet the player must see the same
// result: a popup, both information screens gone, nothing installed and the download offered
// again.
TEST_F(LevelSelectionSceneTest, AFailedDownloadSaysSoAndLeavesTheLandscapeToDownloadAgain) {
    struct Case {
        const char* why;
        std::function<void(CloudTestServer&)> breakIt;
    };
    const std::vector<Case> cases = {
        // A key-pair id the CDN does not know: its signature check answers 403.
        {"the CDN refuses the signature (403)", [](CloudTestServer&) { CFSignedURLs::m_cfKeyId = "APKAUNKNOWNKEY000000"; }},
        {"the connection drops", [](CloudTestServer& c) { c.admin("/admin/misbehave?mode=drop&scope=cdn&count=-1"); }},
        {"the zip is corrupt", [](CloudTestServer& c) {
             // Overwrites the server's copy only. The file can still be served, but what arrives
             // cannot be unpacked.
             std::ofstream(fs::path(c.cdnFolder()) / "zips/v1/mountain.zip", std::ios::trunc) << "not a zip at all";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The fault is set up before the scene opens, after the start-up transfers of SetUp have
        // already succeeded.
        c.breakIt(cloud);
        LevelSelectionScene* scene = open();
        showPage(scene, pageOf(scene, "mountain"));
        ASSERT_TRUE(stage->tap(stage->findByName("download")));
        ASSERT_TRUE(stepUntil([&] { return shown("popup"); })) << readWholeFile(cloud.serverLog());
        EXPECT_FALSE(scene->getDownloadingLayer()->isVisible());
        EXPECT_FALSE(scene->getInstallingLayer()->isVisible());
        EXPECT_FALSE(LevelManager::getInstance()->isLevelDownloaded("mountain"));
        EXPECT_FALSE(fs::exists(packFolder("mountain")));
        stage->tap(stage->findByText(text("APP_OK")));
        stage->step(0.3f);
        EXPECT_TRUE(shown("download")) << "offered again";
        // All three repairs run after each case, whichever fault it used, so a new case needs no
        // clean-up of its own as long as these cover it.
        cloud.admin("/admin/reset");
        CFSignedURLs::m_cfKeyId = CloudTestServer::kKeyPairId;
        // Back to a good pack for the next case.
        fs::copy_file(fs::path(ZINDLE_BINARY_DIR) / "data-cdn/TheZindle/zips/v1/mountain.zip",
                      fs::path(cloud.cdnFolder()) / "zips/v1/mountain.zip", fs::copy_options::overwrite_existing);
    }
}

TEST_F(LevelSelectionSceneTest, OfflineNothingIsDownloaded) {
    // Set only now because SetUp needs its transfers to run; TearDown switches it back.
    Medable::MedableManager::GetInstance()->setOffline(true);
    LevelSelectionScene* scene = open();
    showPage(scene, pageOf(scene, "mountain"));
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    stage->step(0.5f);
    EXPECT_FALSE(scene->isDownloading());
    EXPECT_FALSE(scene->getDownloadingLayer()->isVisible());
    EXPECT_NE(stage->findByText(text("APP_CANT_DOWN_OFFLINE")), nullptr);
    // SetUp left the queue empty, so a count of zero shows that the tap queued no transfer at all.
    EXPECT_EQ(CFDownloadManager::GetInstance()->getTaskCount(), 0);
}

// OnDownloadError is called directly, standing in for a failed transfer, so the outcome depends
// only on whether the scene has a download of its own under way.
TEST_F(LevelSelectionSceneTest, OnlyItsOwnDownloadsFailuresAreShownAndEscapeWaitsForThem) {
    LevelSelectionScene* scene = open();
    // A start-up transfer failing while the player only looks at the pager says nothing.
    scene->OnDownloadError("Sorry your connection timed out please try again later");
    stage->step(0.1f);
    EXPECT_FALSE(shown("popup"));

    showPage(scene, pageOf(scene, "mountain"));
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    ASSERT_TRUE(scene->getDownloadingLayer()->isVisible());
    stage->pressKey(engine::KeyCode::Escape);
    stage->releaseKey(engine::KeyCode::Escape);
    stage->step(0.1f);
    EXPECT_EQ(engine::Director::getInstance()->getRunningSceneName(), "LevelSelectionScene")
        << "Escape never strands a download";
    // The same call as before, but now a download is running, so this time the popup must appear
    // and the download screen must go.
    scene->OnDownloadError("Sorry your connection timed out please try again later");
    stage->step(0.1f);
    EXPECT_TRUE(shown("popup"));
    EXPECT_FALSE(scene->getDownloadingLayer()->isVisible());
}

TEST_F(LevelSelectionSceneTest, TheArrowAndPageKeysTurnThePagerOnePageAtATime) {
    LevelSelectionScene* scene = open();
    ASSERT_NE(scene, nullptr);
    const int last = int(scene->getLevels().size()) - 1;
    // The steps below reach page 2, so there must be at least three pages.
    ASSERT_GE(last, 2);
    // The full second after the key lets the page finish turning, so the next key starts from a
    // page at rest.
    const auto press = [&](engine::KeyCode key) {
        stage->pressKey(key);
        stage->releaseKey(key);
        stage->step(1.0f);
    };
    struct Step {
        engine::KeyCode key;
        int page;  // the page shown after it; -1: the last
    };
    // The path is 0, 0, 1, 2, 1, 0. Each step starts where the one before ended, so reordering
    // them changes the expected pages.
    const std::vector<Step> steps = {
        {engine::KeyCode::Left, 0},  // nothing before the first page
        {engine::KeyCode::Right, 1},
        {engine::KeyCode::PageDown, 2},
        {engine::KeyCode::Left, 1},
        {engine::KeyCode::PageUp, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(int(step.key));
        press(step.key);
        const int page = scene->getPager()->getCurrentPageIndex();
        EXPECT_EQ(page, step.page);
        // The page in the middle of the view is the one counted, and it is described.
        EXPECT_NEAR(engine::testing::Stage::centreOf(scene->getPager()->getPages()[size_t(page)]).x,
                    engine::Director::getInstance()->getVisibleSize().width / 2, 1.0f);
        EXPECT_EQ(static_cast<engine::Label*>(stage->findByName("levelName"))->getString(),
                  text(scene->getLevels()[size_t(page)].itemName.c_str()));
        EXPECT_EQ(scene->getPager()->getPages()[size_t(page)]->getOpacity(), 255);
    }
    showPage(scene, last);
    press(engine::KeyCode::Right);
    EXPECT_EQ(scene->getPager()->getCurrentPageIndex(), last) << "nothing after the last page";

    // Behind the download screen the keys turn nothing.
    showPage(scene, pageOf(scene, "mountain"));
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    ASSERT_TRUE(scene->getDownloadingLayer()->isVisible());
    press(engine::KeyCode::Right);
    EXPECT_EQ(scene->getPager()->getCurrentPageIndex(), pageOf(scene, "mountain"));
}

// Checks that the first choice is final: input during the fade must neither turn the pager nor
// start a second scene change.
TEST_F(LevelSelectionSceneTest, ContinueChoosesOnceAndGoesThroughTheSavedSensorWhenItIsNotConnected) {
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(stage->tap(stage->findByName("continue")));
    // A second tap and a flick during the fade change nothing.
    stage->step(0.3f);
    stage->tap(stage->findByName("continue"));
    // A drag to the left would normally bring in the next page, so a pager still taking input
    // would leave page 0.
    stage->drag({700, 500}, {200, 500});
    stage->pressKey(engine::KeyCode::Right);
    stage->releaseKey(engine::KeyCode::Right);
    // The scene is looked up again by name, which also shows that the level selection is still on
    // the stage during the fade.
    EXPECT_EQ(dynamic_cast<LevelSelectionScene*>(stage->findByName("LevelSelectionSceneImpl"))->getPager()->getCurrentPageIndex(), 0)
        << "the keys turn nothing during the fade";
    stage->step(1.0f);
    // With no sensor saved, the saved-sensor scene hands over to the set-up wizard at once.
    const std::string running = engine::Director::getInstance()->getRunningSceneName();
    // Either scene is accepted, because the hand-over from one to the other may or may not be
    // complete at this moment.
    EXPECT_TRUE(running == "ConnectToSavedKivScene" || running == "KivConnectionScene") << running;
    // A stack of one shows that the level selection was replaced, not covered, and that the second
    // tap pushed nothing on top.
    EXPECT_EQ(engine::Director::getInstance()->getSceneStackSize(), 1u);
}

}  // namespace

#include "support/LayoutCheck.h"

#include <engine/app/SdlView.h>

namespace {

// What the player sees, in each language: nothing overlaps, spills or hides a button, on the
// pager, the download screen and the installing screen. ZINDLE_SHOTS_DIR keeps the pictures.
class LevelSelectionSceneDrawnTest : public LevelSelectionSceneTest {
protected:
    // Starts from the base options to keep the real-time clock that signed URLs need, and adds
    // only a view that draws offscreen at 1024 by 768.
    engine::testing::StageOptions options() const override {
        engine::testing::StageOptions o = LevelSelectionSceneTest::options();
        o.viewFactory = [] {
            return std::unique_ptr<engine::View>(
                engine::SdlView::create("levels", 1024, 768, engine::SdlView::Mode::Offscreen));
        };
        return o;
    }
    // Turns "fr_FR" into "fr_FR.UTF-8" and rebuilds the language manager after the override is
    // set, so that it loads its texts under the new language. It must run before open(), because a
    // scene's labels get their text when they are built.
    void useLanguage(const std::string& language) {
        engine::Device::setLanguageOverride(language + ".UTF-8");
        LanguageManager::ReleaseInstance();
        LanguageManager::GetInstance()->addLanguageFile("appStrings.json");
        LanguageManager::GetInstance()->initLanguageManager();
    }
    // Without ZINDLE_SHOTS_DIR this does nothing, so the pictures are optional and the layout
    // checks do not depend on them.
    void shoot(const std::string& name) {
        if (const char* dir = std::getenv("ZINDLE_SHOTS_DIR")) {
            EXPECT_TRUE(stage->screenshot(std::string(dir) + "/" + name + ".png"));
        }
    }
};

// The information screens are made visible by hand, so their layout is checked without a transfer
// and does not depend on its timing.
TEST_F(LevelSelectionSceneDrawnTest, EveryScreenIsCleanInThreeLanguages) {
    for (const std::string language : {"en_GB", "fr_FR", "de_DE"}) {
        SCOPED_TRACE(language);
        useLanguage(language);
        LevelSelectionScene* scene = open();
        ASSERT_NE(scene, nullptr);
        stage->step(0.6f);
        expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "level selection, page 0, " + language);
        shoot("levels-" + language + "-builtin");
        const int mountain = pageOf(scene, "mountain");
        showPage(scene, mountain);
        expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "level selection, mountain, " + language);
        shoot("levels-" + language + "-mountain");
        // The two information screens, as the download and the install show them.
        scene->getDownloadingLayer()->setVisible(true);
        stage->step(0.1f);
        expectCleanLayout(scene->getDownloadingLayer(), "downloading, " + language);
        shoot("levels-" + language + "-downloading");
        // Hidden before the installing screen is shown, so that only one of the two is in the
        // picture at a time.
        scene->getDownloadingLayer()->setVisible(false);
        scene->getInstallingLayer()->setVisible(true);
        stage->step(0.1f);
        expectCleanLayout(scene->getInstallingLayer(), "installing, " + language);
        shoot("levels-" + language + "-installing");
        scene->getInstallingLayer()->setVisible(false);
    }
}

}  // namespace

namespace {

TEST_F(LevelSelectionSceneDrawnTest, TheDownloadScreenShowsItsFiguresMoving) {
    const auto packBytes = fs::file_size(fs::path(cloud.cdnFolder()) / "zips/v1/mountain.zip");
    // At a fifth of the pack a second the transfer lasts about five seconds, long enough for three
    // different states; the floor of 4096 bytes again guards against a tiny pack.
    cloud.admin("/admin/misbehave?cdnBytesPerSecond=" + std::to_string(std::max<std::uintmax_t>(packBytes / 5, 4096)));
    LevelSelectionScene* scene = open();
    showPage(scene, pageOf(scene, "mountain"));
    ASSERT_TRUE(stage->tap(stage->findByName("download")));
    auto* percent = static_cast<engine::Label*>(scene->getDownloadingLayer()->getChildByTag(LevelSelectionScene::PERCENT_TAG));
    auto* left = static_cast<engine::Label*>(scene->getDownloadingLayer()->getChildByTag(LevelSelectionScene::TIME_LEFT_TAG));
    std::vector<std::string> shots;
    ASSERT_TRUE(stepUntil([&] {
        const std::string now = percent->getString() + " " + left->getString();
        // The opening text without a per cent sign is skipped, so only real figures count. Per
        // cent and time left are compared together, and a change in either one makes a new shot.
        if (percent->getString().find('%') != std::string::npos && (shots.empty() || shots.back() != now)) {
            shots.push_back(now);
            // Numbered after the entry is added, so the pictures start at 1.
            shoot("levels-downloading-" + std::to_string(shots.size()));
        }
        return shots.size() >= 3;
    }, 20000));
    // Neighbouring entries differ by construction, but the first and third could still be equal if
    // the figures jumped back, so this is checked separately.
    EXPECT_NE(shots.front(), shots.back());
    // Stops the throttled transfer before the test ends; the half second that follows leaves time
    // for the clean-up that comes shortly after a cancel.
    scene->cancelDownload();
    stage->step(0.5f);
}

}  // namespace
