/*
 * Steps particle systems by hand and checks how many particles live, where they are drawn and what
 * description files configure. run() feeds fixed frames of a sixtieth of a second straight to
 * update(), so results do not depend on a clock. still() builds a motionless white emitter under
 * m_parent, whose particle count follows from rate and lifetime alone, while particleFile()
 * supplies a minimal valid description to extend. Tests about drawing then render m_parent and
 * sample the fixture's pixels, and tests about bad input also search its recorded log.
 */
#include "RenderFixture.h"

#include <engine/app/Director.h>
#include <engine/scene/ParticleSystem.h>

#include <zlib.h>

#include <cstdlib>

using engine::ParticleSystem;
using engine::Vec2;

namespace render_test {
namespace {

// Systems hang under m_parent, which is what gets rendered and what self-removal is measured
// against.
class ParticleSystemTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_parent = engine::Node::create();
    }

    static void run(ParticleSystem* system, float seconds) {
        // Zero seconds means no update at all, and other times round up to whole frames: 1.02
        // seconds is 61.2 frames, so 62 updates. A caller whose system may remove itself from its
        // parent here should hold its own reference.
        for (float t = 0; t < seconds; t += 1.0f / 60) system->update(1.0f / 60);
    }

    // A system that keeps its particles where it is: no speed, no spread, long lives.
    ParticleSystem* still(int maxParticles, float rate, float life) {
        ParticleSystem* system = ParticleSystem::createWithTotalParticles(maxParticles);
        system->setEmissionRate(rate);
        system->setLife(life);
        system->setSpeed(0);
        system->setStartSize(12);
        // White from start to end, so a particle stands out from the black background for its
        // whole life.
        system->setStartColor({1, 1, 1, 1});
        system->setEndColor({1, 1, 1, 1});
        system->setPositionType(ParticleSystem::PositionType::GROUPED);
        m_parent->addChild(system);
        return system;
    }

    // The extra text is pasted in unescaped, so it has to be complete key and value pairs. With 40
    // particles living 2 seconds, the implied rate is 20 a second.
    std::string particleFile(const std::string& extra) {
        return "<plist><dict><key>maxParticles</key><integer>40</integer>"
               "<key>particleLifespan</key><real>2</real>" + extra + "</dict></plist>";
    }

    engine::RefPtr<engine::Node> m_parent;
};

TEST_F(ParticleSystemTest, EmitsAtItsRateUpToItsMaximumAndStopsWhenAsked) {
    ParticleSystem* system = still(50, 10, 2);
    run(system, 1.02f);
    EXPECT_NEAR(system->getParticleCount(), 10, 1);
    // Past one lifetime, births and deaths balance at rate times life, 10 × 2 = 20, however long
    // it runs.
    run(system, 5);
    EXPECT_NEAR(system->getParticleCount(), 20, 1) << "10 a second living 2 seconds";

    // Unlimited, this would have 200 particles after 2 seconds, so the maximum of 5 is what
    // decides the count.
    ParticleSystem* capped = still(5, 100, 10);
    run(capped, 2);
    EXPECT_EQ(capped->getParticleCount(), 5);

    system->stopSystem();
    EXPECT_FALSE(system->isActive());
    const int before = system->getParticleCount();
    // After one second about half of the particles, those emitted in the last second before the
    // stop, are still alive; the next 1.1 seconds take the total past the 2-second life.
    run(system, 1);
    EXPECT_LT(system->getParticleCount(), before) << "no new particles, old ones die";
    run(system, 1.1f);
    EXPECT_EQ(system->getParticleCount(), 0);

    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    // 0.55 × 10 = 5.5, so five or six particles depending on rounding, with none left over from
    // before the stop.
    run(system, 0.55f);
    EXPECT_NEAR(system->getParticleCount(), 5, 1);
    system->resetSystem();
    EXPECT_EQ(system->getParticleCount(), 0) << "a reset clears the live particles";
}

TEST_F(ParticleSystemTest, ADurationEndsEmission) {
    ParticleSystem* system = still(100, 20, 0.5f);
    system->setDuration(1);
    run(system, 1.1f);
    EXPECT_FALSE(system->isActive());
    // The last particle is born at about 1 second and lives 0.5, so by 1.1 + 0.6 = 1.7 seconds
    // none can be left.
    run(system, 0.6f);
    EXPECT_EQ(system->getParticleCount(), 0);
}

TEST_F(ParticleSystemTest, AutoRemovalWaitsForTheLastParticleAfterAStop) {
    struct Case {
        const char* why;
        // Zero makes run() skip its loop, so the system is stopped before it has emitted anything.
        float runBeforeStop;
        bool autoRemove;
        bool expectRemoved;
    };
    const Case cases[] = {
        {"emitted, stopped, died out", 1, true, true},
        {"stopped before it ever emitted", 0, true, false},
        {"not set to remove itself", 1, false, false},
    };
    for (const Case& c : cases) {
        m_parent->removeAllChildren();
        // The reference keeps the system alive after it leaves its parent, so getParent() can
        // still be asked below.
        engine::RefPtr<ParticleSystem> system = still(20, 10, 0.5f);
        system->setAutoRemoveOnFinish(c.autoRemove);
        run(system, c.runBeforeStop);
        system->stopSystem();
        // Shorter than the 0.5-second life, so the newest particles are still alive when the
        // parent is checked.
        run(system, 0.2f);
        EXPECT_EQ(system->getParent(), m_parent.get()) << c.why << ": live particles keep it";
        // Together with the 0.2 seconds before, this is well past the last particle's life.
        run(system, 1);
        EXPECT_EQ(system->getParent() == nullptr, c.expectRemoved) << c.why;
    }
    // One stopped before emitting can still be started later, and then goes when done.
    m_parent->removeAllChildren();
    engine::RefPtr<ParticleSystem> water = still(20, 10, 0.5f);
    water->setAutoRemoveOnFinish(true);
    // Stopped without a single update, as in the second case above; the 2 seconds that follow must
    // not remove it, or the restart would have no parent to leave.
    water->stopSystem();
    run(water, 2);
    water->resetSystem();
    run(water, 0.5f);
    EXPECT_GT(water->getParticleCount(), 0);
    water->stopSystem();
    run(water, 1);
    EXPECT_EQ(water->getParent(), nullptr);
}

TEST_F(ParticleSystemTest, PresetsHoldEnoughParticlesAndStartWhereTheyShould) {
    ParticleSystem* water = ParticleSystem::createFireworks();
    m_parent->addChild(water);
    EXPECT_GE(water->getTotalParticles(), 500);
    // These values replace the preset's, leaving its capacity as the possible limit: 1000 × 0.5 =
    // 500 particles must fit, and 480 leaves a margin for whole frames.
    water->setEmissionRate(1000);
    water->setLife(0.5f);
    // Without this, lifetimes would vary around 0.5 and the expected count would no longer be rate
    // times life.
    water->setLifeVar(0);
    water->setSpeed(0);
    water->setGravity({-15, -150});
    run(water, 1);
    EXPECT_GE(water->getParticleCount(), 480) << "1000 a second for half a second";

    ParticleSystem* snow = ParticleSystem::createSnow();
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    EXPECT_GE(snow->getPosition().y, visible.height);
    EXPECT_EQ(snow->getPosition().x, visible.width / 2);
    // Centred at half the width with a variance of half the width, emission spans the screen from
    // edge to edge.
    EXPECT_EQ(snow->getPosVar().x, visible.width / 2);
    EXPECT_TRUE(snow->isActive());
    EXPECT_LT(snow->getAngle(), 0) << "falls";
}

TEST_F(ParticleSystemTest, ParticlesDrawFromTheirOwnRandomSourceNotRand) {
    std::srand(1234);
    const int expected = std::rand();
    // Reseeding replays the same sequence, so a single rand() call inside the system would shift
    // the value compared below.
    std::srand(1234);
    ParticleSystem* a = still(200, 100, 5);
    // still() has no spread, so a position variance is added to make the system really draw random
    // numbers.
    a->setPosVar({50, 50});
    run(a, 1);
    EXPECT_EQ(std::rand(), expected) << "the program's rand() sequence is untouched";

    // Equal seeds give equal particles.
    ParticleSystem* b = still(200, 100, 5);
    ParticleSystem* c = still(200, 100, 5);
    for (ParticleSystem* s : {b, c}) {
        s->setPosVar({50, 50});
        // The seed has to be set before the first update, since particles emitted earlier would
        // have used other numbers.
        s->setRandomSeed(99);
        s->setPosition(128, 96);
        run(s, 0.5f);
    }
    m_parent->removeChild(a);
    m_parent->removeChild(c);
    render(m_parent);
    // A copy, because the next render() overwrites m_pixels.
    std::vector<uint8_t> first = m_pixels;
    m_parent->removeChild(b);
    m_parent->addChild(c);
    render(m_parent);
    EXPECT_EQ(first, m_pixels);
    // Two blank frames would also compare equal, so this makes sure that particles were drawn.
    EXPECT_GT(inkCount({0, 0, 256, 192}, engine::Color4B::BLACK), 100);
}

TEST_F(ParticleSystemTest, ParticlesDrawWhereTheyLiveAndFreeOnesStayBehindAMovingSystem) {
    // The three systems sit in separate columns, x = 60, 128 and 200, so the samples below cannot
    // pick up each other's particles.
    ParticleSystem* grouped = still(10, 30, 10);
    grouped->setPosition(60, 150);
    ParticleSystem* falling = still(10, 30, 10);
    falling->setPosition(128, 150);
    falling->setGravity({0, -100});
    ParticleSystem* free = still(10, 30, 10);
    free->setPositionType(ParticleSystem::PositionType::FREE);
    free->setPosition(200, 150);
    run(grouped, 0.1f);
    run(free, 0.1f);
    falling->update(0.04f);  // emits one
    // Stopped after 0.04 × 30 = 1.2 emissions, which is one particle; further ones would appear at
    // the start height and break the check that it is empty.
    falling->stopSystem();
    // Counts exactly 60 steps, where run() could add another through rounding of its float sum.
    for (int i = 0; i < 60; ++i) falling->update(1.0f / 60);
    free->setPosition(200, 60);  // the emitted particles stay at 150
    free->stopSystem();
    grouped->setPosition(60, 100);  // grouped ones follow
    render(m_parent);
    EXPECT_GT(at(60, 100).r, 200) << "grouped particles moved with the system";
    EXPECT_LT(at(60, 150).r, 50);
    EXPECT_GT(at(200, 150).r, 200) << "free particles stayed where they were emitted";
    EXPECT_LT(at(200, 60).r, 50);
    // About half of g t² below the start after a second.
    EXPECT_GT(at(128, 150 - 50).r, 150) << "gravity pulled the particle down";
    EXPECT_LT(at(128, 150).r, 50);
}

TEST_F(ParticleSystemTest, DescriptionFilesSetTheEmitterAndItsTexture) {
    writePng(path("spark.png"), 8, 8, [](int, int) { return engine::Color4B{0, 255, 0, 255}; });
    engine::FileUtils::getInstance().createDirectory(path("pack"));
    // The description lies in pack/ and names ../spark.png, so the texture is found only if the
    // path is resolved from the description's own directory.
    writeText("pack/rain.plist",
              particleFile("<key>emitterType</key><integer>0</integer>"
                           "<key>angle</key><real>270</real><key>angleVariance</key><real>5</real>"
                           "<key>speed</key><real>120</real><key>gravityx</key><real>-25</real>"
                           "<key>gravityy</key><real>-150</real><key>emissionRate</key><real>30</real>"
                           "<key>duration</key><real>-1</real><key>startParticleSize</key><real>7</real>"
                           "<key>finishParticleSize</key><real>2</real><key>startColorRed</key><real>0.4</real>"
                           "<key>startColorGreen</key><real>0.4</real><key>startColorBlue</key><real>1</real>"
                           "<key>startColorAlpha</key><real>0.7</real><key>sourcePositionVariancex</key><real>10</real>"
                           "<key>positionType</key><integer>2</integer><key>blendAdditive</key><true/>"
                           "<key>textureFileName</key><string>../spark.png</string>"));
    ParticleSystem* rain = ParticleSystem::create(path("pack/rain.plist"));
    EXPECT_EQ(rain->getTotalParticles(), 40);
    EXPECT_EQ(rain->getEmitterMode(), ParticleSystem::Mode::GRAVITY);
    EXPECT_EQ(rain->getAngle(), 270);
    EXPECT_EQ(rain->getSpeed(), 120);
    EXPECT_EQ(rain->getGravity(), Vec2(-25, -150));
    EXPECT_EQ(rain->getEmissionRate(), 30);
    EXPECT_EQ(rain->getStartSize(), 7);
    EXPECT_EQ(rain->getEndSize(), 2);
    EXPECT_FLOAT_EQ(rain->getStartColor().a, 0.7f);
    // The file gives a variance for x alone, so y has to stay 0.
    EXPECT_EQ(rain->getPosVar(), Vec2(10, 0));
    EXPECT_EQ(rain->getPositionType(), ParticleSystem::PositionType::GROUPED);
    EXPECT_EQ(rain->getBlendMode(), engine::BlendMode::Additive);
    ASSERT_NE(rain->getTexture(), nullptr);
    EXPECT_EQ(rain->getTexture()->getPixelsWide(), 8) << "the texture beside the description";

    // Without a rate, the rate keeps the maximum alive: 40 over 2 seconds.
    writeText("plain.plist", particleFile("<key>emitterType</key><integer>1</integer>"));
    ParticleSystem* plain = ParticleSystem::create("plain.plist");
    EXPECT_EQ(plain->getEmissionRate(), 20);
    EXPECT_EQ(plain->getEmitterMode(), ParticleSystem::Mode::RADIUS);
    // front() is evaluated only when the check fails, and the log is not empty then.
    EXPECT_TRUE(m_log.empty()) << m_log.front();
}

TEST_F(ParticleSystemTest, EmbeddedTexturesMayBeCompressed) {
    writePng(path("dot.png"), 6, 6, [](int, int) { return engine::Color4B{255, 0, 0, 255}; });
    const std::string png = engine::FileUtils::getInstance().getStringFromFile(path("dot.png"));
    // PNG data is already compressed and may grow, so there is spare room for the gzip header,
    // trailer and block overhead.
    std::string gz(png.size() + 64, '\0');
    z_stream z{};
    // A window size of 31 is 15 + 16, which asks zlib for a gzip wrapper instead of its own.
    ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.data()));
    z.avail_in = static_cast<uInt>(png.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    // One call with Z_FINISH must take all the input; anything but Z_STREAM_END would mean that
    // the output buffer was too small.
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused zero bytes, which would otherwise be encoded along with the data.
    gz.resize(z.total_out);
    deflateEnd(&z);
    // Packs three bytes into 24 bits and writes them as four 6-bit digits, with = for missing
    // bytes: "Hi" gives 18, 6 and 36, so "SGk=".
    auto base64 = [](const std::string& bytes) {
        static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            // The cast matters for bytes from 0x80 up, such as the first byte of a PNG: a signed
            // char would extend its sign into the higher bits.
            uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
            out += digits[(n >> 18) & 63];
            out += digits[(n >> 12) & 63];
            out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
            out += i + 2 < bytes.size() ? digits[n & 63] : '=';
        }
        return out;
    };
    // The description has no flag for compression, so the loader must tell the two forms apart
    // from the bytes themselves.
    for (const std::string& data : {png, gz}) {
        writeText("embedded.plist", particleFile("<key>textureImageData</key><string>" + base64(data) + "</string>"));
        ParticleSystem* system = ParticleSystem::create("embedded.plist");
        ASSERT_NE(system->getTexture(), nullptr);
        EXPECT_EQ(system->getTexture()->getPixelsWide(), 6);
    }
}

TEST_F(ParticleSystemTest, MalformedDescriptionsGiveASystemThatNeverEmits) {
    struct Case {
        const char* why;
        std::string text;
        // An empty fragment means that no particular message is expected.
        const char* logFragment;
        // A bad texture or number still leaves a working emitter, while a missing or negative
        // maximum, or no dictionary, leaves one that emits nothing.
        bool emits;
    };
    const Case cases[] = {
        {"not a property list", "<<<", "is not a property list", false},
        {"an array, not settings", "<plist><array/></plist>", "no dictionary", false},
        {"no maximum", "<plist><dict><key>speed</key><real>3</real></dict></plist>", "maxParticles", false},
        {"negative maximum", "<plist><dict><key>maxParticles</key><integer>-5</integer></dict></plist>", "maxParticles", false},
        {"a texture that is not there", particleFile("<key>textureFileName</key><string>gone.png</string>"), "soft dots", true},
        {"embedded garbage", particleFile("<key>textureImageData</key><string>!!!</string>"), "not base64", true},
        {"embedded non-image", particleFile("<key>textureImageData</key><string>aGVsbG8=</string>"), "cannot decode", true},
        {"numbers that are not finite", particleFile("<key>speed</key><string>nan</string>"), "", true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because several share a fragment and an earlier message would
        // satisfy a later check.
        m_log.clear();
        writeText("bad.plist", c.text);
        ParticleSystem* system = ParticleSystem::create("bad.plist");
        ASSERT_NE(system, nullptr) << c.why;
        m_parent->addChild(system);
        run(system, 0.5f);
        EXPECT_EQ(system->getParticleCount() > 0, c.emits) << c.why;
        EXPECT_TRUE(!*c.logFragment || logged(c.logFragment)) << c.why;
        // Holds for the failed descriptions too, so there is a texture to draw with in every case.
        EXPECT_NE(system->getTexture(), nullptr) << c.why;
        system->setPosition(128, 96);
        render(m_parent);  // drawing whatever was read never fails
        m_parent->removeAllChildren();
    }
    m_log.clear();
    ParticleSystem* missing = ParticleSystem::create("absent.plist");
    EXPECT_TRUE(logged("\"absent.plist\" not found"));
    // A missing file also yields a usable object, so callers can update it without a null check.
    run(missing, 1);
    EXPECT_EQ(missing->getParticleCount(), 0);
}

}  // namespace
}  // namespace render_test
