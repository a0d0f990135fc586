/*
 * Tests audio at two levels. The SDL player is driven directly with short generated WAV files,
 * once on SDL's dummy device and once with a driver that does not exist, to show that its state is
 * the same either way while mixing needs a device. The bridge functions are then tested with a
 * strict mock that a factory hands over, which shows what they forward, in what order, and what
 * they do without a player. Player and bridge tests share no fixture, but the bridge's factory and
 * the log sink are global and are reset after each test.
 */
#include "platform/audio/AudioPlayerBridge.h"
#include "platform/audio/SdlAudioPlayer.h"
#include "support/TempDir.h"

#include <engine/base/Log.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A short mono tone as a 16-bit PCM WAV file, which SDL_mixer decodes without any codec.
void writeTone(const fs::path& path, double frequency) {
    // Half a second at 22050 Hz is 11025 samples, or 22050 data bytes, so the RIFF size written
    // below is 36 + 22050 = 22086.
    const uint32_t rate = 22050;
    const uint32_t samples = rate / 2;
    std::vector<int16_t> pcm(samples);
    for (uint32_t i = 0; i < samples; ++i) {
        // An amplitude of 8000 leaves room for two tones to be mixed: together they peak at 16000,
        // well under the 16-bit limit of 32767.
        pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * frequency * i / rate));
    }
    const uint32_t dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Values go out in the host's byte order, which is what WAV expects on a little-endian
    // machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    // The format block is 16 bytes long: encoding, channels, sample rate, bytes per second, bytes
    // per frame and bits per sample, in that order.
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), dataBytes);
}

// Polls until `done` holds or two seconds pass: fades run on the audio device's own clock.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs each case twice: with SDL's dummy device (real mixing, no sound) and with no device at all.
class SdlAudioPlayerTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // SDL reads this variable when audio is opened, so it must be set before the player is
        // initialised.
        setenv("SDL_AUDIODRIVER", GetParam(), 1);
        writeTone(m_dir / "a.wav", 440);
        writeTone(m_dir / "b.wav", 660);
        m_a = (m_dir / "a.wav").string();
        m_b = (m_dir / "b.wav").string();
        m_player.audioPlayerInitialize(nullptr);
    }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    // Compares text, since comparing the two char pointers would not be reliable.
    bool withDevice() const { return std::string(GetParam()) == "dummy"; }

    // Declared before the player, so the player is destroyed first and the files it may be reading
    // outlast it.
    TempDir m_dir{"audio"};
    std::string m_a, m_b;
    Corvane::SdlAudioPlayer m_player;
};

TEST_P(SdlAudioPlayerTest, OpensTheDeviceOnlyWhenOneExists) {
    EXPECT_EQ(m_player.hasDevice(), withDevice());
}

// The expectations do not look at withDevice(): the player must report the same state whether or
// not it can make a sound.
TEST_P(SdlAudioPlayerTest, KeepsTheStateOfEveryCallSequence) {
    using Step = std::function<void(Corvane::SdlAudioPlayer&, const std::string& a, const std::string& b)>;
    struct Case {
        const char* why;
        std::vector<Step> steps;
        // The steps take both paths as arguments because the table is built once and names tracks
        // only by letter.
        char track;  // 'a', 'b' or '-' for none
        bool playing;
        bool paused;
    };
    const Step playA = [](auto& p, auto& a, auto&) { p.audioPlayerPlayTrack(a); };
    const Step fadeToB = [](auto& p, auto&, auto& b) { p.audioPlayerCrossfadeTrack(b); };
    const Step pause = [](auto& p, auto&, auto&) { p.audioPlayerPause(); };
    const Step resume = [](auto& p, auto&, auto&) { p.audioPlayerResume(); };
    // The fade lasts a second, yet the case expects the player to report stopped straight after
    // the call. State follows the request and not the sound.
    const Step fadeOut = [](auto& p, auto&, auto&) { p.audioPlayerStopWithFade(1.0f); };
    const Step stopHard = [](auto& p, auto&, auto&) { p.audioPlayerStopHard(); };
    const Step cleanup = [](auto& p, auto&, auto&) { p.audioPlayerCleanup(); };
    // A paused track still counts as playing, so the pause row expects both flags to be true.
    const std::vector<Case> cases = {
        {"a played track is the current one", {playA}, 'a', true, false},
        {"a cross-fade moves on to the new track", {playA, fadeToB}, 'b', true, false},
        {"a cross-fade from silence fades the track in", {fadeToB}, 'b', true, false},
        {"pause holds the track", {playA, pause}, 'a', true, true},
        {"resume continues it", {playA, pause, resume}, 'a', true, false},
        {"a cross-fade while paused plays on", {playA, pause, fadeToB}, 'b', true, false},
        {"a fade-out stops", {playA, fadeOut}, '-', false, false},
        {"a fade-out while paused stops at once", {playA, pause, fadeOut}, '-', false, false},
        {"a hard stop stops", {playA, fadeToB, stopHard}, '-', false, false},
        {"clean-up stops", {playA, cleanup}, '-', false, false},
        {"pause with nothing playing is ignored", {pause}, '-', false, false},
        {"a track after a stop plays again", {playA, stopHard, playA}, 'a', true, false},
    };
    for (const Case& c : cases) {
        // The cases share one player, so each starts from silence; without this a track left by
        // the previous row would change the result.
        m_player.audioPlayerStopHard();
        for (const Step& step : c.steps) {
            step(m_player, m_a, m_b);
        }
        const std::string expected = c.track == 'a' ? m_a : c.track == 'b' ? m_b : "";
        EXPECT_EQ(m_player.currentTrack(), expected) << c.why;
        EXPECT_EQ(m_player.isPlaying(), c.playing) << c.why;
        EXPECT_EQ(m_player.isPaused(), c.paused) << c.why;
    }
}

// Volume is held between 0 and 1, and a negative cross-fade length becomes 0.
TEST_P(SdlAudioPlayerTest, ClampsVolumeAndCrossfadeLength) {
    EXPECT_FLOAT_EQ(m_player.volume(), 1.0f);
    EXPECT_FLOAT_EQ(m_player.crossfadeDuration(), Corvane::SdlAudioPlayer::kDefaultCrossfadeSeconds);
    m_player.audioPlayerSetVolume(1.5f);
    EXPECT_FLOAT_EQ(m_player.volume(), 1.0f);
    m_player.audioPlayerSetVolume(-0.5f);
    EXPECT_FLOAT_EQ(m_player.volume(), 0.0f);
    // Without a device the mixer volume reads -1, which keeps it distinct from a real volume of 0.
    EXPECT_EQ(m_player.mixerVolume(), withDevice() ? 0 : -1) << "muting reaches the mixer";
    m_player.audioPlayerSetVolume(0.5f);
    // SDL_mixer's full volume is 128, so 0.5 becomes 64.
    EXPECT_EQ(m_player.mixerVolume(), withDevice() ? 64 : -1);
    m_player.audioPlayerSetCrossfadeDuration(-3.0f);
    EXPECT_FLOAT_EQ(m_player.crossfadeDuration(), 0.0f);
}

// GoogleTest names allow no dashes, so "no-such-driver" needs a readable name of its own. SDL
// cannot open a driver it does not know, which gives the case without a device.
INSTANTIATE_TEST_SUITE_P(Devices, SdlAudioPlayerTest, ::testing::Values("dummy", "no-such-driver"),
                         [](const auto& param) { return std::string(param.param) == "dummy" ? "Dummy" : "NoDevice"; });

// A separate suite, so that tests counting sounding channels can be instantiated for the dummy
// device alone.
class SdlAudioMixingTest : public SdlAudioPlayerTest {};

// The 0.2 second fade must outlast the gap between the cross-fade call and the first count, or the
// old track could already be gone. It must also end within the two seconds that eventually()
// allows.
TEST_P(SdlAudioMixingTest, CrossfadeSoundsBothTracksUntilTheOldOneHasFaded) {
    m_player.audioPlayerSetCrossfadeDuration(0.2f);
    m_player.audioPlayerPlayTrack(m_a);
    EXPECT_EQ(m_player.soundingChannels(), 1);
    m_player.audioPlayerCrossfadeTrack(m_b);
    EXPECT_EQ(m_player.soundingChannels(), 2) << "the old track fades out while the new one fades in";
    EXPECT_TRUE(eventually([&] { return m_player.soundingChannels() == 1; }));
}

TEST_P(SdlAudioMixingTest, TracksLoopUntilStopped) {
    m_player.audioPlayerPlayTrack(m_a);
    // At 0.8 s a track played once would have ended 0.3 s ago, so a sounding channel proves that
    // it loops.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the file lasts 0.5 s
    EXPECT_EQ(m_player.soundingChannels(), 1);
}

// A paused channel does not count as sounding, although the player still holds the track.
TEST_P(SdlAudioMixingTest, PauseSilencesAndFadeOutEnds) {
    m_player.audioPlayerPlayTrack(m_a);
    m_player.audioPlayerPause();
    EXPECT_EQ(m_player.soundingChannels(), 0);
    m_player.audioPlayerResume();
    EXPECT_EQ(m_player.soundingChannels(), 1);
    m_player.audioPlayerStopWithFade(0.1f);
    EXPECT_TRUE(eventually([&] { return m_player.soundingChannels() == 0; }));
    // A finished fade must leave nothing behind that would mute or stop the next track.
    m_player.audioPlayerPlayTrack(m_b);
    EXPECT_EQ(m_player.soundingChannels(), 1) << "a faded-out player plays again";
}

// isPlaying() reports the track that was asked for, so a file that fails to load still counts; the
// channel count shows that nothing is heard.
TEST_P(SdlAudioMixingTest, UnreadableFileIsSilentButCounted) {
    m_player.audioPlayerPlayTrack((m_dir / "missing.ogg").string());
    EXPECT_TRUE(m_player.isPlaying());
    EXPECT_EQ(m_player.soundingChannels(), 0);
}

INSTANTIATE_TEST_SUITE_P(Dummy, SdlAudioMixingTest, ::testing::Values("dummy"));

// Used inside StrictMock, so a call without a matching expectation fails the test.
class MockAudioPlayer : public Corvane::AudioPlayer {
public:
    MOCK_METHOD(void, audioPlayerInitialize, (void*), (override));
    MOCK_METHOD(void, audioPlayerPlayTrack, (const std::string&), (override));
    MOCK_METHOD(void, audioPlayerSetVolume, (float), (override));
    MOCK_METHOD(void, audioPlayerSetCrossfadeDuration, (float), (override));
    MOCK_METHOD(void, audioPlayerCrossfadeTrack, (const std::string&), (override));
    MOCK_METHOD(void, audioPlayerPause, (), (override));
    MOCK_METHOD(void, audioPlayerResume, (), (override));
    MOCK_METHOD(void, audioPlayerStopHard, (), (override));
    MOCK_METHOD(void, audioPlayerStopWithFade, (float), (override));
    MOCK_METHOD(void, audioPlayerCleanup, (), (override));
};

class AudioPlayerBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::setLogSink([this](const std::string& line) { m_log.push_back(line); });
        // The bridge owns the player and m_mock only observes it. The pointer is set when the
        // factory runs and must not be used after the player is terminated.
        Corvane::audioPlayerSetFactory([this] {
            auto player = std::make_unique<::testing::StrictMock<MockAudioPlayer>>();
            m_mock = player.get();
            return player;
        });
    }
    void TearDown() override {
        // Terminating first destroys the mock, which checks its expectations while the fixture and
        // the log sink still exist. The factory and sink capture this fixture, so they are removed
        // next.
        Corvane::audioPlayerTerminate();
        Corvane::audioPlayerSetFactory(nullptr);
        engine::setLogSink(nullptr);
    }

    std::vector<std::string> m_log;
    MockAudioPlayer* m_mock = nullptr;
};

TEST_F(AudioPlayerBridgeTest, InitialisesThePlayerAndLogsTheSetUp) {
    // This test needs its own factory, because the player is initialised before the test could
    // reach the mock. The expectation has to be in place when the factory returns.
    Corvane::audioPlayerSetFactory([this] {
        auto player = std::make_unique<::testing::StrictMock<MockAudioPlayer>>();
        EXPECT_CALL(*player, audioPlayerInitialize(nullptr));
        m_mock = player.get();
        return player;
    });
    Corvane::audioPlayerInitialize();
    EXPECT_EQ(Corvane::audioPlayerGet(), m_mock);
    EXPECT_EQ(m_log, (std::vector<std::string>{"-- AudioPlayer initialisation --", "-- AudioPlayer After constructor --"}));
}

TEST_F(AudioPlayerBridgeTest, RemovesOnlyALeadingAssetsFolderFromTrackPaths) {
    // The strict mock has no expectation for audioPlayerInitialize here, so this set-up must
    // create the player without calling it.
    ASSERT_TRUE(Corvane::Initialize());
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"assets/music/a.ogg", "music/a.ogg"},
        {"/data/res/assets/a.ogg", "/data/res/assets/a.ogg"},  // only a leading one
        {"assetsmusic/a.ogg", "assetsmusic/a.ogg"},            // not the folder
        {"/data/res/b.ogg", "/data/res/b.ogg"},
    };
    ::testing::InSequence order;
    // Expectations are laid down in the order of the calls below, play then cross-fade for each
    // path, because InSequence accepts no other order.
    for (const auto& [given, passed] : cases) {
        EXPECT_CALL(*m_mock, audioPlayerPlayTrack(std::string(passed)));
        EXPECT_CALL(*m_mock, audioPlayerCrossfadeTrack(std::string(passed)));
    }
    for (const auto& [given, passed] : cases) {
        Corvane::audioPlayerPlayTrack(given);
        Corvane::audioPlayerCrossfadeTrack(given);
    }
    // No expectation is left for this call, so passing it on to the player would fail the test.
    Corvane::audioPlayerPlayTrack(nullptr);  // ignored, not a crash
}

// Each function is expected once with its arguments unchanged. The terminate in TearDown must not
// reach the mock again, since the clean-up expectation is already used up.
TEST_F(AudioPlayerBridgeTest, ForwardsEveryCallInOrder) {
    ASSERT_TRUE(Corvane::Initialize());
    ::testing::InSequence order;
    EXPECT_CALL(*m_mock, audioPlayerSetVolume(0.0f));
    EXPECT_CALL(*m_mock, audioPlayerSetCrossfadeDuration(2.0f));
    EXPECT_CALL(*m_mock, audioPlayerPause());
    EXPECT_CALL(*m_mock, audioPlayerResume());
    EXPECT_CALL(*m_mock, audioPlayerStopWithFade(1.0f));
    EXPECT_CALL(*m_mock, audioPlayerStopHard());
    EXPECT_CALL(*m_mock, audioPlayerCleanup());
    Corvane::audioPlayerSetVolume(0.0f);
    Corvane::audioPlayerSetCrossfadeDuration(2.0f);
    Corvane::audioPlayerPause();
    Corvane::audioPlayerResume();
    Corvane::audioPlayerStopWithFade(1.0f);
    Corvane::audioPlayerStopHard();
    Corvane::audioPlayerCleanup();
}

// An empty pointer from the factory stands for a failed construction. The bridge must then hold no
// player, and the calls below must return without using one.
TEST_F(AudioPlayerBridgeTest, APlayerThatCannotBeMadeLogsTheFailureAndLaterCallsDoNothing) {
    Corvane::audioPlayerSetFactory([] { return std::unique_ptr<Corvane::AudioPlayer>(); });
    Corvane::audioPlayerInitialize();
    EXPECT_EQ(m_log.back(), "-- Inside Fail --");
    EXPECT_EQ(Corvane::audioPlayerGet(), nullptr);
    Corvane::audioPlayerPlayTrack("/data/a.ogg");
    Corvane::audioPlayerStopWithFade(1.0f);
}

TEST_F(AudioPlayerBridgeTest, TerminateDropsThePlayer) {
    ASSERT_TRUE(Corvane::Initialize());
    Corvane::audioPlayerTerminate();
    EXPECT_EQ(Corvane::audioPlayerGet(), nullptr);
    Corvane::audioPlayerPause();  // nothing to reach, nothing happens
}

}  // namespace

// Playing or cross-fading takes a track out of the prepared set, so the count goes 2, 1, 0. This
// test follows the suite's instantiation but still runs, because GoogleTest combines them once
// registration is complete.
TEST_P(SdlAudioMixingTest, PreparedTracksAreDecodedAheadAndTakenByPlayAndCrossfade) {
    m_player.audioPlayerPrepareTrack(m_a);
    m_player.audioPlayerPrepareTrack(m_b);
    m_player.audioPlayerPrepareTrack(m_b);  // asked twice, decoded once
    EXPECT_EQ(m_player.preparedCount(), 2u);
    m_player.audioPlayerPlayTrack(m_a);
    EXPECT_EQ(m_player.preparedCount(), 1u);
    EXPECT_EQ(m_player.soundingChannels(), 1);
    m_player.audioPlayerCrossfadeTrack(m_b);
    EXPECT_EQ(m_player.preparedCount(), 0u);
    EXPECT_EQ(m_player.soundingChannels(), 2);

    // Only the latest few wait; clean-up drops them.
    const std::string c = (m_dir / "c.wav").string();
    writeTone(c, 880);
    m_player.audioPlayerPrepareTrack(m_a);
    m_player.audioPlayerPrepareTrack(m_b);
    m_player.audioPlayerPrepareTrack(c);
    // Three different tracks were prepared, so this holds only while kMaxPrepared is three or
    // less. Raising it further means preparing more tracks here.
    EXPECT_EQ(m_player.preparedCount(), Corvane::SdlAudioPlayer::kMaxPrepared);
    m_player.audioPlayerCleanup();
    EXPECT_EQ(m_player.preparedCount(), 0u);
    // A prepared file that cannot be read plays as silently as an unprepared one.
    const std::string missing = (m_dir / "missing.ogg").string();
    // The player must still accept work after the clean-up above, and a failed decode must not
    // stop the later play call from being counted.
    m_player.audioPlayerPrepareTrack(missing);
    m_player.audioPlayerPlayTrack(missing);
    EXPECT_TRUE(m_player.isPlaying());
    EXPECT_EQ(m_player.soundingChannels(), 0);
}

// Preparing needs a device, so without one the request is dropped instead of being kept for later.
TEST_P(SdlAudioPlayerTest, WithoutADeviceNothingIsPrepared) {
    m_player.audioPlayerPrepareTrack(m_a);
    EXPECT_EQ(m_player.preparedCount(), withDevice() ? 1u : 0u);
}
