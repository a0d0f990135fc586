/*
 * Emits, moves and draws particles as one batch of textured quads. A create function fills in the
 * settings, then update() adds particles at the emission rate, moves the living and packs them to
 * the front of m_particles, and draw() turns that array into world-space vertices. A particle's
 * position is measured from the emitter, and its origin records where the emitter stood at birth,
 * so draw() can undo the emitter's movement since. Speeds, sizes, colours and lifetimes are fixed
 * in a particle at birth, while changes to mode, gravity and position type also act on living
 * ones.
 */
#include <engine/scene/ParticleSystem.h>

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/render/TextureCache.h>

#include <engine/base/Screen.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Upper bound for setTotalParticles(); at four vertices a particle, a full system sends 400,000
// vertices in one draw.
constexpr int kMostParticles = 100000;
constexpr size_t kMostTextureBytes = 16u << 20;

// A white dot that fades out towards its rim: the texture of systems that name none.
Texture* softDot() {
    // Built on the first call and held by the static reference, so systems without a texture of
    // their own share one dot.
    static RefPtr<Texture> dot = [] {
        constexpr int size = 32;
        std::vector<uint8_t> pixels(size * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Maps pixel centres to -1..1: column 0 gives -0.96875 and column 16 gives
                // 0.03125, which keeps the dot symmetric.
                const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
                const float d = std::sqrt(dx * dx + dy * dy);
                // Corner pixels lie farther than 1 from the centre, so without the clamp the
                // square root below would get a negative number.
                const float alpha = std::clamp(1.0f - d, 0.0f, 1.0f);
                uint8_t* p = &pixels[(y * size + x) * 4];
                p[0] = p[1] = p[2] = 255;
                // The square root keeps the dot fuller towards its rim: halfway out, alpha is 180
                // instead of 128.
                p[3] = static_cast<uint8_t>(std::lround(255 * std::sqrt(alpha)));
            }
        return RefPtr<Texture>(Texture::createFromRGBA(size, size, pixels.data()));
    }();
    return dot.get();
}

// Gzip or zlib data inflated, bounded; false when it is neither or too large.
bool inflateBounded(const std::string& in, std::string& out) {
    // Zeroed so that zlib uses its own allocator and sees no input yet.
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) return false;  // +32: gzip or zlib header
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = static_cast<uInt>(in.size());
    out.clear();
    char buffer[16384];
    int rc = Z_OK;
    // Each turn drains up to 16384 bytes into out. Truncated input ends in Z_BUF_ERROR once no
    // progress is possible, and since only Z_STREAM_END counts as success, partial data is
    // reported as failure.
    while (rc == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        rc = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after each block, so out exceeds the limit by at most one buffer; overwriting rc
        // both ends the loop and makes the result false.
        if (out.size() > kMostTextureBytes) rc = Z_MEM_ERROR;
        if (rc == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    return rc == Z_STREAM_END;
}

float finite(double value, float fallback) {
    return std::isfinite(value) ? static_cast<float>(value) : fallback;
}

// Steps a shared counter, so systems created one after another get different random sequences;
// unsigned overflow simply wraps.
uint32_t nextSeed() {
    static uint32_t seed = 0x5eed1234u;
    return seed += 0x9E3779B9u;
}

Color4F clamp01(const Color4F& c) {
    return {std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f), std::clamp(c.b, 0.0f, 1.0f),
            std::clamp(c.a, 0.0f, 1.0f)};
}

}  // namespace

ParticleSystem::ParticleSystem() : m_random(nextSeed()) {}

// The other create functions all start here, so each system is autoreleased, has a texture and is
// scheduled for update(). The caller must retain it or add it to a parent to keep it.
ParticleSystem* ParticleSystem::createWithTotalParticles(int maxParticles) {
    auto* system = new ParticleSystem();
    system->autorelease();
    system->init();
    system->setTotalParticles(maxParticles);
    system->m_texture = softDot();
    system->scheduleUpdate();
    return system;
}

// Does not return null for a bad file: the problem is logged and the caller gets a system with
// room for 0 particles, which emits nothing.
ParticleSystem* ParticleSystem::create(const std::string& descriptionFile) {
    auto& files = FileUtils::getInstance();
    const std::string path = files.fullPathForFilename(descriptionFile);
    if (path.empty()) {
        log("particles: description \"%s\" not found", descriptionFile.c_str());
        return createWithTotalParticles(0);
    }
    std::string error;
    auto description = PlistReader::parse(files.getStringFromFile(path), &error);
    if (!description || !description->isDictionary()) {
        log("particles: description \"%s\" is not a property list of settings: %s",
            descriptionFile.c_str(), description ? "no dictionary" : error.c_str());
        return createWithTotalParticles(0);
    }
    // Keeps the trailing slash, so "fx/rain.plist" gives "fx/" and a texture name can be appended
    // directly.
    const size_t slash = path.find_last_of('/');
    return createWithDescription(*description, slash == std::string::npos ? "" : path.substr(0, slash + 1));
}

ParticleSystem* ParticleSystem::createWithDescription(const PlistValue& description,
                                                      const std::string& directory) {
    ParticleSystem* system = createWithTotalParticles(0);
    if (!system->readDescription(description, directory)) system->setTotalParticles(0);
    return system;
}

// Only "maxParticles" is required, and it is checked before any setting changes; other numbers
// fall back to defaults when missing or not finite. A texture that cannot be loaded is logged but
// does not make the result false.
bool ParticleSystem::readDescription(const PlistValue& d, const std::string& directory) {
    auto number = [&](const char* key, float fallback) { return finite(d.numberAt(key, fallback), fallback); };
    auto color = [&](const char* prefix, const Color4F& fallback) {
        const std::string p(prefix);
        return Color4F(number((p + "Red").c_str(), fallback.r), number((p + "Green").c_str(), fallback.g),
                       number((p + "Blue").c_str(), fallback.b), number((p + "Alpha").c_str(), fallback.a));
    };
    // The default of -1 lets a missing key fail the same test as a negative count.
    const double total = d.numberAt("maxParticles", -1);
    if (!std::isfinite(total) || total < 0) {
        log("particles: description without a valid \"maxParticles\"");
        return false;
    }
    // Limited while still a double, because converting a value too large for int is undefined:
    // 1e12 becomes 100000.
    setTotalParticles(static_cast<int>(std::min<double>(total, kMostParticles)));
    m_mode = number("emitterType", 0) == 1 ? Mode::RADIUS : Mode::GRAVITY;
    m_duration = number("duration", DURATION_INFINITY);
    m_life = std::max(0.0f, number("particleLifespan", 1));
    m_lifeVar = number("particleLifespanVariance", 0);
    // Must follow the count and the life. The default rate keeps the system about full: 200
    // particles living 4 seconds give 50 a second. A life of 0 gives a rate of 0 instead of a
    // division by zero.
    const float defaultRate = m_life > 0 ? m_totalParticles / m_life : 0;
    setEmissionRate(number("emissionRate", defaultRate));
    m_angle = number("angle", 90);
    m_angleVar = number("angleVariance", 0);
    m_speed = number("speed", 0);
    m_speedVar = number("speedVariance", 0);
    m_gravity = Vec2(number("gravityx", 0), number("gravityy", 0));
    m_radialAccel = number("radialAcceleration", 0);
    m_radialAccelVar = number("radialAccelVariance", 0);
    m_tangentialAccel = number("tangentialAcceleration", 0);
    m_tangentialAccelVar = number("tangentialAccelVariance", 0);
    m_posVar = Vec2(number("sourcePositionVariancex", 0), number("sourcePositionVariancey", 0));
    m_startSize = number("startParticleSize", 8);
    m_startSizeVar = number("startParticleSizeVariance", 0);
    m_endSize = number("finishParticleSize", START_SIZE_EQUAL_TO_END_SIZE);
    m_endSizeVar = number("finishParticleSizeVariance", 0);
    m_startSpin = number("rotationStart", 0);
    m_startSpinVar = number("rotationStartVariance", 0);
    m_endSpin = number("rotationEnd", 0);
    m_endSpinVar = number("rotationEndVariance", 0);
    m_startColor = color("startColor", {1, 1, 1, 1});
    m_startColorVar = color("startColorVariance", {0, 0, 0, 0});
    m_endColor = color("finishColor", {1, 1, 1, 0});
    m_endColorVar = color("finishColorVariance", {0, 0, 0, 0});
    // Particles travel from "maxRadius" at birth to "minRadius" at death, so the larger name feeds
    // the start value.
    m_startRadius = number("maxRadius", 0);
    m_startRadiusVar = number("maxRadiusVariance", 0);
    m_endRadius = number("minRadius", 0);
    m_endRadiusVar = number("minRadiusVariance", 0);
    m_rotatePerSecond = number("rotatePerSecond", 0);
    m_rotatePerSecondVar = number("rotatePerSecondVariance", 0);
    const int positionType = static_cast<int>(number("positionType", 0));
    // Values other than 1 and 2 fall back to FREE.
    m_positionType = positionType == 1 ? PositionType::RELATIVE
                     : positionType == 2 ? PositionType::GROUPED
                                         : PositionType::FREE;
    // An explicit "blendAdditive" wins; without it, only the pair 770 and 1 selects additive
    // blending, and other pairs draw as normal.
    const bool additive = d.boolAt("blendAdditive", number("blendFuncSource", 0) == 770 &&
                                                        number("blendFuncDestination", 0) == 1);
    m_blend = additive ? BlendMode::Additive : BlendMode::Normal;

    const std::string textureFile = d.stringAt("textureFileName");
    const std::string textureData = d.stringAt("textureImageData");
    // Sources are tried in order: the named file, then the embedded data if the file gave nothing,
    // then the soft dot.
    Texture* texture = nullptr;
    if (!textureFile.empty()) {
        // A relative name is looked for beside the description first, and otherwise passed to the
        // cache as written.
        const std::string beside = FileUtils::isAbsolutePath(textureFile) ? textureFile : directory + textureFile;
        auto& files = FileUtils::getInstance();
        texture = TextureCache::getInstance().addImage(files.isFileExist(beside) ? beside : textureFile);
    }
    if (!texture && !textureData.empty()) {
        std::string bytes;
        std::string png;
        if (!PlistReader::decodeBase64(textureData, bytes)) {
            log("particles: \"textureImageData\" is not base64");
        } else {
            // 0x1f 0x8b opens gzip data. Bytes without that mark go to the image decoder as they
            // are; the size test comes first so that both bytes exist.
            const bool compressed = bytes.size() > 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
                                    static_cast<unsigned char>(bytes[1]) == 0x8b;
            if (compressed && !inflateBounded(bytes, png)) log("particles: \"textureImageData\" cannot be inflated");
            else texture = Texture::createFromEncoded(compressed ? png.data() : bytes.data(),
                                                      compressed ? png.size() : bytes.size(), "textureImageData");
        }
    }
    if (!texture && (!textureFile.empty() || !textureData.empty()))
        log("particles: the description's texture cannot be loaded; drawing soft dots");
    m_texture = texture ? texture : softDot();
    return true;
}

ParticleSystem* ParticleSystem::createSnow() {
    ParticleSystem* snow = createWithTotalParticles(700);
    const Size visible = Screen::getVisibleSize();
    snow->setPosition(visible.width / 2, visible.height + 10);
    snow->m_posVar = Vec2(visible.width / 2, 0);
    snow->m_gravity = Vec2(0, -1);
    snow->m_angle = -90;
    snow->m_angleVar = 5;
    snow->m_speed = 5;
    snow->m_speedVar = 1;
    snow->m_radialAccel = 0;
    snow->m_radialAccelVar = 1;
    snow->m_tangentialAccel = 0;
    snow->m_tangentialAccelVar = 1;
    snow->m_life = 45;
    snow->m_lifeVar = 15;
    snow->m_startSize = 10;
    snow->m_startSizeVar = 5;
    snow->m_endSize = START_SIZE_EQUAL_TO_END_SIZE;
    snow->m_startColor = Color4F(1, 1, 1, 1);
    snow->m_startColorVar = Color4F(0, 0, 0, 0);
    snow->m_endColor = Color4F(1, 1, 1, 0);
    snow->m_endColorVar = Color4F(0, 0, 0, 0);
    snow->m_emissionRate = 10;
    return snow;
}

// The rate, about 429 a second, times the mean life of 3.5 seconds gives the full 1500 sparks.
ParticleSystem* ParticleSystem::createFireworks() {
    ParticleSystem* sparks = createWithTotalParticles(1500);
    const Size visible = Screen::getVisibleSize();
    sparks->setPosition(visible.width / 2, visible.height / 2);
    sparks->m_gravity = Vec2(0, -90);
    sparks->m_angle = 90;
    sparks->m_angleVar = 20;
    sparks->m_speed = 180;
    sparks->m_speedVar = 50;
    sparks->m_life = 3.5f;
    sparks->m_lifeVar = 1;
    sparks->m_startSize = 8;
    sparks->m_startSizeVar = 2;
    sparks->m_endSize = START_SIZE_EQUAL_TO_END_SIZE;
    sparks->m_startColor = Color4F(0.5f, 0.5f, 0.5f, 1);
    // Each channel varies by 0.5 around 0.5 with its own random number, so sparks take colours
    // from the whole range.
    sparks->m_startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.1f);
    sparks->m_endColor = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    sparks->m_endColorVar = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    sparks->m_emissionRate = 1500 / 3.5f;
    sparks->m_blend = BlendMode::Additive;
    return sparks;
}

// Shrinking drops particles from the end of the array at once. These are the newest, since
// emitParticle() appends and update() keeps the order.
void ParticleSystem::setTotalParticles(int count) {
    m_totalParticles = std::clamp(count, 0, kMostParticles);
    if (static_cast<int>(m_particles.size()) > m_totalParticles) m_particles.resize(static_cast<size_t>(m_totalParticles));
}

void ParticleSystem::setTexture(Texture* texture) { m_texture = texture ? texture : softDot(); }

// Removes living particles immediately and restarts the emission clock; m_hasEmitted keeps its
// value.
void ParticleSystem::resetSystem() {
    m_particles.clear();
    m_active = true;
    m_elapsed = 0;
    m_emitCounter = 0;
}

// Ends emission only: living particles play out in update(), which may then remove the node. Call
// resetSystem() to emit again from the start.
void ParticleSystem::stopSystem() {
    m_active = false;
    m_elapsed = m_duration;
    m_emitCounter = 0;
}

// Scales a variance: a setting of 10 with variance 3 yields 7 to 13. Each call draws a new number,
// so values vary independently.
float ParticleSystem::spread() {
    return std::uniform_real_distribution<float>(-1.0f, 1.0f)(m_random);
}

// Gives the emitter's place in the space where particles stay behind: the world for FREE, the
// parent for RELATIVE. GROUPED particles move with the system, so zero serves. emitParticle() and
// draw() must both use this, because draw() works with the difference.
Vec2 ParticleSystem::emitterOrigin() const {
    switch (m_positionType) {
    case PositionType::FREE: return convertToWorldSpace(Vec2::ZERO);
    case PositionType::RELATIVE: return getPosition();
    case PositionType::GROUPED: break;
    }
    return Vec2::ZERO;
}

// Turns the settings into start values and rates per second. The life is drawn first because the
// rates are divided by it. Capacity is not checked here; update() does that before calling.
void ParticleSystem::emitParticle() {
    Particle p{};
    p.timeToLive = std::max(0.0f, m_life + m_lifeVar * spread());
    p.position = Vec2(m_posVar.x * spread(), m_posVar.y * spread());
    p.origin = emitterOrigin();

    // Both colours are clamped before the rate is taken, so a fade ends exactly at a valid colour:
    // alpha 1 to 0 over 4 seconds is -0.25 a second.
    const Color4F start = clamp01({m_startColor.r + m_startColorVar.r * spread(), m_startColor.g + m_startColorVar.g * spread(),
                                   m_startColor.b + m_startColorVar.b * spread(), m_startColor.a + m_startColorVar.a * spread()});
    const Color4F end = clamp01({m_endColor.r + m_endColorVar.r * spread(), m_endColor.g + m_endColorVar.g * spread(),
                                 m_endColor.b + m_endColorVar.b * spread(), m_endColor.a + m_endColorVar.a * spread()});
    // Avoids dividing by zero; a particle with no life is dropped later in the same update().
    const float life = p.timeToLive > 0 ? p.timeToLive : 1;
    p.color = start;
    p.deltaColor = {(end.r - start.r) / life, (end.g - start.g) / life, (end.b - start.b) / life, (end.a - start.a) / life};

    p.size = std::max(0.0f, m_startSize + m_startSizeVar * spread());
    // The special value means the size stays constant, so it must not be used as a real size.
    if (m_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0;
    } else {
        const float endSize = std::max(0.0f, m_endSize + m_endSizeVar * spread());
        p.deltaSize = (endSize - p.size) / life;
    }
    p.rotation = m_startSpin + m_startSpinVar * spread();
    p.deltaRotation = (m_endSpin + m_endSpinVar * spread() - p.rotation) / life;

    const float angle = (m_angle + m_angleVar * spread()) * kDegrees;
    if (m_mode == Mode::GRAVITY) {
        const float speed = m_speed + m_speedVar * spread();
        p.direction = Vec2(std::cos(angle), std::sin(angle)) * speed;
        p.radialAccel = m_radialAccel + m_radialAccelVar * spread();
        p.tangentialAccel = m_tangentialAccel + m_tangentialAccelVar * spread();
    } else {
        // The random position set above has no effect in this mode, as update() computes it anew
        // from angle and radius before the particle is drawn.
        p.radius = m_startRadius + m_startRadiusVar * spread();
        const float endRadius = m_endRadius + m_endRadiusVar * spread();
        p.deltaRadius = (endRadius - p.radius) / life;
        p.angle = angle;
        // Holds radians despite its name, to match p.angle: 90 degrees a second is stored as about
        // 1.571.
        p.degreesPerSecond = (m_rotatePerSecond + m_rotatePerSecondVar * spread()) * kDegrees;
    }
    m_particles.push_back(p);
    m_hasEmitted = true;
}

// Emits first, then moves, so new particles already advance by the whole dt in the step that
// creates them.
void ParticleSystem::update(float dt) {
    if (dt < 0) dt = 0;
    if (m_active && m_emissionRate > 0) {
        const float interval = 1.0f / m_emissionRate;
        // Time does not build up while the system is full; otherwise a burst would follow as soon
        // as places became free.
        if (static_cast<int>(m_particles.size()) < m_totalParticles) m_emitCounter += dt;
        // The remainder carries over to the next step: at 50 a second and dt 0.05, two particles
        // are emitted and 0.01 seconds stay in the counter.
        while (static_cast<int>(m_particles.size()) < m_totalParticles && m_emitCounter > interval) {
            emitParticle();
            m_emitCounter -= interval;
        }
        m_elapsed += dt;
        if (m_duration != DURATION_INFINITY && m_elapsed > m_duration) stopSystem();
    }

    // Survivors are copied down over the dead in place. alive never exceeds i, so no unread
    // particle is overwritten, and the drawing order is kept.
    size_t alive = 0;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        Particle& p = m_particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) continue;
        if (m_mode == Mode::GRAVITY) {
            const float length = p.position.length();
            // A particle exactly at the centre has no outward direction; zero avoids a division by
            // zero and leaves gravity alone to move it.
            const Vec2 radial = length > 0 ? p.position / length : Vec2::ZERO;
            // The outward direction turned a quarter counterclockwise: (1, 0) becomes (0, 1).
            const Vec2 tangential(-radial.y, radial.x);
            p.direction += (radial * p.radialAccel + tangential * p.tangentialAccel + m_gravity) * dt;
            p.position += p.direction * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.deltaRadius * dt;
            // The minus signs put angle 0 on the negative x side: radius 50 gives (-50, 0).
            p.position = Vec2(-std::cos(p.angle) * p.radius, -std::sin(p.angle) * p.radius);
        }
        p.color = {p.color.r + p.deltaColor.r * dt, p.color.g + p.deltaColor.g * dt, p.color.b + p.deltaColor.b * dt,
                   p.color.a + p.deltaColor.a * dt};
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        m_particles[alive++] = p;
    }
    m_particles.resize(alive);

    // m_hasEmitted spares a system that was stopped before it produced anything. This comes last
    // because removal may leave the node alive only until the autorelease.
    if (!m_active && m_particles.empty() && m_autoRemove && m_hasEmitted && getParent()) {
        // Kept alive to the end of the frame: the caller of update() may still hold this node.
        retain();
        autorelease();
        removeFromParent();
    }
}

// Corners are transformed to world space here, so the whole system goes out in one call. The
// vertex and index arrays are members so that their memory is reused between frames.
void ParticleSystem::draw(Renderer& renderer, const AffineTransform& world, uint32_t flags) {
    if (m_particles.empty() || !m_texture) return;
    // Particles emitted elsewhere are moved back by how far the system went since, measured in
    // the system's own axes.
    const AffineTransform inverse = world.invert();
    const Vec2 current = emitterOrigin();
    const Color3B tint = getDisplayedColor();
    const float opacity = getDisplayedOpacity() / 255.0f;
    // The first two corners, at the lower y, take the texture's v of 1, and the upper two take 0.
    const float uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};

    m_vertices.clear();
    m_indices.clear();
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Particle& p : m_particles) {
        Vec2 local = p.position;
        if (m_positionType != PositionType::GROUPED) {
            Vec2 shift = p.origin - current;
            // FREE origins are in world space, RELATIVE ones in the parent's: undo the scale and
            // rotation between that space and the system's.
            const AffineTransform back = m_positionType == PositionType::FREE ? inverse : getParentToNodeTransform();
            // Uses only the matrix's linear part: shift is a difference between two points, so
            // translation must not be added. An emitter that moved from x 100 to 130 gives -30,
            // leaving the particle where it was emitted.
            local += Vec2(back.a * shift.x + back.c * shift.y, back.b * shift.x + back.d * shift.y);
        }
        const float half = p.size / 2;
        const float radians = -p.rotation * kDegrees;  // clockwise positive
        // Already scaled by half the size, so the corners need only sums; without rotation they
        // are at plus and minus half.
        const float cs = std::cos(radians) * half, sn = std::sin(radians) * half;
        const Vec2 corners[4] = {local + Vec2(-cs + sn, -sn - cs), local + Vec2(cs + sn, sn - cs),
                                 local + Vec2(cs - sn, sn + cs), local + Vec2(-cs - sn, -sn + cs)};
        const Color4F c = clamp01(p.color);
        const Color4B color(static_cast<uint8_t>(c.r * tint.r), static_cast<uint8_t>(c.g * tint.g),
                            static_cast<uint8_t>(c.b * tint.b), static_cast<uint8_t>(c.a * opacity * 255));
        const int base = static_cast<int>(m_vertices.size());
        for (int k = 0; k < 4; ++k) {
            const Vec2 w = world.apply(corners[k]);
            // Bounds start at the first vertex; starting from 0 would stretch them to the world
            // origin and weaken culling.
            if (m_vertices.empty()) minX = maxX = w.x, minY = maxY = w.y;
            minX = std::min(minX, w.x), maxX = std::max(maxX, w.x);
            minY = std::min(minY, w.y), maxY = std::max(maxY, w.y);
            m_vertices.push_back({w, color, uv[2 * k], uv[2 * k + 1]});
        }
        // Two triangles share the diagonal from corner 0 to 2; the second particle uses 4, 5, 6
        // and 4, 6, 7.
        m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Tested only now because the bounds come from the finished vertices.
    if (!renderer.isVisible(Rect(minX, minY, maxX - minX, maxY - minY))) {
        renderer.noteCulled();
        return;
    }
    renderer.drawTriangles(m_texture.get(), m_vertices.data(), static_cast<int>(m_vertices.size()), m_indices.data(),
                           static_cast<int>(m_indices.size()), m_blend);
}

}  // namespace engine
