/*
 * Drives the suspend and resume relay by hand and checks who is told, and in what order. Three
 * listeners write to one shared log, so a single comparison covers both the set of calls and their
 * sequence. Joining gives back a subscription: dropping it takes the listener out again, and
 * releasing the manager forgets the listeners it had. Because the manager is one shared instance,
 * it has to be released between tests. The last fixture puts a real scene on the stage, with
 * recorded audio, and ties the subscription to that scene's lifetime.
 */
#include "RecordingAudioPlayer.h"
#include "WidgetStage.h"

#include "shell/AudioControl.h"
#include "shell/SuspendResumeManager.h"

#include <engine/app/Director.h>
#include <engine/scene/Scene.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes "<name>.suspend" / "<name>.resume" to a shared log; `onSuspend` runs first when set.
class LoggingListener : public ISuspendResumeListener {
public:
    LoggingListener(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}
    void OnSuspend() override {
        m_log->push_back(m_name + ".suspend");
        // The log line is written before the hook runs, so a listener that leaves from inside its
        // own hook still shows as told.
        if (onSuspend) onSuspend();
    }
    void OnResume() override { m_log->push_back(m_name + ".resume"); }
    std::function<void()> onSuspend;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class SuspendResumeManagerTest : public ::testing::Test {
protected:
    // Released before a test as well as after it: a manager left by an earlier test in the same
    // process would bring its own listeners along.
    void SetUp() override { SuspendResumeManager::ReleaseInstance(); }
    void TearDown() override { SuspendResumeManager::ReleaseInstance(); }
    static SuspendResumeManager* manager() { return SuspendResumeManager::GetInstance(); }

    // The listeners keep a pointer to this vector. It is declared ahead of them, so it is
    // destroyed after them.
    std::vector<std::string> log;
    LoggingListener a{"a", &log}, b{"b", &log}, c{"c", &log};
};

TEST_F(SuspendResumeManagerTest, ListenersAreToldInTheOrderTheyJoined) {
    using Subs = std::vector<Subscription>;
    struct Case {
        const char* why;
        // The subscriptions go out through the last argument. Held inside the lambda they would
        // end with it, and the listeners would be gone before the pass.
        std::function<void(SuspendResumeManager*, LoggingListener&, LoggingListener&, LoggingListener&, Subs&)> arrange;
        std::vector<std::string> toldOnSuspend;
    };
    const std::vector<Case> cases = {
        {"join order, not name order", [](auto* m, auto& a, auto& b, auto& c, Subs& s) { s.push_back(m->subscribe(&c)); s.push_back(m->subscribe(&a)); s.push_back(m->subscribe(&b)); }, {"c.suspend", "a.suspend", "b.suspend"}},
        {"a second subscription keeps the first place", [](auto* m, auto& a, auto& b, auto&, Subs& s) { s.push_back(m->subscribe(&a)); s.push_back(m->subscribe(&b)); s.push_back(m->subscribe(&a)); }, {"a.suspend", "b.suspend"}},
        {"one leaving leaves the rest in order", [](auto* m, auto& a, auto& b, auto& c, Subs& s) { s.push_back(m->subscribe(&a)); s.push_back(m->subscribe(&b)); s.push_back(m->subscribe(&c)); s[1].reset(); }, {"a.suspend", "c.suspend"}},
        {"a subscription dropped at once is no listener", [](auto* m, auto& a, auto&, auto& c, Subs& s) { s.push_back(m->subscribe(&a)); (void)m->subscribe(&c); }, {"a.suspend"}},
        {"a null listener is ignored", [](auto* m, auto& a, auto&, auto&, Subs& s) { s.push_back(m->subscribe(nullptr)); s.push_back(m->subscribe(&a)); }, {"a.suspend"}},
        {"re-joining goes to the end", [](auto* m, auto& a, auto& b, auto&, Subs& s) { s.push_back(m->subscribe(&a)); s.push_back(m->subscribe(&b)); s[0].reset(); s.push_back(m->subscribe(&a)); }, {"b.suspend", "a.suspend"}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.why);
        // The previous case's subscriptions ended with its loop body, and a new manager makes sure
        // no join order carries over.
        SuspendResumeManager::ReleaseInstance();
        Subs subscriptions;
        cs.arrange(manager(), a, b, c, subscriptions);
        log.clear();
        manager()->onDeviceSuspend();
        EXPECT_EQ(log, cs.toldOnSuspend);
        std::vector<std::string> resumed;
        // The resume list is derived: "c.suspend" is cut at the dot to "c" and becomes "c.resume".
        // Resume is thus held to the same order as suspend, not the reverse.
        for (const auto& told : cs.toldOnSuspend) resumed.push_back(told.substr(0, told.find('.')) + ".resume");
        log.clear();
        manager()->onDeviceResume();
        EXPECT_EQ(log, resumed);
    }
}

TEST_F(SuspendResumeManagerTest, ListenersLeavingOrJoiningDuringAPass) {
    // This one lives on the heap so that it can be destroyed in the middle of a pass.
    auto doomed = std::make_unique<LoggingListener>("doomed", &log);
    Subscription toA = manager()->subscribe(&a);
    Subscription toDoomed = manager()->subscribe(doomed.get());
    Subscription toB = manager()->subscribe(&b);
    Subscription toC;
    // `a` takes the next one down with it, as a scene closing another would; `b` leaves itself and
    // brings in `c`, which is told from the next pass on.
    a.onSuspend = [&] {
        // The subscription goes before the object, as the manager was given a plain pointer. A
        // pass that went on with a list copied at its start would now call into freed memory.
        toDoomed.reset();
        doomed.reset();
    };
    b.onSuspend = [&] {
        // Here a listener leaves while its own call is still running, and the list grows during
        // the same pass.
        toB.reset();
        toC = manager()->subscribe(&c);
    };
    manager()->onDeviceSuspend();
    EXPECT_EQ(log, (std::vector<std::string>{"a.suspend", "b.suspend"}));
    log.clear();
    manager()->onDeviceResume();
    // `doomed` and `b` have left, and `c`, which the suspend pass passed over, is now told after
    // `a`.
    EXPECT_EQ(log, (std::vector<std::string>{"a.resume", "c.resume"}));
}

TEST_F(SuspendResumeManagerTest, ReleaseForgetsEveryListener) {
    Subscription toA = manager()->subscribe(&a);
    Subscription toB = manager()->subscribe(&b);
    SuspendResumeManager::ReleaseInstance();
    // Asking again after a release gives a manager that starts with no listeners, although both
    // subscriptions are still held here.
    EXPECT_TRUE(manager()->getListeners().empty());
    manager()->onDeviceSuspend();
    EXPECT_TRUE(log.empty());
    toA.reset();  // the manager it joined is gone: leaving does nothing
}

// A play scene's share of the relay: it joins in init, leaves when destroyed, and pauses its
// music while the app is away.
class MusicScene : public engine::Scene, public ISuspendResumeListener {
public:
    static MusicScene* create(bool* destroyed) {
        auto* scene = new MusicScene();
        // Set before init, since the destructor writes through this pointer without testing it.
        scene->m_destroyed = destroyed;
        scene->init();
        // The caller gets a scene it does not own: whoever runs it must retain it, and the last
        // release destroys it.
        scene->autorelease();
        return scene;
    }
    bool init() override {
        if (!Scene::init()) return false;
        m_away = SuspendResumeManager::GetInstance()->subscribe(this);
        AudioControl::GetInstance()->reset();
        AudioControl::GetInstance()->addTrack("1.mp3", 10);
        AudioControl::GetInstance()->play();
        return true;
    }
    ~MusicScene() override { *m_destroyed = true; }
    void OnSuspend() override { AudioControl::GetInstance()->pause(); }
    void OnResume() override { AudioControl::GetInstance()->resume(); }

private:
    bool* m_destroyed = nullptr;
    // Destroyed after the destructor's body has run, which is when the scene leaves the relay. No
    // explicit unsubscribe is needed.
    Subscription m_away;
};

class SuspendResumeStageTest : public WidgetStage {
protected:
    void TearDown() override {
        // Both singletons would outlive the test. A scene still on the stage drops its
        // subscription after the manager is gone, which ReleaseForgetsEveryListener shows to be
        // harmless.
        AudioControl::ReleaseInstance();
        SuspendResumeManager::ReleaseInstance();
        WidgetStage::TearDown();
    }
};

TEST_F(SuspendResumeStageTest, APlaySceneIsToldOnlyWhileItLives) {
    RecordedAudio audio;
    bool destroyed = false;
    stage->run(MusicScene::create(&destroyed));
    stage->step(0.5f);
    ASSERT_EQ(SuspendResumeManager::GetInstance()->getListeners().size(), 1u);

    // Drops what starting the music recorded, so that only the calls made by the two passes are
    // compared below.
    audio.calls.clear();
    // The application object's background path: the frame loop stops, then the scenes are told.
    stage->enterBackground();
    SuspendResumeManager::GetInstance()->onDeviceSuspend();
    // Read after the loop has stopped; ten further steps must leave the count as it is.
    const uint64_t frozen = engine::Director::getInstance()->getTotalFrames();
    stage->stepFrames(10);
    EXPECT_EQ(engine::Director::getInstance()->getTotalFrames(), frozen) << "no frames while in the background";
    stage->enterForeground();
    SuspendResumeManager::GetInstance()->onDeviceResume();
    stage->stepFrames(1);
    EXPECT_EQ(audio.names(), (std::vector<std::string>{"pause", "resume"}));

    stage->run(engine::Scene::create());
    // Gives the director frames in which to swap the scenes and let go of the old one.
    stage->stepFrames(2);
    ASSERT_TRUE(destroyed);
    EXPECT_TRUE(SuspendResumeManager::GetInstance()->getListeners().empty());
    audio.calls.clear();
    // With the scene gone, neither pass may reach the audio.
    SuspendResumeManager::GetInstance()->onDeviceSuspend();
    SuspendResumeManager::GetInstance()->onDeviceResume();
    EXPECT_TRUE(audio.calls.empty());
}

}  // namespace
