// 2,000 sprites from one sheet, moving, turning and fading, drawn for a number of frames twice in
// the same run: through the engine (nodes, transforms, culling, batching) and as the same quads
// through one hand-written SDL_RenderGeometry call per frame. Prints both frame times against the
// 16.7 ms budget of 60 frames per second and the ratio engine / raw (goal: at most 0.3, beating
// the renderer we stand on). The engine's compositor draws bands of the frame on up to four
// threads (at this size it would take one by itself: four are asked for); the same frames on one
// thread are printed beside, for the share the threads bring
// (goal: four threads at least 3 times one), and against a plain pixman program compositing the
// same sprites by hand into an image of its own on one thread (goal: one thread at most 0.8 of it).
//
//   bench_render_sprites [frames]      # off screen, on SDL's software renderer
#include <engine/base/FileUtils.h>
#include <engine/base/Ref.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Each sprite takes four vertices and six indices in the raw path, so 2,000 sprites make one call
// of 8,000 vertices and 12,000 indices.
constexpr int kSprites = 2000;
// The frame size is also written out as 32 in the property list's strings and as 16, its half, in
// the raw and pixman paths; all of them must change together.
constexpr int kFrameSide = 32;
constexpr int kFramesPerRow = 8;
// Must be a multiple of kFramesPerRow: the sheet's height comes from an integer division, 32 / 8 =
// 4 rows of 32 pixels.
constexpr int kSheetFrames = 32;
constexpr float kBudgetMs = 1000.0f / 60;

// What moves: the same state drives both paths.
struct Mover {
    // Position is the sprite's centre with y up; vx, vy, spin and fade are per second; rotation is
    // in degrees, clockwise; opacity is on the 0 to 255 scale.
    float x, y, vx, vy, rotation, spin, opacity, fade;
    int frame;
};

// Moves every sprite by a fixed time step, not by the clock, so the work does not depend on how
// fast a path runs. Each path steps its own copy of the starting movers.
void step(std::vector<Mover>& movers, float dt) {
    for (Mover& m : movers) {
        m.x += m.vx * dt;
        m.y += m.vy * dt;
        // The position is not pulled back to the edge. With the same dt each time, the step back
        // is as long as the step out: 1023 + 1.5 = 1024.5 turns the speed round, and the next step
        // lands on 1023 again. A varying dt could leave a sprite outside, flipping at every step.
        if (m.x < 0 || m.x > 1024) m.vx = -m.vx;
        if (m.y < 0 || m.y > 768) m.vy = -m.vy;
        m.rotation += m.spin * dt;
        m.opacity += m.fade * dt;
        // The clamp keeps opacity within what the later casts to an 8-bit value can hold. At 254.5
        // with a step of 1.5 it reaches 256, is set to 255 and fades down from there.
        if (m.opacity < 40 || m.opacity > 255) {
            m.fade = -m.fade;
            m.opacity = std::fmin(255.0f, std::fmax(40.0f, m.opacity));
        }
    }
}

// A 256 × 128 sheet of 32 round, coloured 32 × 32 frames, and its property list.
bool writeSheet(const std::string& dir) {
    // RGBA32 means the bytes lie in memory as red, green, blue, alpha on any byte order, which the
    // writes through p[0] to p[3] rely on.
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, kFramesPerRow * kFrameSide, kSheetFrames / kFramesPerRow * kFrameSide,
                                                        32, SDL_PIXELFORMAT_RGBA32);
    if (!sheet) return false;
    std::string frames;
    for (int f = 0; f < kSheetFrames; ++f) {
        // Frames fill the sheet row by row: frame 13 is in column 5 of row 1, so its corner is at
        // (160, 32).
        const int ox = f % kFramesPerRow * kFrameSide, oy = f / kFramesPerRow * kFrameSide;
        for (int y = 0; y < kFrameSide; ++y)
            for (int x = 0; x < kFrameSide; ++x) {
                // Distance from the frame's centre, which lies between pixels 15 and 16, in units
                // of the 16-pixel radius. Alpha falls from the centre outwards: pixel (0, 15)
                // still gets 15, while the corner pixel, at d = 1.37, is clear.
                const float d = std::hypot(x - 15.5f, y - 15.5f) / 16;
                auto* p = static_cast<uint8_t*>(sheet->pixels) + (oy + y) * sheet->pitch + (ox + x) * 4;
                // The factors keep each channel within a byte up to the last frame: frame 31 gives
                // 235, 69 and 213.
                p[0] = static_cast<uint8_t>(80 + 5 * f);
                p[1] = static_cast<uint8_t>(255 - 6 * f);
                p[2] = static_cast<uint8_t>(120 + 3 * f);
                p[3] = d < 1 ? static_cast<uint8_t>(255 * (1 - d * d)) : 0;
            }
        char entry[256];
        // The longest entry is just under 200 characters; a longer one would be cut at the
        // buffer's end without an error and leave a broken property list.
        std::snprintf(entry, sizeof entry,
                      "<key>dot_%02d.png</key><dict><key>frame</key><string>{{%d,%d},{32,32}}</string>"
                      "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
                      "<key>sourceSize</key><string>{32,32}</string></dict>",
                      f, ox, oy);
        frames += entry;
    }
    // The result is kept so that the surface is freed whether or not the save worked; the property
    // list is written only after a good save.
    const bool ok = IMG_SavePNG(sheet, (dir + "/bench.png").c_str()) == 0;
    SDL_FreeSurface(sheet);
    const std::string plist = "<plist><dict><key>frames</key><dict>" + frames +
                              "</dict><key>metadata</key><dict><key>textureFileName</key><string>bench.png</string>"
                              "</dict></dict></plist>";
    return ok && engine::FileUtils::getInstance().writeStringToFile(plist, dir + "/bench.plist");
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and so becomes 10 frames. The count is later rounded up
    // to whole blocks.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    // A writable array, because mkdtemp puts the name it made in place of the X characters.
    char pattern[] = "/tmp/zindle-bench-render-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    auto& files = engine::FileUtils::getInstance();
    // Set before the property list is loaded, since that is asked for by its bare file name.
    files.setDefaultResourceRootPath(dir);
    if (!writeSheet(dir)) return 1;

    auto view = engine::SdlView::create("render benchmark", 1024, 768, engine::SdlView::Mode::Offscreen);
    if (!view) return 1;
    engine::Renderer& renderer = *view->getRenderer();
    renderer.setViewport({1024, 768}, {0, 0, 1024, 768});
    engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("bench.plist");

    // The fixed seed gives the same sprites on every run with the same standard library, so runs
    // can be compared.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Mover> start(kSprites);
    // Sprites start anywhere on the screen, with speeds of up to 100 units a second each way,
    // spins of up to 90 degrees a second and opacity from 40 to 255. The frames are dealt out in
    // turn, so neighbours in drawing order show different parts of the sheet.
    for (int i = 0; i < kSprites; ++i)
        start[i] = {unit(random) * 1024, unit(random) * 768, (unit(random) - 0.5f) * 200, (unit(random) - 0.5f) * 200,
                    unit(random) * 360, (unit(random) - 0.5f) * 180, 40 + unit(random) * 215, (unit(random) - 0.5f) * 200,
                    i % kSheetFrames};

    // ---- through the engine, on four threads (and on one, below) ----
    renderer.setCompositorThreads(4);
    engine::RefPtr<engine::Node> root = engine::Node::create();
    std::vector<engine::Sprite*> sprites;
    for (const Mover& m : start) {
        char name[32];
        std::snprintf(name, sizeof name, "dot_%02d.png", m.frame);
        engine::Sprite* sprite = engine::Sprite::create(name);
        // Placed and turned about the centre, to match the corners at ±16 in the raw path.
        sprite->setAnchorPoint({0.5f, 0.5f});
        root->addChild(sprite);
        sprites.push_back(sprite);
    }
    std::vector<Mover> engineMovers = start;
    engine::RenderStats stats;
    // The timed frame includes moving the sprites and setting their properties on the nodes, as
    // well as the drawing.
    auto engineFrame = [&] {
        step(engineMovers, 1.0f / 60);
        for (int i = 0; i < kSprites; ++i) {
            sprites[i]->setPosition(engineMovers[i].x, engineMovers[i].y);
            sprites[i]->setRotation(engineMovers[i].rotation);
            sprites[i]->setOpacity(static_cast<uint8_t>(engineMovers[i].opacity));
        }
        view->beginFrame();
        root->visit(renderer, engine::AffineTransform::IDENTITY, 0);
        view->endFrame();
        // Overwritten each frame, so the draw calls and culled count printed at the end are those
        // of the last engine frame.
        stats = renderer.getLastFrameStats();
    };

    // ---- the same quads, by hand ----
    SDL_Renderer* sdl = renderer.getSdlRenderer();
    // All 32 frames lie on the one sheet, so the texture behind the first frame serves every quad.
    SDL_Texture* texture = engine::SpriteFrameCache::getInstance().getSpriteFrameByName("dot_00.png")->getTexture()->getDeviceTexture(sdl);
    std::vector<SDL_Vertex> vertices(kSprites * 4);
    std::vector<int> indices;
    // Two triangles for each quad, sharing the diagonal from corner 0 to corner 2; sprite 1 gets
    // 4, 5, 6 and 4, 6, 7. The indices never change, so they are built once, outside the timing.
    for (int i = 0; i < kSprites; ++i)
        for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(i * 4 + k);
    std::vector<Mover> rawMovers = start;
    const float sheetW = kFramesPerRow * kFrameSide, sheetH = kSheetFrames / kFramesPerRow * kFrameSide;
    auto rawFrame = [&] {
        step(rawMovers, 1.0f / 60);
        view->beginFrame();
        renderer.flush();  // the frame's clear now: what follows draws on SDL directly
        for (int i = 0; i < kSprites; ++i) {
            const Mover& m = rawMovers[i];
            const float radians = m.rotation * 3.14159265f / 180;
            const float c = std::cos(radians), s = std::sin(radians);
            // The frame's row is an integer division, then scaled to the 0 to 1 range of the
            // texture. Frame 13 gives u from 0.625 to 0.75 and v from 0.25 to 0.5.
            const float u0 = (m.frame % kFramesPerRow) * kFrameSide / sheetW, v0 = (m.frame / kFramesPerRow) * kFrameSide / sheetH;
            const float u1 = u0 + kFrameSide / sheetW, v1 = v0 + kFrameSide / sheetH;
            // The corners have y up but v grows down the sheet, so the lower corners take v1.
            const float corners[4][4] = {{-16, -16, u0, v1}, {16, -16, u1, v1}, {16, 16, u1, v0}, {-16, 16, u0, v0}};
            const SDL_Color colour{255, 255, 255, static_cast<Uint8>(m.opacity)};
            for (int k = 0; k < 4; ++k) {
                // Clockwise with y up, then flipped to window pixels.
                const float x = m.x + corners[k][0] * c + corners[k][1] * s;
                // At 90 degrees c is 0 and s is 1, so the top left corner (-16, 16) moves to (+16,
                // +16), the top right: a clockwise turn.
                const float y = m.y - corners[k][0] * s + corners[k][1] * c;
                vertices[i * 4 + k] = {{x, 768 - y}, colour, {corners[k][2], corners[k][3]}};
            }
        }
        // The texture is the one the engine draws with, so its state is set here each frame and
        // not taken as left.
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
        SDL_RenderGeometry(sdl, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                           static_cast<int>(indices.size()));
        view->endFrame();
    };

    // ---- the same sprites composited by a plain pixman program, on one thread ----
    SDL_Surface* sheetPixels = IMG_Load((dir + "/bench.png").c_str());
    // This format packs alpha into the top byte of a 32-bit value, the same layout as pixman's
    // a8r8g8b8.
    SDL_Surface* sheetArgb = sheetPixels ? SDL_ConvertSurfaceFormat(sheetPixels, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (sheetPixels) SDL_FreeSurface(sheetPixels);
    if (!sheetArgb) return 1;
    auto* argb = static_cast<uint32_t*>(sheetArgb->pixels);
    const int sheetStride = sheetArgb->pitch / 4;
    for (int i = 0; i < sheetStride * sheetArgb->h; ++i) {
        const uint32_t p = argb[i], a = p >> 24;
        // Pixman's OVER operator expects colours already multiplied by their alpha, and the PNG
        // holds them unmultiplied. The 127 rounds to nearest: 200 at alpha 128 becomes 25727 / 255
        // = 100.
        auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
        argb[i] = a << 24 | mul(p >> 16 & 255) << 16 | mul(p >> 8 & 255) << 8 | mul(p & 255);
    }
    std::vector<pixman_image_t*> frameImages;
    for (int f = 0; f < kSheetFrames; ++f) {
        // Each image is a window onto the sheet's pixels, not a copy, so the surface must outlive
        // it. Frame 13 starts 32 rows and 160 pixels in. With an image for each frame, samples
        // outside its 32 × 32 are clear and do not reach the neighbouring frame.
        pixman_image_t* image = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, kFrameSide, kFrameSide,
            argb + (f / kFramesPerRow * kFrameSide) * sheetStride + f % kFramesPerRow * kFrameSide, sheetStride * 4);
        pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        frameImages.push_back(image);
    }
    std::vector<uint32_t> pixmanPixels(1024 * 768);
    pixman_image_t* pixmanOutput = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 768, pixmanPixels.data(), 1024 * 4);
    std::vector<Mover> pixmanMovers = start;
    auto pixmanFrame = [&] {
        step(pixmanMovers, 1.0f / 60);
        const pixman_color_t black{0, 0, 0, 0xffff};
        const pixman_box32_t all{0, 0, 1024, 768};
        pixman_image_fill_boxes(PIXMAN_OP_SRC, pixmanOutput, &black, 1, &all);
        for (const Mover& m : pixmanMovers) {
            const double radians = m.rotation * 3.14159265 / 180, c = std::cos(radians), s = std::sin(radians);
            // Half the side of the upright box around the turned sprite: 16 at 0 degrees, about
            // 22.6 at 45.
            const double cy = 768 - m.y, half = 16 * (std::fabs(c) + std::fabs(s));
            // Output pixel (X, Y) to the frame's texel: turned back about the sprite's centre.
            pixman_f_transform_t back;
            // Pixman's transforms run from output to source, hence the inverse turn. The last
            // column sends the sprite's centre (m.x, cy) to (16, 16), the middle of the frame.
            back.m[0][0] = c, back.m[0][1] = s, back.m[0][2] = 16 - c * m.x - s * cy;
            back.m[1][0] = -s, back.m[1][1] = c, back.m[1][2] = 16 + s * m.x - c * cy;
            back.m[2][0] = 0, back.m[2][1] = 0, back.m[2][2] = 1;
            pixman_transform_t fixed;
            pixman_transform_from_pixman_f_transform(&fixed, &back);
            pixman_image_t* image = frameImages[static_cast<size_t>(m.frame)];
            pixman_image_set_transform(image, &fixed);
            // Pixman's colour channels have 16 bits; 257 maps 255 exactly to 65535.
            const pixman_color_t opacity{0, 0, 0, static_cast<uint16_t>(static_cast<int>(m.opacity) * 257)};
            pixman_image_t* mask = pixman_image_create_solid_fill(&opacity);
            const int x = static_cast<int>(std::floor(m.x - half)), y = static_cast<int>(std::floor(cy - half));
            // The extra pixel makes up for rounding the corner down: a box from 84.5 to 116.5
            // touches pixels 84 to 116, which is 33.
            const int side = static_cast<int>(std::ceil(2 * half)) + 1;
            // The source position equals the output position because the transform expects output
            // coordinates.
            pixman_image_composite32(PIXMAN_OP_OVER, image, mask, pixmanOutput, x, y, 0, 0, x, y, side, side);
            // A mask is made for every sprite, so without this each frame would leak 2,000 of
            // them.
            pixman_image_unref(mask);
        }
    };

    // Blocks of frames take turns, so all paths see the same machine load.
    constexpr int kBlock = 10;
    double engineTotal = 0, oneThreadTotal = 0, rawTotal = 0, pixmanTotal = 0;
    for (int done = 0; done < frames; done += kBlock) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kBlock; ++f) engineFrame();
        engineTotal += millisecondsSince(t0);
        renderer.setCompositorThreads(1);
        engineFrame();  // the new compositor's first frame makes its images
        t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kBlock; ++f) engineFrame();
        oneThreadTotal += millisecondsSince(t0);
        renderer.setCompositorThreads(4);
        // Also untimed, so the switch back to four threads is not charged to the next block.
        engineFrame();
        t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kBlock; ++f) rawFrame();
        rawTotal += millisecondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < kBlock; ++f) pixmanFrame();
        pixmanTotal += millisecondsSince(t0);
    }
    // Matches the frames the loop really ran: for 25 asked, three blocks of 10 make 30.
    const int measured = (frames + kBlock - 1) / kBlock * kBlock;
    const double engineMs = engineTotal / measured, oneThreadMs = oneThreadTotal / measured, rawMs = rawTotal / measured;
    const double pixmanMs = pixmanTotal / measured;

    std::printf("render_sprites: %d sprites from one sheet, %d frames, %s\n", kSprites, measured,
                view->isOffscreen() ? "off screen (software renderer)" : "window");
    std::printf("  engine: %7.3f ms/frame (%5.1f%% of the 16.7 ms budget), %d draw call(s), %d culled\n", engineMs,
                100 * engineMs / kBudgetMs, stats.drawCalls, stats.culled);
    std::printf("  engine on one thread: %7.3f ms/frame, ratio to raw %.3f\n", oneThreadMs, oneThreadMs / rawMs);
    std::printf("  raw:    %7.3f ms/frame (%5.1f%% of the 16.7 ms budget), 1 draw call\n", rawMs, 100 * rawMs / kBudgetMs);
    std::printf("  ratio engine/raw: %.3f (goal <= 0.3) %s\n", engineMs / rawMs, engineMs / rawMs <= 0.3 ? "met" : "MISSED");
    std::printf("  plain pixman program, one thread: %7.3f ms/frame\n", pixmanMs);
    std::printf("  ratio engine on one thread/pixman: %.3f (goal <= 0.8) %s\n", oneThreadMs / pixmanMs,
                oneThreadMs / pixmanMs <= 0.8 ? "met" : "MISSED");
    // The loop ends with four threads set again, so the count read here is that of the engine's
    // main figure.
    std::printf("  ratio one thread/%d threads: %.2f (goal >= 3) %s\n", renderer.getCompositorThreadCount(),
                oneThreadMs / engineMs, oneThreadMs / engineMs >= 3 ? "met" : "MISSED");

    // The images go before the surface whose pixels they read.
    for (pixman_image_t* image : frameImages) pixman_image_unref(image);
    pixman_image_unref(pixmanOutput);
    SDL_FreeSurface(sheetArgb);
    // The node tree is let go, and the pool emptied of what it still holds, while the view and its
    // renderer exist.
    root = nullptr;
    engine::AutoreleasePool::getInstance().clear();
    view.reset();
    files.removeDirectory(dir);
    return 0;
}
