// A node that emits, moves and draws many small textured quads: snow, water, sparks.
//
//   auto* snow = engine::ParticleSystem::createSnow();
//   snow->setSpeed(100);
//   snow->setAutoRemoveOnFinish(true);
//   scene->addChild(snow);
//   snow->stopSystem();                     // emission ends, live particles die out, then it goes
//   auto* water = engine::ParticleSystem::create(packFolder + "water.plist");
#pragma once

#include <engine/render/PlistReader.h>
#include <engine/render/Renderer.h>
#include <engine/render/Texture.h>
#include <engine/scene/Node.h>

#include <random>
#include <string>
#include <vector>

namespace engine {

// Description files are XML property lists of emitter settings (angles in degrees, counter-
// clockwise from +x; colours 0..1; times in seconds):
//   "emitterType" 0 gravity / 1 radius, "maxParticles", "duration" (-1 for ever), "emissionRate"
//   (default maxParticles / particleLifespan), "particleLifespan"(+"Variance"), "angle"(+"Variance"),
//   "speed"(+"Variance"), "gravityx", "gravityy", "radialAcceleration", "radialAccelVariance",
//   "tangentialAcceleration", "tangentialAccelVariance", "sourcePositionVariancex"/"y",
//   "startParticleSize"(+"Variance"), "finishParticleSize"(+"Variance"; -1 keeps the start
//   size), "rotationStart"(+"Variance"), "rotationEnd"(+"Variance"),
//   "startColorRed"/"Green"/"Blue"/"Alpha", "startColorVarianceRed"/…, "finishColorRed"/…,
//   "finishColorVarianceRed"/…, radius mode "maxRadius"(+"Variance"), "minRadius"(+"Variance"),
//   "rotatePerSecond"(+"Variance"), "positionType" 0 free / 1 relative / 2 grouped,
//   "blendAdditive" (or the pair "blendFuncSource" 770 / "blendFuncDestination" 1), and the
//   texture as "textureFileName" (relative to the description file) or "textureImageData"
//   (base64 of a PNG, gzip-compressed or not). Without a texture the engine's soft dot is used.
// Particles draw from the system's own random source, never from rand(). A system set to remove
// itself leaves its parent once its last particle has died after a stop; one stopped before it
// ever emitted stays, so it can still be started.
class ParticleSystem : public Node {
public:
    enum class Mode { GRAVITY, RADIUS };
    // FREE: particles stay where they were emitted when the system moves; RELATIVE: they follow
    // the system's parent; GROUPED: they move with the system.
    enum class PositionType { FREE, RELATIVE, GROUPED };
    static constexpr float DURATION_INFINITY = -1;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;

    // From a description file (search paths or absolute). A missing or malformed file logs why and
    // gives a system that never emits.
    static ParticleSystem* create(const std::string& descriptionFile);
    static ParticleSystem* createWithDescription(const PlistValue& description, const std::string& directory);
    // A system with default settings and room for `maxParticles`.
    static ParticleSystem* createWithTotalParticles(int maxParticles);
    // Snow across the top edge of the visible area, falling for ever.
    static ParticleSystem* createSnow();
    // Sparks shooting up from the middle of the visible area; room for 1500 particles.
    static ParticleSystem* createFireworks();

    // ---- control ----
    // Clears every particle and starts emitting again.
    void resetSystem();
    // Ends emission; live particles finish their lives.
    void stopSystem();
    bool isActive() const { return m_active; }
    void setAutoRemoveOnFinish(bool remove) { m_autoRemove = remove; }
    bool isAutoRemoveOnFinish() const { return m_autoRemove; }
    int getParticleCount() const { return static_cast<int>(m_particles.size()); }
    void setRandomSeed(uint32_t seed) { m_random.seed(seed); }

    // ---- settings ----
    void setEmitterMode(Mode mode) { m_mode = mode; }
    Mode getEmitterMode() const { return m_mode; }
    void setTotalParticles(int count);
    int getTotalParticles() const { return m_totalParticles; }
    void setDuration(float seconds) { m_duration = seconds; }
    float getDuration() const { return m_duration; }
    void setEmissionRate(float perSecond) { m_emissionRate = perSecond > 0 ? perSecond : 0; }
    float getEmissionRate() const { return m_emissionRate; }
    void setLife(float seconds) { m_life = seconds; }
    float getLife() const { return m_life; }
    void setLifeVar(float seconds) { m_lifeVar = seconds; }
    void setAngle(float degrees) { m_angle = degrees; }
    float getAngle() const { return m_angle; }
    void setAngleVar(float degrees) { m_angleVar = degrees; }
    void setSpeed(float speed) { m_speed = speed; }
    float getSpeed() const { return m_speed; }
    void setSpeedVar(float speed) { m_speedVar = speed; }
    void setGravity(const Vec2& gravity) { m_gravity = gravity; }
    const Vec2& getGravity() const { return m_gravity; }
    void setRadialAccel(float accel) { m_radialAccel = accel; }
    void setRadialAccelVar(float accel) { m_radialAccelVar = accel; }
    void setTangentialAccel(float accel) { m_tangentialAccel = accel; }
    void setTangentialAccelVar(float accel) { m_tangentialAccelVar = accel; }
    void setStartRadius(float radius) { m_startRadius = radius; }
    void setStartRadiusVar(float radius) { m_startRadiusVar = radius; }
    void setEndRadius(float radius) { m_endRadius = radius; }
    void setEndRadiusVar(float radius) { m_endRadiusVar = radius; }
    void setRotatePerSecond(float degrees) { m_rotatePerSecond = degrees; }
    void setRotatePerSecondVar(float degrees) { m_rotatePerSecondVar = degrees; }
    void setStartSize(float size) { m_startSize = size; }
    float getStartSize() const { return m_startSize; }
    void setStartSizeVar(float size) { m_startSizeVar = size; }
    void setEndSize(float size) { m_endSize = size; }
    float getEndSize() const { return m_endSize; }
    void setEndSizeVar(float size) { m_endSizeVar = size; }
    void setStartSpin(float degrees) { m_startSpin = degrees; }
    void setStartSpinVar(float degrees) { m_startSpinVar = degrees; }
    void setEndSpin(float degrees) { m_endSpin = degrees; }
    void setEndSpinVar(float degrees) { m_endSpinVar = degrees; }
    void setStartColor(const Color4F& color) { m_startColor = color; }
    const Color4F& getStartColor() const { return m_startColor; }
    void setStartColorVar(const Color4F& color) { m_startColorVar = color; }
    void setEndColor(const Color4F& color) { m_endColor = color; }
    const Color4F& getEndColor() const { return m_endColor; }
    void setEndColorVar(const Color4F& color) { m_endColorVar = color; }
    // Emission spreads over ± this around the system's position.
    void setPosVar(const Vec2& variance) { m_posVar = variance; }
    const Vec2& getPosVar() const { return m_posVar; }
    void setPositionType(PositionType type) { m_positionType = type; }
    PositionType getPositionType() const { return m_positionType; }
    void setBlendMode(BlendMode blend) { m_blend = blend; }
    BlendMode getBlendMode() const { return m_blend; }
    void setTexture(Texture* texture);
    Texture* getTexture() const { return m_texture.get(); }

    void update(float dt) override;
    void draw(Renderer& renderer, const AffineTransform& worldTransform, uint32_t flags) override;

protected:
    ParticleSystem();
    bool readDescription(const PlistValue& description, const std::string& directory);

private:
    struct Particle {
        Vec2 position;  // from the emission point, in the system's space
        Vec2 origin;    // where the system was at emission (FREE: world; RELATIVE: parent space)
        Vec2 direction;
        float radialAccel, tangentialAccel;
        float angle, degreesPerSecond, radius, deltaRadius;  // radius mode
        Color4F color, deltaColor;
        float size, deltaSize;
        float rotation, deltaRotation;
        float timeToLive;
    };

    float spread();  // uniform in [-1, 1]
    void emitParticle();
    Vec2 emitterOrigin() const;

    std::vector<Particle> m_particles;
    std::vector<RenderVertex> m_vertices;
    std::vector<int> m_indices;
    std::mt19937 m_random;

    bool m_active = true;
    bool m_hasEmitted = false;
    bool m_autoRemove = false;
    float m_elapsed = 0;
    float m_emitCounter = 0;

    Mode m_mode = Mode::GRAVITY;
    int m_totalParticles = 0;
    float m_duration = DURATION_INFINITY;
    float m_emissionRate = 0;
    float m_life = 1, m_lifeVar = 0;
    float m_angle = 90, m_angleVar = 0;
    float m_speed = 0, m_speedVar = 0;
    Vec2 m_gravity;
    float m_radialAccel = 0, m_radialAccelVar = 0;
    float m_tangentialAccel = 0, m_tangentialAccelVar = 0;
    float m_startRadius = 0, m_startRadiusVar = 0;
    float m_endRadius = 0, m_endRadiusVar = 0;
    float m_rotatePerSecond = 0, m_rotatePerSecondVar = 0;
    float m_startSize = 8, m_startSizeVar = 0;
    float m_endSize = START_SIZE_EQUAL_TO_END_SIZE, m_endSizeVar = 0;
    float m_startSpin = 0, m_startSpinVar = 0;
    float m_endSpin = 0, m_endSpinVar = 0;
    Color4F m_startColor{1, 1, 1, 1}, m_startColorVar{0, 0, 0, 0};
    Color4F m_endColor{1, 1, 1, 0}, m_endColorVar{0, 0, 0, 0};
    Vec2 m_posVar;
    PositionType m_positionType = PositionType::FREE;
    BlendMode m_blend = BlendMode::Normal;
    RefPtr<Texture> m_texture;
};

}  // namespace engine
