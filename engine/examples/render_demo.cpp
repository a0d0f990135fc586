// Draws a small winter scene through the engine: sprites from a sheet (trimmed, turned in the
// sheet, flipped, tinted), a nine-slice panel, labels and rich text, draw-node shapes with a pie
// dial, falling snow and a fountain of sparks. In a window when a display is there, else off screen.
//
//   engine_example_render_demo                       # until the window is closed
//   engine_example_render_demo --screenshot out.png  # one frame, after 8 simulated seconds
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/scene/ParticleSystem.h>
#include <engine/scene/RichText.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/app/SdlView.h>
#include <engine/scene/Sprite.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace engine;

namespace {

using Painter = std::function<Color4B(float x, float y)>;  // x, y in 0..1 from the top left

// Paints a w × h region of the sheet at (x, y), turned clockwise when `rotated`.
void paint(SDL_Surface* sheet, int x, int y, int w, int h, bool rotated, const Painter& painter) {
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Samples at pixel centres, so neither coordinate reaches 0 or 1: 96 pixels across
            // give 0.5 / 96 up to 95.5 / 96.
            const Color4B c = painter((i + 0.5f) / w, (j + 0.5f) / h);
            // Turned clockwise: the image's (i, j) lands at (h-1-j, i) of the stored region.
            const int sx = rotated ? x + (h - 1 - j) : x + i;
            // `w` and `h` are the size before turning, so a turned region takes up h × w of the
            // sheet. For the house (128 × 96 at x 160) the image's top left lands at (255, 0) and
            // its top right at (255, 127).
            const int sy = rotated ? y + i : y + j;
            // Rows are stepped by pitch, which counts bytes and may include padding. The caller
            // has to keep the region inside the sheet.
            auto* p = static_cast<uint8_t*>(sheet->pixels) + sy * sheet->pitch + sx * 4;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
}

Color4B sun(float x, float y) {
    const float d = std::hypot(x - 0.5f, y - 0.5f) * 2;
    if (d > 1) return {0, 0, 0, 0};
    const float glow = 1 - d * d;
    // Alpha is full up to d = 0.92, then falls to 0 at d = 1 to soften the edge: d = 0.96 gives
    // about half.
    return {255, static_cast<uint8_t>(200 + 55 * glow), static_cast<uint8_t>(60 + 120 * glow),
            static_cast<uint8_t>(d > 0.92f ? (1 - d) / 0.08f * 255 : 255)};
}

Color4B tree(float x, float y) {
    if (y > 0.82f) return (std::fabs(x - 0.5f) < 0.08f) ? Color4B{110, 70, 40, 255} : Color4B{0, 0, 0, 0};
    const float half = 0.5f * (y / 0.82f);
    if (std::fabs(x - 0.5f) > half) return {0, 0, 0, 0};
    // Puts a snow band at the start of each fifth of the height: y 0.4 to 0.436 is snowy, then
    // green follows until 0.6.
    const bool snowy = std::fmod(y * 5, 1.0f) < 0.18f;
    return snowy ? Color4B{240, 248, 255, 255} : Color4B{30, static_cast<uint8_t>(110 + 60 * y), 60, 255};
}

Color4B house(float x, float y) {
    if (y < 0.45f) {  // roof
        // The extra 0.02 keeps the tip from shrinking to nothing and takes the eaves to 0.52, past
        // the edge, so the roof's base spans the full width.
        const float half = 0.5f * (y / 0.45f) + 0.02f;
        return std::fabs(x - 0.5f) < half ? Color4B{170, 40, 40, 255} : Color4B{0, 0, 0, 0};
    }
    const bool door = x > 0.42f && x < 0.58f && y > 0.7f;
    const bool window = (x > 0.15f && x < 0.32f && y > 0.55f && y < 0.72f) || (x > 0.68f && x < 0.85f && y > 0.55f && y < 0.72f);
    // The walls stop 0.08 short of each side, so the roof overhangs them. The door and windows lie
    // well inside that limit.
    if (x < 0.08f || x > 0.92f) return {0, 0, 0, 0};
    if (door) return {90, 50, 20, 255};
    if (window) return {255, 230, 120, 255};
    return {230, 210, 170, 255};
}

Color4B panel(float x, float y) {
    // A rounded white box with a darker rim: the nine-slice source.
    const float dx = std::max(0.0f, std::fabs(x - 0.5f) - 0.3f) / 0.2f;
    // Both distances are 0 within 0.3 of the centre and reach 1 at the edge, so rounding happens
    // only where both exceed 0. On the 60-pixel panel the corner radius is 12 pixels.
    const float dy = std::max(0.0f, std::fabs(y - 0.5f) - 0.3f) / 0.2f;
    const float d = std::hypot(dx, dy);
    if (d > 1) return {0, 0, 0, 0};
    return d > 0.75f ? Color4B{60, 90, 140, 255} : Color4B{250, 250, 255, 235};
}

Color4B hill(float x, float y) {
    // Height of the snow above the bottom edge: 0.35 at the sides, 0.6 in the middle. As y runs
    // downwards, the middle is painted from y = 0.4.
    const float top = 0.35f + 0.25f * std::sin(x * 3.14159f);
    if (y < 1 - top) return {0, 0, 0, 0};
    return {static_cast<uint8_t>(225 + 20 * y), static_cast<uint8_t>(235 + 15 * y), 250, 255};
}

// Writes the sheet texture and its property list into `dir`.
bool writeSheet(const std::string& dir) {
    // RGBA32 keeps the bytes in R, G, B, A order on any endianness, which is the order paint
    // writes them in.
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 512, 256, 32, SDL_PIXELFORMAT_RGBA32);
    if (!sheet) return false;
    std::memset(sheet->pixels, 0, static_cast<size_t>(sheet->pitch) * sheet->h);
    // These regions touch but don't overlap, and each must agree with its `frame` entry in the
    // property list below. The turned house fills x 160 to 255, so the panel can start at 256.
    paint(sheet, 0, 0, 96, 96, false, sun);
    paint(sheet, 96, 0, 64, 128, false, tree);
    paint(sheet, 160, 0, 128, 96, true, house);  // stored turned: 96 wide, 128 tall
    paint(sheet, 256, 0, 60, 60, false, panel);
    paint(sheet, 0, 128, 256, 96, false, hill);
    const bool ok = IMG_SavePNG(sheet, (dir + "/demo_sheet.png").c_str()) == 0;
    SDL_FreeSurface(sheet);
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>frames</key><dict>
 <key>sun.png</key><dict><key>frame</key><string>{{0,0},{96,96}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><false/><key>sourceSize</key><string>{96,96}</string></dict>
 <key>tree.png</key><dict><key>frame</key><string>{{96,0},{64,128}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><false/><key>sourceSize</key><string>{64,128}</string></dict>
 <key>house.png</key><dict><key>frame</key><string>{{160,0},{128,96}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><true/><key>sourceSize</key><string>{128,96}</string></dict>
 <key>panel.png</key><dict><key>frame</key><string>{{256,0},{60,60}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><false/><key>sourceSize</key><string>{60,60}</string></dict>
 <key>hill.png</key><dict><key>frame</key><string>{{0,128},{256,96}}</string><key>offset</key><string>{0,0}</string>
   <key>rotated</key><false/><key>sourceSize</key><string>{256,96}</string></dict>
</dict><key>metadata</key><dict><key>textureFileName</key><string>demo_sheet.png</string></dict></dict></plist>)";
    // The list is written only when the PNG was saved.
    return ok && FileUtils::getInstance().writeStringToFile(plist, dir + "/demo_sheet.plist");
}

// Needs the view set and the sheet loaded first: it lays things out from the visible size, and
// names such as sun.png exist only as frames in the sheet, not as files.
Scene* buildScene() {
    Scene* scene = Scene::create();
    const Size size = Director::getInstance()->getVisibleSize();
    scene->addChild(LayerColor::create({70, 110, 170, 255}));

    Sprite* sunSprite = Sprite::create("sun.png");
    sunSprite->setPosition(size.width - 140, size.height - 130);
    sunSprite->setScale(1.4f);
    // Adds one degree per call and ignores the time passed in, so the spin speed follows the call
    // rate.
    sunSprite->schedule([sunSprite](float) { sunSprite->setRotation(sunSprite->getRotation() + 1); }, 0, "spin");
    scene->addChild(sunSprite);

    Sprite* hills = Sprite::create("hill.png");
    hills->setAnchorPoint({0, 0});
    // Stretches the 256-pixel strip to the full visible width, 4 times at a width of 1024; the
    // height becomes 96 × 2.6, about 250.
    hills->setScale(size.width / 256, 2.6f);
    scene->addChild(hills);

    const float treeX[] = {90, 190, 700, 820, 930};
    for (int i = 0; i < 5; ++i) {
        Sprite* t = Sprite::create("tree.png");
        t->setAnchorPoint({0.5f, 0});
        // Alternates y 150 and 175, while the scale below repeats 1, 1.2, 1.4, so one frame yields
        // varied trees.
        t->setPosition(treeX[i], 150 + (i % 2) * 25);
        t->setScale(1 + 0.2f * (i % 3));
        t->setFlippedX(i % 2 == 1);
        if (i == 4) t->setColor({180, 200, 255});  // tinted blue in the distance
        scene->addChild(t);
    }
    Sprite* home = Sprite::create("house.png");
    home->setAnchorPoint({0.5f, 0});
    home->setPosition(420, 170);
    home->setScale(1.5f);
    scene->addChild(home);

    Scale9Sprite* box = Scale9Sprite::createWithSpriteFrameName("panel.png");
    box->setContentSize({420, 150});
    box->setAnchorPoint({0.5f, 0.5f});
    box->setPosition(size.width / 2, size.height - 110);
    box->setOpacity(230);
    scene->addChild(box);

    Label* title = Label::createWithTTF("Zindle render demo", "DejaVuSans.ttf", 36);
    title->setAnchorPoint({0.5f, 1});
    // Children of the box use its own coordinates: 210 is half of its 420 width, and 140 leaves 10
    // above the title.
    title->setPosition(210, 140);
    title->setTextColor({40, 60, 110, 255});
    box->addChild(title);
    Label* body = Label::createWithTTF("Sprites from one sheet, a nine-slice panel, wrapped text, "
                                       "shapes and particles, all drawn through SDL_RenderGeometry.",
                                       "missing-font.ttf", 18, {380, 0}, TextHAlignment::CENTER);
    body->setAnchorPoint({0.5f, 1});
    body->setPosition(210, 92);
    body->setTextColor({50, 50, 70, 255});
    box->addChild(body);

    RichText* rich = RichText::create();
    rich->pushBackElement({1, Color3B::WHITE, 255, "Relax: ", "DejaVuSans.ttf", 26, true});
    rich->pushBackElement({2, {255, 230, 120}, 255, "cumulative 7.5 / 10", "DejaVuSans.ttf", 26, false});
    rich->setAnchorPoint({0, 0.5f});
    rich->setPosition(30, size.height - 250);
    scene->addChild(rich);

    DrawNode* shapes = DrawNode::create();
    shapes->setPosition(40, 330);
    shapes->drawSolidRect({0, 0}, {120, 70}, {0.1f, 0.1f, 0.1f, 0.8f});
    shapes->drawRect({0, 0}, {120, 70}, {1, 1, 1, 1}, 3);
    const Vec2 star[] = {{190, 0}, {205, 30}, {240, 35}, {213, 55}, {222, 90}, {190, 70}, {158, 90}, {167, 55}, {140, 35}, {175, 30}};
    // Tips and notches alternate, starting with the tip at (190, 0), so the outline is concave.
    // The 10 has to match the number of points.
    shapes->drawPolygon(star, 10, {1, 0.85f, 0.2f, 1}, 2, {0.6f, 0.3f, 0, 1});
    shapes->drawSegment({0, 110}, {240, 150}, 6, {0.9f, 0.3f, 0.3f, 1});
    shapes->drawCircle({300, 40}, 36, 48, {1, 1, 1, 1}, 3);
    // A dial of three wedges, clockwise from straight up.
    shapes->drawSolidPie({300, 40}, 30, 0, 122, {0.3f, 0.8f, 0.4f, 1});
    // Each start is the sum of the sweeps before it: 122, then 122 + 119 = 241, and 241 + 119 =
    // 360 closes the dial.
    shapes->drawSolidPie({300, 40}, 30, 122, 119, {0.9f, 0.4f, 0.3f, 1});
    shapes->drawSolidPie({300, 40}, 30, 241, 119, {0.4f, 0.5f, 0.9f, 1}, 2, {1, 1, 1, 1});
    scene->addChild(shapes);

    ParticleSystem* snow = ParticleSystem::createSnow();
    snow->setSpeed(100);
    snow->setEmissionRate(40);
    scene->addChild(snow, 10);

    ParticleSystem* sparks = ParticleSystem::createFireworks();
    sparks->setPosition(size.width - 240, 200);
    sparks->setTotalParticles(600);
    sparks->setEmissionRate(170);
    sparks->setStartColor({1, 0.7f, 0.3f, 1});
    sparks->setEndColor({1, 0.2f, 0.1f, 0});
    scene->addChild(sparks, 5);
    return scene;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    // A trailing --screenshot with no path after it is ignored, as are unknown arguments.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];

    // mkdtemp fills in the X's in place, so this has to be a writable array rather than a pointer
    // to a literal.
    char pattern[] = "/tmp/zindle-render-demo-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string dir = pattern;
    auto& files = FileUtils::getInstance();
    // Set before anything is loaded, because demo_sheet.plist is later asked for by its bare name.
    files.setDefaultResourceRootPath(dir);
    files.setWritablePath(dir);
    if (!writeSheet(dir)) {
        log("render demo: cannot write the sheet into %s", dir.c_str());
        return 1;
    }

    auto view = SdlView::create("TheZindle render demo", 1024, 768);
    if (!view) return 1;
    // Taken before the move below, which leaves `view` empty. The director owns the view from then
    // on, so this pointer is for use before reset.
    SdlView* surface = view.get();
    Director* director = Director::getInstance();
    director->setView(std::move(view));
    SpriteFrameCache::getInstance().addSpriteFramesWithFile("demo_sheet.plist");
    director->runWithScene(buildScene());

    int exitCode = 0;
    if (!screenshot.empty()) {
        // Runs 480 fixed steps of 1/60 second without waiting between them, so the 8 seconds are
        // simulated rather than real.
        for (int frame = 0; frame < 8 * 60; ++frame) director->mainLoop(1.0f / 60);
        exitCode = surface->saveScreenshot(screenshot) ? 0 : 1;
        if (exitCode == 0) log("render demo: wrote %s", screenshot.c_str());
    } else {
        while (director->mainLoop(1.0f / 60)) SDL_Delay(16);
    }
    // Comes after the screenshot, which still needs the view. The temporary directory goes last,
    // once the scene is finished with.
    director->reset();
    files.removeDirectory(dir);
    return exitCode;
}
