/*
 * Checks the music sequencer AudioControl, which holds a list of tracks with thresholds and
 * cross-fades to the next one when the progress it is fed passes the current threshold.
 * RecordedAudio stands where the player would be and notes each command with its frame, so the
 * tests compare lists of calls and no sound is needed. Tracks are added first, then play() starts
 * the sequence, and update() moves it on. AudioControl is a single shared instance, so the fixture
 * releases it around each test. Some tests call update() directly, others let a node in the scene
 * do so once per frame.
 */
#include "RecordingAudioPlayer.h"
#include "WidgetStage.h"

#include "shell/AudioControl.h"

#include <engine/app/Director.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Feeds the sequencer one scripted progress value per frame, as a play scene does.
class ProgressFeeder : public engine::Node {
public:
    // Leaves the caller no reference to release, so the tests add the node to the scene right
    // away. Values are fed once the caller has also called scheduleUpdate().
    static ProgressFeeder* create(std::vector<float> script) {
        auto* feeder = new ProgressFeeder();
        feeder->init();
        feeder->m_script = std::move(script);
        feeder->autorelease();
        return feeder;
    }
    // Stores the frame number along with each value, so frames[i] belongs to m_script[i] and a
    // recorded command can be traced back to the progress that caused it. After the last value it
    // does nothing, and the test may run extra frames.
    void update(float) override {
        if (m_fed >= m_script.size()) return;
        frames.push_back(engine::Director::getInstance()->getTotalFrames());
        AudioControl::GetInstance()->update(m_script[m_fed++]);
    }
    std::vector<uint64_t> frames;  // the frame of each value fed

private:
    std::vector<float> m_script;
    size_t m_fed = 0;
};

class AudioControlTest : public WidgetStage {
protected:
    // Drops any sequencer left from before and then installs the recorder, so the instance that
    // control() creates later starts empty and talks to this test's recorder.
    void SetUp() override {
        WidgetStage::SetUp();
        AudioControl::ReleaseInstance();
        audio = std::make_unique<RecordedAudio>();
    }
    // Undoes SetUp in reverse: the sequencer goes while the recorder is still there to receive its
    // calls, then the recorder, and the stage last.
    void TearDown() override {
        AudioControl::ReleaseInstance();
        audio.reset();
        WidgetStage::TearDown();
    }
    // Absolute paths pass the search paths unchanged, so the tests see exactly what reaches the player.
    static std::string track(int n) { return "/music/t" + std::to_string(n) + ".ogg"; }
    // Asks for the instance on each use, so that no test keeps a pointer across ReleaseInstance().
    static AudioControl* control() { return AudioControl::GetInstance(); }

    std::unique_ptr<RecordedAudio> audio;
};

TEST_F(AudioControlTest, ThreeTracksCrossFadeOnTheFirstFramePastEachThreshold) {
    control()->addTrack(track(1), 30);
    control()->addTrack(track(2), 60);
    control()->addTrack(track(3), 90);
    control()->play();
    ASSERT_EQ(audio->names(), std::vector<std::string>{"play " + track(1)});
    // Drops the "play" entry, so that the cross-fades are entries 0 and 1 below.
    audio->calls.clear();

    //                        0   1   2     3   4   5   6   7   8    9
    const std::vector<float> ramp{0, 15, 30, 30.5f, 45, 60, 61, 20, 100, 100};
    auto* feeder = ProgressFeeder::create(ramp);
    scene->addChild(feeder);
    feeder->scheduleUpdate();
    // Two frames more than there are values leave time for the feeder to start; the check below
    // confirms that the whole script was fed.
    stage->stepFrames(static_cast<int>(ramp.size()) + 2);
    ASSERT_EQ(feeder->frames.size(), ramp.size());

    // Exactly at a threshold is not past it; falling back and the unused last threshold change nothing.
    ASSERT_EQ(audio->calls.size(), 2u);
    EXPECT_EQ(audio->calls[0].what, "crossfade " + track(2));
    // Value 2 is exactly 30 and does not count, so the move comes with value 3, 30.5. In the same
    // way 60 at value 5 is passed by, and 61 at value 6 brings the third track.
    EXPECT_EQ(audio->calls[0].frame, feeder->frames[3]);
    EXPECT_EQ(audio->calls[1].what, "crossfade " + track(3));
    EXPECT_EQ(audio->calls[1].frame, feeder->frames[6]);
    // The index counts from 0, so 2 is the third track. Its started flag is set, while that of the
    // first track, already left, is cleared again.
    EXPECT_EQ(control()->getCurrentTrack(), 2);
    EXPECT_TRUE(control()->getTracks()[2].started);
    EXPECT_FALSE(control()->getTracks()[0].started);
}

TEST_F(AudioControlTest, UpdateMovesAtMostOneTrackAndOnlyWhilePlaying) {
    struct Case {
        const char* why;
        std::vector<double> thresholds;
        bool play;
        std::vector<float> progress;
        std::vector<int> crossfadedTo;  // track numbers, in order
    };
    // 30.25 is exact both as float and as double, and 30.250001f rounds to the next float above
    // it, about 30.2500019. So the first call is not past the threshold and the second is, by the
    // smallest possible step. Any comparison with NaN is false, which keeps the sequence where it
    // is.
    const std::vector<Case> cases = {
        {"a jump past every threshold takes one track per call", {10, 20, 30, 40}, true, {100, 100}, {2, 3}},
        {"and reaches the last one on the next calls", {10, 20, 30, 40}, true, {100, 100, 100, 100, 100}, {2, 3, 4}},
        {"strictly greater, compared as doubles", {30.25, 60}, true, {30.25f, 30.250001f}, {2}},
        {"nothing before play()", {10, 20}, false, {50, 50}, {}},
        {"one track has nothing to move to", {10}, true, {50, 100}, {}},
        {"NaN progress passes nothing", {10, 20}, true, {std::nanf("")}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // All rows share one sequencer, so the tracks of the previous row must go first. The calls
        // that reset() and play() record are cleared below, before the progress is fed.
        control()->reset();
        for (size_t i = 0; i < c.thresholds.size(); ++i) control()->addTrack(track(static_cast<int>(i) + 1), c.thresholds[i]);
        if (c.play) control()->play();
        audio->calls.clear();
        for (float p : c.progress) control()->update(p);
        std::vector<std::string> expected;
        for (int n : c.crossfadedTo) expected.push_back("crossfade " + track(n));
        EXPECT_EQ(audio->names(), expected);
        // Track numbers start at 1 and the index at 0: after moves to 2, 3 and 4 the index is 3.
        // Without a move it stays at 0.
        EXPECT_EQ(control()->getCurrentTrack(), c.crossfadedTo.empty() ? 0 : c.crossfadedTo.back() - 1);
    }
}

TEST_F(AudioControlTest, PlayStartsTheFirstTrackOnceUntilReset) {
    // With an empty list play() does not count as started, so the same call works once tracks have
    // been added.
    control()->play();
    EXPECT_TRUE(audio->calls.empty()) << "no tracks, no music";
    EXPECT_FALSE(control()->isPlaying());

    control()->addTrack(track(1), 10);
    control()->addTrack(track(2), 20);
    control()->play();
    control()->play();
    // 50 is past both thresholds, yet it brings one cross-fade, as there are two tracks.
    control()->update(50);
    control()->stop();
    control()->play();  // stop() only fades out: the sequence is still under way
    EXPECT_EQ(audio->names(), (std::vector<std::string>{"play " + track(1), "crossfade " + track(2), "stopWithFade 1"}));
    EXPECT_TRUE(control()->isPlaying());
    EXPECT_EQ(control()->getTracks().size(), 2u);

    audio->calls.clear();
    // Unlike stop(), reset() ends the sequence: it silences the player at once, empties the list
    // and returns to index 0. That is why the next play() begins with a "play" and not a
    // cross-fade.
    control()->reset();
    EXPECT_EQ(audio->names(), (std::vector<std::string>{"stopHard", "cleanup"}));
    EXPECT_FALSE(control()->isPlaying());
    EXPECT_EQ(control()->getCurrentTrack(), 0);
    EXPECT_TRUE(control()->getTracks().empty());

    audio->calls.clear();
    control()->addTrack(track(3), 10);
    control()->play();
    EXPECT_EQ(audio->names(), std::vector<std::string>{"play " + track(3)});
}

TEST_F(AudioControlTest, PlayerCommandsPassStraightThrough) {
    struct Case {
        const char* why;
        // A plain function pointer is enough, since control() is static and the lambdas capture
        // nothing. No tracks are added, so these commands do not depend on a sequence.
        void (*act)();
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"pause", [] { control()->pause(); }, "pause"},
        {"resume", [] { control()->resume(); }, "resume"},
        {"mute", [] { control()->SetVolume(0.0f); }, "volume 0"},
        {"full volume", [] { control()->SetVolume(1.0f); }, "volume 1"},
        {"stop fades out over a second", [] { control()->stop(); }, "stopWithFade 1"},
        {"hard stop", [] { control()->stopHard(); }, "stopHard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        audio->calls.clear();
        c.act();
        EXPECT_EQ(audio->names(), std::vector<std::string>{c.expected});
    }
}

TEST_F(AudioControlTest, TracksAreResolvedThroughTheSearchPaths) {
    const std::filesystem::path built = std::filesystem::path(ZINDLE_BINARY_DIR) / "data" / "res" / "1.mp3";
    control()->addTrack("1.mp3", 10);
    control()->addTrack("/elsewhere/x.ogg", 20);
    control()->addTrack("missing-track.ogg", 30);
    const auto& tracks = control()->getTracks();
    ASSERT_EQ(tracks.size(), 3u);
    // Both sides are brought to canonical form, so a symbolic link or a ".." in a search path does
    // not make equal files look different.
    EXPECT_EQ(std::filesystem::weakly_canonical(tracks[0].path), std::filesystem::weakly_canonical(built));
    EXPECT_EQ(tracks[1].path, "/elsewhere/x.ogg");
    EXPECT_EQ(tracks[2].path, "missing-track.ogg") << "an unknown name keeps its place in the sequence";
    for (const auto& t : tracks) EXPECT_FALSE(t.started);
    EXPECT_EQ(tracks[1].threshold, 20);
}

TEST_F(AudioControlTest, BuiltInLevelMovesOnAtItsRelaxationMarks) {
    // The built-in level's six tracks, driven the way its play scene drives them: progress is
    // min(cumulative relaxation x 10, 100), and relaxation here grows by 0.5 a frame.
    control()->reset();
    audio->calls.clear();
    const double thresholds[] = {10, 25, 40, 55, 70, 85};
    for (int i = 0; i < 6; ++i) control()->addTrack(std::to_string(i + 1) + ".mp3", thresholds[i]);
    control()->play();
    std::vector<float> ramp;
    // Gives 21 values, 0, 5, 10 and so on up to 100. Steps of 0.5 are exact in a float, so the
    // loop reaches 10 without rounding error and the marks are hit exactly.
    for (float relaxation = 0; relaxation <= 10; relaxation += 0.5f) ramp.push_back(std::min(relaxation * 10, 100.0f));
    auto* feeder = ProgressFeeder::create(ramp);
    scene->addChild(feeder);
    feeder->scheduleUpdate();
    stage->stepFrames(static_cast<int>(ramp.size()) + 2);

    std::string seen;
    for (const auto& call : audio->calls) seen += call.what + "; ";
    // One play and five cross-fades. The sixth threshold, 85, is passed as well but has no track
    // after it.
    ASSERT_EQ(audio->calls.size(), 6u) << seen;
    EXPECT_EQ(audio->calls[0].what.rfind("play ", 0), 0u);
    // The first relaxation of the ramp past 1, 2.5, 4, 5.5 and 7.
    const float movesAt[] = {1.5f, 3.0f, 4.5f, 6.0f, 7.5f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        const std::string& what = audio->calls[static_cast<size_t>(i)].what;
        // A recorded call is a verb, a space and the path, so the path is all that follows the
        // first space.
        const std::string path = what.substr(what.find(' ') + 1);
        EXPECT_TRUE(std::filesystem::path(path).is_absolute()) << path;
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
        EXPECT_TRUE(path.ends_with("/res/" + std::to_string(i + 1) + ".mp3")) << path;
        if (i == 0) continue;
        EXPECT_EQ(what.rfind("crossfade ", 0), 0u);
        // Finds which fed value belongs to the frame of this cross-fade; its position in frames is
        // also its position in ramp.
        const auto fed = std::find(feeder->frames.begin(), feeder->frames.end(), audio->calls[static_cast<size_t>(i)].frame);
        ASSERT_NE(fed, feeder->frames.end());
        EXPECT_EQ(ramp[static_cast<size_t>(fed - feeder->frames.begin())], movesAt[i - 1] * 10);
    }
}

TEST_F(AudioControlTest, WithoutAPlayerTheSequenceStillAdvancesSilently) {
    audio.reset();
    // A factory that returns null leaves the program without a player once it is initialised. The
    // recorder is removed first, as it would otherwise still receive the calls.
    Corvane::audioPlayerSetFactory([] { return std::unique_ptr<Corvane::AudioPlayer>(); });
    Corvane::audioPlayerInitialize();
    ASSERT_EQ(Corvane::audioPlayerGet(), nullptr);
    control()->addTrack(track(1), 10);
    control()->addTrack(track(2), 20);
    control()->play();
    control()->update(15);
    control()->SetVolume(0);
    control()->stop();
    EXPECT_TRUE(control()->isPlaying());
    // 15 is past the first threshold of 10, so the index moves to the second track although
    // nothing is heard.
    EXPECT_EQ(control()->getCurrentTrack(), 1);
    control()->reset();
    EXPECT_TRUE(control()->getTracks().empty());
    // Takes the null-returning factory away again, so that it does not outlive this test.
    Corvane::audioPlayerSetFactory({});
}

}  // namespace

TEST_F(AudioControlTest, TheNextTrackIsReadAheadBeforeItIsNeeded) {
    control()->addTrack(track(1), 30);
    // The first track is prepared as soon as it is added, before play() is called.
    EXPECT_EQ(audio->player()->prepared, std::vector<std::string>{track(1)});
    control()->addTrack(track(2), 60);
    control()->addTrack(track(3), 90);
    control()->play();
    // The list of prepared tracks grows over the whole test. Once play() has run, the second track
    // is ready too, but the third is not: the sequencer stays one track ahead.
    EXPECT_EQ(audio->player()->prepared, (std::vector<std::string>{track(1), track(2)}));
    // 31 passes the first threshold of 30, so the second track takes over and the third is
    // prepared, long before its own turn at 60.
    control()->update(31);
    EXPECT_EQ(audio->player()->prepared, (std::vector<std::string>{track(1), track(2), track(3)}));
    control()->update(61);
    // Nothing follows the last track.
    EXPECT_EQ(audio->player()->prepared.size(), 3u);
}
