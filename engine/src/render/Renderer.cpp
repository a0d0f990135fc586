/*
 * Turns sprites, triangles, rectangles and clips given in design coordinates (y up) into output
 * pixels (y down) and draws them through SDL or a software compositor. Within a frame, drawing
 * calls append to shared vertex and index lists, which are cut into commands whenever the texture,
 * blend or clip changes. endFrame compares those commands and lists with the last drawn frame's
 * and draws nothing when they match. A flush in the middle of a frame draws what is recorded so
 * far and sends the rest of that frame to SDL at once, which also gives up the comparison.
 * Commands hold offsets into the lists, so the lists must stay untouched until the commands are
 * drawn.
 */
#include <engine/render/Renderer.h>

#include <engine/base/Log.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>
#include <engine/render/TextureCache.h>

#include "render/SoftwareCompositor.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace engine {

namespace {

// Rectangles that do not meet give a zero size rather than a negative one: spans 0 to 100 and 150
// to 200 give x0 = 150, x1 = 100 and a width of 0, which isVisible treats as showing nothing.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX());
    float y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX());
    float y1 = std::min(a.getMaxY(), b.getMaxY());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Premultiplied blends like Normal here; setBatch and recordCopy fold the two together beforehand,
// so they compare equal and can share a batch.
SDL_BlendMode sdlBlend(BlendMode blend) {
    switch (blend) {
    case BlendMode::Additive: return SDL_BLENDMODE_ADD;
    case BlendMode::Opaque: return SDL_BLENDMODE_NONE;
    case BlendMode::Normal:
    case BlendMode::Premultiplied: break;
    }
    return SDL_BLENDMODE_BLEND;
}

}  // namespace

// Asks the GL driver for its name and looks for the known CPU rasterisers. The prefix test also
// accepts SDL's "opengles" drivers. Without a current GL context glGetString has nothing to answer
// for, so the result is false, as it is for each step that fails.
bool Renderer::isSoftwareGl(SDL_Renderer* sdl) {
    SDL_RendererInfo info;
    if (!sdl || SDL_GetRendererInfo(sdl, &info) != 0) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0 || !SDL_GL_GetCurrentContext()) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    if (!name) return false;
    const std::string renderer(reinterpret_cast<const char*>(name));
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos ||
           renderer.find("Software Rasterizer") != std::string::npos;
}

// The software flags must be settled before setCompositor runs, since it reads them to decide
// whether a compositor is made. The first clip is the whole design area and stays at the bottom of
// the stack.
Renderer::Renderer(SDL_Renderer* sdlRenderer) : m_sdl(sdlRenderer) {
    m_clips.push_back({0, 0, m_designSize.width, m_designSize.height});
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(m_sdl, &info) == 0;
    m_software = known && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    // On GL drawn by the CPU, our compositor makes the frame and GL only shows it.
    m_softwareGl = known && !m_software && isSoftwareGl(m_sdl);
    setCompositor(m_compositorKind);
}

// The compositor was built on m_sdl, so it goes first, before the device textures belonging to
// that renderer are released.
Renderer::~Renderer() {
    m_compositor.reset();
    Texture::releaseDeviceTextures(m_sdl);
}

// The choice is remembered even where it has no effect: a compositor exists just when SDL's output
// is drawn by the CPU and Pixman is asked for. An existing compositor is kept.
void Renderer::setCompositor(Compositor compositor) {
    m_compositorKind = compositor;
    if ((m_software || m_softwareGl) && compositor == Compositor::Pixman) {
        if (!m_compositor) m_compositor = std::make_unique<SoftwareCompositor>(m_sdl, m_compositorThreads);
    } else {
        m_compositor.reset();
    }
    // Another way of drawing may give other pixels for the same commands, so the next frame is
    // drawn even if it equals the last.
    m_previousValid = false;
}

// The thread count is handed over when the compositor is constructed, and setCompositor keeps one
// it finds, so the old one has to go first for a new count to take effect.
void Renderer::setCompositorThreads(int threads) {
    m_compositorThreads = std::max(0, threads);
    m_compositor.reset();
    setCompositor(m_compositorKind);
}

// Zero means that no compositor is in use and SDL draws the commands itself.
int Renderer::getCompositorThreadCount() const { return m_compositor ? m_compositor->getBandCount() : 0; }

// Offers the whole command list to the compositor and, if it declines or fails, replays every
// command through SDL from the first. The results go into both sets of statistics because endFrame
// has already copied m_current to m_lastStats by the time it calls this, while flush calls it
// before that copy.
void Renderer::drawRecorded() {
    if (m_compositor && m_compositor->canDraw(*this) && m_compositor->draw(*this)) {
        m_current.composited = m_lastStats.composited = true;
        m_current.hidden = m_lastStats.hidden = m_compositor->getHiddenCommands();
        return;
    }
    m_current.composited = m_lastStats.composited = false;
    m_current.hidden = m_lastStats.hidden = 0;
    for (const Command& command : m_commands) execute(command);
}

// Vertices are stored in pixels, so what was recorded under the old viewport is drawn before the
// scale changes. Within a frame this switches the rest of it to immediate drawing. Any pushed
// clips are dropped, and the pops that belonged to them then do nothing. An empty design size
// gives a scale of 1 instead of a division by zero.
void Renderer::setViewport(const Size& designSize, const Rect& viewport) {
    flush();
    m_designSize = designSize;
    m_viewport = viewport;
    m_scale = {designSize.width > 0 ? viewport.size.width / designSize.width : 1,
               designSize.height > 0 ? viewport.size.height / designSize.height : 1};
    m_clips.assign(1, Rect(0, 0, designSize.width, designSize.height));
    applyClip();
}

// Design y grows upwards and pixel y downwards, hence the subtraction. With a design height of
// 640, a scale of 2 and a viewport starting at y = 60, a point at y = 600 lands on 60 + (640 -
// 600) * 2 = 140.
Vec2 Renderer::designToPixels(const Vec2& p) const {
    return {m_viewport.origin.x + p.x * m_scale.x,
            m_viewport.origin.y + (m_designSize.height - p.y) * m_scale.y};
}

Vec2 Renderer::snapToPixel(const Vec2& p) const {
    if (m_scale.x <= 0 || m_scale.y <= 0) return p;
    const Vec2 pixel = designToPixels(p);
    const float x = std::round(pixel.x), y = std::round(pixel.y);
    return {(x - m_viewport.origin.x) / m_scale.x, m_designSize.height - (y - m_viewport.origin.y) / m_scale.y};
}

// The serial and generation are compared beside the pointer because an equal address does not
// prove an equal picture. Floats are compared exactly; a NaN makes a command differ even from
// itself, which costs a redraw but cannot hide a change.
bool Renderer::Command::operator==(const Command& o) const {
    return kind == o.kind && blend == o.blend && flip == o.flip && color == o.color && texture == o.texture &&
           textureSerial == o.textureSerial && textureGeneration == o.textureGeneration &&
           std::equal(source, source + 4, o.source) && std::equal(target, target + 4, o.target) &&
           angle == o.angle && firstVertex == o.firstVertex && vertexCount == o.vertexCount &&
           firstIndex == o.firstIndex && indexCount == o.indexCount;
}

// Resets the lists, the batch and any clips left pushed. The frame flags are set before the first
// record call, or the clear would be executed at once instead of stored. The clear comes before
// the clip because executing it removes SDL's clip; applyClip then puts the base clip back.
void Renderer::beginFrame(const Color4B& background) {
    m_current = {};
    m_clips.resize(1);
    m_xy.clear();
    m_colors.clear();
    m_uv.clear();
    m_indices.clear();
    m_batchVertex = m_batchIndex = 0;
    m_batchTexture = nullptr;
    m_batchBlend = BlendMode::Normal;
    m_commands.clear();
    m_inFrame = true;
    m_immediate = false;
    Command clear;
    clear.kind = Command::Clear;
    clear.color = background;
    clear.target[0] = m_viewport.origin.x, clear.target[1] = m_viewport.origin.y;
    clear.target[2] = m_viewport.size.width, clear.target[3] = m_viewport.size.height;
    record(clear);
    applyClip();
}

// Returns whether this frame was drawn: false when no frame was open or when it equals the
// previous one, in which case the output is left alone. The last batch is closed first, so that
// its triangles are in the commands and in the statistics copied below.
bool Renderer::endFrame() {
    endBatch();
    // About once a second: sheets and images that no scene has shown for a while give their
    // pixels back.
    if (++m_framesEnded % 60 == 0) {
        SpriteFrameCache::getInstance().releaseUnusedSheets(kIdleSeconds);
        TextureCache::getInstance().releaseUnusedImages(kIdleSeconds);
    }
    m_lastStats = m_current;
    if (!m_inFrame) return false;
    m_inFrame = false;
    if (m_immediate) {
        // Drawn as it came, maybe with the caller's own drawing between: nothing to compare.
        m_previousValid = false;
        ++m_drawnFrames;
        return true;
    }
    if (m_previousValid && sameAsPrevious()) {
        ++m_unchangedFrames;
        return false;
    }
    // Drawing comes before the swaps, since the commands point into m_xy, m_uv, m_colors and
    // m_indices. Swapping rather than copying keeps both sets of buffers allocated, and beginFrame
    // clears the older set.
    drawRecorded();
    m_previousCommands.swap(m_commands);
    m_previousXy.swap(m_xy);
    m_previousUv.swap(m_uv);
    m_previousColors.swap(m_colors);
    m_previousIndices.swap(m_indices);
    // The swap leaves the frame before last in the vertex lists: nothing of it is a batch still to
    // end, or the next flush would split and record it against this frame's offsets.
    m_batchVertex = m_xy.size() / 2;
    m_batchIndex = m_indices.size();
    m_previousValid = true;
    ++m_drawnFrames;
    return true;
}

// Commands alone are not enough: a triangle that merely moved leaves its Geometry command with the
// same offsets and counts, and the difference shows in m_xy alone.
bool Renderer::sameAsPrevious() const {
    return m_commands == m_previousCommands && m_xy == m_previousXy && m_uv == m_previousUv &&
           m_colors == m_previousColors && m_indices == m_previousIndices;
}

// Commands wait for endFrame or flush while a frame is being recorded. After a flush, or outside
// beginFrame and endFrame, they go straight to SDL.
void Renderer::record(const Command& command) {
    if (m_inFrame && !m_immediate) m_commands.push_back(command);
    else execute(command);
}

void Renderer::execute(const Command& c) {
    switch (c.kind) {
    case Command::Clear: {
        // A clip left from earlier drawing would cut the fill below. The whole output turns black
        // first, then the viewport takes the background colour, so any bars around the viewport
        // stay black. Blending is off so that the colour replaces what was there.
        SDL_RenderSetClipRect(m_sdl, nullptr);
        SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
        SDL_RenderClear(m_sdl);
        SDL_SetRenderDrawColor(m_sdl, c.color.r, c.color.g, c.color.b, c.color.a);
        const SDL_FRect area{c.target[0], c.target[1], c.target[2], c.target[3]};
        SDL_RenderFillRectF(m_sdl, &area);
        break;
    }
    case Command::Clip: {
        const SDL_Rect pixels{c.source[0], c.source[1], c.source[2], c.source[3]};
        SDL_RenderSetClipRect(m_sdl, &pixels);
        break;
    }
    case Command::Geometry: {
        SDL_Texture* device = nullptr;
        if (c.texture) {
            device = c.texture->getDeviceTexture(m_sdl);
            // A texture that failed to upload draws nothing rather than a solid block.
            if (!device) break;
            SDL_SetTextureBlendMode(device, sdlBlend(c.blend));
            // A Copy of the same texture may have left its tint on it. The vertices carry their
            // own colours here, so the texture's modulation goes back to neutral.
            SDL_SetTextureColorMod(device, 255, 255, 255);
            SDL_SetTextureAlphaMod(device, 255);
        } else {
            SDL_SetRenderDrawBlendMode(m_sdl, sdlBlend(c.blend));
        }
        // A batch's indices count from its own first vertex, so each array is passed from that
        // vertex on: two floats per vertex for positions and texture coordinates, four bytes for
        // colours.
        const size_t v = static_cast<size_t>(c.firstVertex);
        SDL_RenderGeometryRaw(m_sdl, device, &m_xy[2 * v], 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(&m_colors[4 * v]), 4,
                              device ? &m_uv[2 * v] : nullptr, 2 * sizeof(float), c.vertexCount,
                              &m_indices[static_cast<size_t>(c.firstIndex)], c.indexCount, sizeof(int));
        break;
    }
    case Command::Copy: {
        SDL_Texture* device = c.texture->getDeviceTexture(m_sdl);
        if (!device) break;
        SDL_SetTextureBlendMode(device, sdlBlend(c.blend));
        // A copy has no vertex colours; its tint and opacity travel through the texture's
        // modulation instead. The angle is in degrees clockwise, and the null centre in the call
        // below turns it about the middle of the target.
        SDL_SetTextureColorMod(device, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(device, c.color.a);
        const SDL_Rect source{c.source[0], c.source[1], c.source[2], c.source[3]};
        const SDL_FRect target{c.target[0], c.target[1], c.target[2], c.target[3]};
        SDL_RenderCopyExF(m_sdl, device, &source, &target, c.angle, nullptr, static_cast<SDL_RendererFlip>(c.flip));
        break;
    }
    case Command::Fill: {
        SDL_SetRenderDrawBlendMode(m_sdl, sdlBlend(c.blend));
        SDL_SetRenderDrawColor(m_sdl, c.color.r, c.color.g, c.color.b, c.color.a);
        const SDL_FRect area{c.target[0], c.target[1], c.target[2], c.target[3]};
        SDL_RenderFillRectF(m_sdl, &area);
        break;
    }
    }
}

// Neighbouring draws with the same texture and blend go on in one batch and become one draw call.
// endBatch has to run before the members change, because it records the pending triangles with the
// old texture and blend.
void Renderer::setBatch(Texture* texture, BlendMode blend) {
    if (blend == BlendMode::Premultiplied) blend = BlendMode::Normal;
    if (texture == m_batchTexture && blend == m_batchBlend) return;
    endBatch();
    m_batchTexture = texture;
    m_batchBlend = blend;
}

// Records the triangles added since the last batch as one Geometry command, then starts the next
// batch at the end of the lists. Vertices that no index uses produce no command and are stepped
// over.
void Renderer::endBatch() {
    if (m_indices.size() > m_batchIndex) {
        // Splitting adds vertices and indices to the batch, so it must happen before they are
        // counted.
        if (m_software && m_batchTexture) splitLargeTriangles();
        Command geometry;
        geometry.kind = Command::Geometry;
        geometry.blend = m_batchBlend;
        geometry.texture = m_batchTexture;
        if (m_batchTexture) {
            geometry.textureSerial = m_batchTexture->getSerial();
            geometry.textureGeneration = m_batchTexture->getGeneration();
        }
        geometry.firstVertex = static_cast<int>(m_batchVertex);
        geometry.vertexCount = static_cast<int>(m_xy.size() / 2 - m_batchVertex);
        geometry.firstIndex = static_cast<int>(m_batchIndex);
        geometry.indexCount = static_cast<int>(m_indices.size() - m_batchIndex);
        ++m_current.drawCalls;
        m_current.triangles += geometry.indexCount / 3;
        record(geometry);
    }
    m_batchVertex = m_xy.size() / 2;
    m_batchIndex = m_indices.size();
}

// Brings the output up to date in the middle of a frame, so that other drawing can go on top or
// the pixels can be read. Outside a frame, or after an earlier flush, endBatch has already sent
// everything to SDL. The stored commands are not replayed later, since endFrame returns early for
// an immediate frame.
void Renderer::flush() {
    endBatch();
    if (!m_inFrame || m_immediate) return;
    drawRecorded();
    m_immediate = true;
    if (m_current.composited) {
        // What follows is drawn by SDL, inside the clip the frame has reached.
        for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it)
            if (it->kind == Command::Clip) {
                execute(*it);
                break;
            }
    }
}

void Renderer::drawTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount,
                             const int* indices, int indexCount, BlendMode blend) {
    if (vertexCount <= 0) return;
    setBatch(texture, blend);
    // Position of the first new vertex within the batch, taken before any is appended: with 8
    // vertices already in the batch, the caller's index 2 is stored as 10.
    const int base = static_cast<int>(m_xy.size() / 2 - m_batchVertex);
    for (int i = 0; i < vertexCount; ++i) {
        const RenderVertex& v = vertices[i];
        m_xy.push_back(m_viewport.origin.x + v.position.x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - v.position.y) * m_scale.y);
        m_colors.insert(m_colors.end(), {v.color.r, v.color.g, v.color.b, v.color.a});
        m_uv.push_back(v.u);
        m_uv.push_back(v.v);
    }
    // Indices outside the caller's vertices are left out, as they would reach other draws' data.
    // Without indices, each three vertices make a triangle: 7 vertices give two, and the seventh
    // is not used.
    if (indexCount > 0) {
        for (int i = 0; i < indexCount; ++i)
            if (indices[i] >= 0 && indices[i] < vertexCount) m_indices.push_back(base + indices[i]);
    } else {
        for (int i = 0; i + 2 < vertexCount; i += 3)
            m_indices.insert(m_indices.end(), {base + i, base + i + 1, base + i + 2});
    }
    // Drop a trailing partial triangle left by out-of-range indices.
    m_indices.resize(m_indices.size() - m_indices.size() % 3);
}

// Corners run bottom left, bottom right, top right, top left, with a u, v pair for each in the
// same order. On SDL's software renderer a textured quad is first offered as a plain copy; a false
// answer means it has to go as two triangles, sharing the diagonal from corner 0 to corner 2.
void Renderer::drawQuad(Texture* texture, const Vec2 corners[4], const float uv[8],
                        const Color4B& color, BlendMode blend) {
    if (m_software && texture && copyUprightQuad(texture, corners, uv, color, blend)) return;
    setBatch(texture, blend);
    const int base = static_cast<int>(m_xy.size() / 2 - m_batchVertex);
    for (int i = 0; i < 4; ++i) {
        m_xy.push_back(m_viewport.origin.x + corners[i].x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - corners[i].y) * m_scale.y);
        m_colors.insert(m_colors.end(), {color.r, color.g, color.b, color.a});
        m_uv.push_back(uv[2 * i]);
        m_uv.push_back(uv[2 * i + 1]);
    }
    m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

namespace {

// The software renderer turns a float rectangle into whole pixels by its corner and its size
// separately, so two pieces that share a fractional edge (a nine-slice's) can leave a pixel gap
// between them. Rounding the edges themselves gives neighbours the same pixel edge.
SDL_FRect snappedRect(const Vec2& a, const Vec2& b) {
    // Pieces spanning 0 to 10.4 and 10.4 to 20 become 0 to 10 and 10 to 20, meeting at pixel 10.
    // Taking the smaller and larger value lets mirrored corners come in either order.
    const float left = std::round(std::min(a.x, b.x)), right = std::round(std::max(a.x, b.x));
    const float top = std::round(std::min(a.y, b.y)), bottom = std::round(std::max(a.y, b.y));
    return SDL_FRect{left, top, right - left, bottom - top};
}

}  // namespace

// The texture must not be null. Callers end the batch first, so that triangles drawn earlier stay
// below this copy, and they count the draw in the statistics themselves.
void Renderer::recordCopy(Texture* texture, const SDL_Rect& source, const SDL_FRect& target, float angle, int flip,
                          const Color4B& color, BlendMode blend) {
    Command copy;
    copy.kind = Command::Copy;
    copy.blend = blend == BlendMode::Premultiplied ? BlendMode::Normal : blend;
    copy.flip = static_cast<uint8_t>(flip);
    copy.color = color;
    copy.texture = texture;
    copy.textureSerial = texture->getSerial();
    copy.textureGeneration = texture->getGeneration();
    copy.source[0] = source.x, copy.source[1] = source.y, copy.source[2] = source.w, copy.source[3] = source.h;
    copy.target[0] = target.x, copy.target[1] = target.y, copy.target[2] = target.w, copy.target[3] = target.h;
    copy.angle = angle;
    record(copy);
}

// True means the quad is dealt with, even if nothing of it can be seen; false sends it back to
// drawQuad to be drawn as triangles. The comparisons are exact, so a slight rotation is enough to
// get false.
bool Renderer::copyUprightQuad(Texture* texture, const Vec2 c[4], const float uv[8], const Color4B& color,
                               BlendMode blend) {
    // Upright: corners in bottom-left, bottom-right, top-right, top-left order on the axes, with
    // u running along x and v along y (either way round: a mirrored quad is a flipped copy).
    if (c[0].y != c[1].y || c[2].y != c[3].y || c[0].x != c[3].x || c[1].x != c[2].x) return false;
    // Equal u along the bottom edge and along the top edge means that u changes with height: the
    // image is stored turned.
    if (uv[0] == uv[2] && uv[4] == uv[6] && uv[1] == uv[7] && uv[3] == uv[5])
        return copyTurnedQuad(texture, c, uv, color, blend);
    if (uv[0] != uv[6] || uv[2] != uv[4] || uv[1] != uv[3] || uv[5] != uv[7]) return false;
    if (c[0].x == c[1].x || c[0].y == c[3].y || uv[0] == uv[2] || uv[1] == uv[5]) return true;  // nothing to see
    endBatch();
    const float tw = static_cast<float>(texture->getPixelsWide()), th = static_cast<float>(texture->getPixelsHigh());
    const Vec2 a = designToPixels(c[3]);  // top left on screen before any flip
    const Vec2 b = designToPixels(c[1]);  // bottom right
    int flip = SDL_FLIP_NONE;
    // A quad can be mirrored by its corners or by its texture coordinates, and the two together
    // cancel out, so a flip is set when just one of them is reversed. For the vertical test the
    // usual case is a larger v at the bottom, as v grows down the image.
    if ((b.x < a.x) != (uv[2] < uv[0])) flip |= SDL_FLIP_HORIZONTAL;
    if ((b.y < a.y) != (uv[1] < uv[5])) flip |= SDL_FLIP_VERTICAL;
    // Texels are rounded, not cut off, because a u such as 0.25 may arrive slightly low: on a 512
    // pixel texture, 127.999 still becomes 128. The mirroring is in the flags already, so the
    // source is given from its smaller to its larger edge.
    const float u0 = std::min(uv[0], uv[2]) * tw, u1 = std::max(uv[0], uv[2]) * tw;
    const float v0 = std::min(uv[1], uv[5]) * th, v1 = std::max(uv[1], uv[5]) * th;
    const SDL_Rect source{static_cast<int>(std::lround(u0)), static_cast<int>(std::lround(v0)),
                          static_cast<int>(std::lround(u1 - u0)), static_cast<int>(std::lround(v1 - v0))};
    // Less than half a texel rounds to an empty source, which has nothing to copy.
    if (source.w <= 0 || source.h <= 0) return true;
    const SDL_FRect target = snappedRect(a, b);
    if (target.w <= 0 || target.h <= 0) return true;
    recordCopy(texture, source, target, 0, flip, color, blend);
    ++m_current.drawCalls;
    m_current.triangles += 2;
    return true;
}

bool Renderer::copyTurnedQuad(Texture* texture, const Vec2 c[4], const float uv[8], const Color4B& color,
                               BlendMode blend) {
    // The image is stored a quarter turn round (a packed sheet's turned frame): u runs along the
    // screen's y and v along its x. SDL's own reading of such a quad mirrors a flipped one the
    // wrong way, so it becomes a copy turned by 90° clockwise, flipped where the quad says.
    if (c[0].x == c[1].x || c[0].y == c[3].y || uv[0] == uv[6] || uv[1] == uv[3]) return true;  // nothing to see
    endBatch();
    const float tw = static_cast<float>(texture->getPixelsWide()), th = static_cast<float>(texture->getPixelsHigh());
    // Bottom left, bottom right and top left are enough to tell which way u and v run on the
    // screen.
    const Vec2 p0 = designToPixels(c[0]), p1 = designToPixels(c[1]), p3 = designToPixels(c[3]);
    // Turned 90° clockwise, the source's +u points down the screen and its +v to the left.
    const bool uDown = (p3.y - p0.y) * (uv[6] - uv[0]) > 0;
    // A positive product means that the coordinate grows along with the screen axis. For u, with
    // the bottom left at y = 300 and u = 0.5 and the top left at y = 200 and u = 0.25, it is -100
    // * -0.25 = 25: u grows downwards, as the turn alone would have it, so no horizontal flip is
    // needed.
    const bool vRight = (p1.x - p0.x) * (uv[3] - uv[1]) > 0;
    int flip = SDL_FLIP_NONE;
    if (!uDown) flip |= SDL_FLIP_HORIZONTAL;
    if (vRight) flip |= SDL_FLIP_VERTICAL;
    const float u0 = std::min(uv[0], uv[6]) * tw, u1 = std::max(uv[0], uv[6]) * tw;
    const float v0 = std::min(uv[1], uv[3]) * th, v1 = std::max(uv[1], uv[3]) * th;
    const SDL_Rect source{static_cast<int>(std::lround(u0)), static_cast<int>(std::lround(v0)),
                          static_cast<int>(std::lround(u1 - u0)), static_cast<int>(std::lround(v1 - v0))};
    if (source.w <= 0 || source.h <= 0) return true;
    const SDL_FRect shown = snappedRect(p3, p1);
    if (shown.w <= 0 || shown.h <= 0) return true;
    // The target is given before the turn: the shown rectangle's height wide, about the same centre.
    const SDL_FRect target{shown.x + (shown.w - shown.h) / 2, shown.y + (shown.h - shown.w) / 2, shown.h, shown.w};
    // A shown rectangle of 40 by 100 at (10, 20) is passed as 100 by 40 at (-20, 50). Both have
    // their centre at (30, 70), so the quarter turn lands exactly on the shown one.
    recordCopy(texture, source, target, 90, flip, color, blend);
    ++m_current.drawCalls;
    m_current.triangles += 2;
    return true;
}

// Halves the batch's triangles until each one's bounding box holds at most kMostArea pixels or the
// splits run out. It appends to the ends of the lists, so the batch must be the last thing in
// them, as it is when endBatch calls.
void Renderer::splitLargeTriangles() {
    // SDL 2.26's software rasteriser overflows on textured triangles of more than about 768 × 768
    // pixels; halving the longest edge keeps the same picture, since the mapping is affine.
    constexpr float kMostArea = 256.0f * 256.0f;
    // A batch's splits are bounded: a triangle reaching out by a billion pixels would otherwise be
    // halved into millions of pieces.
    constexpr int kMostSplits = 1 << 14;
    int splits = 0;
    // Indices count from the batch's first vertex.
    const size_t first = m_batchVertex;
    auto pixelAt = [&](int i) { return &m_xy[2 * (first + static_cast<size_t>(i))]; };
    for (size_t t = m_batchIndex; t + 2 < m_indices.size();) {
        const int i[3] = {m_indices[t], m_indices[t + 1], m_indices[t + 2]};
        // These pointers hold until m_xy next grows. The midpoint code below therefore goes back
        // to the vertices by index.
        const float* p[3] = {pixelAt(i[0]), pixelAt(i[1]), pixelAt(i[2])};
        const float minX = std::min({p[0][0], p[1][0], p[2][0]}), maxX = std::max({p[0][0], p[1][0], p[2][0]});
        const float minY = std::min({p[0][1], p[1][1], p[2][1]}), maxY = std::max({p[0][1], p[1][1], p[2][1]});
        const float area = (maxX - minX) * (maxY - minY);
        if (!std::isfinite(area)) {
            // A corner that is no number (or no finite one) gives no picture and could not be
            // halved to a finite piece: the triangle is dropped.
            m_indices.erase(m_indices.begin() + static_cast<std::ptrdiff_t>(t),
                            m_indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
            continue;
        }
        // A piece wholly beyond the view and any bars beside it shows nothing: not drawn, so the
        // halving spends itself only on what can be seen.
        const float reachX = 2 * m_viewport.size.width, reachY = 2 * m_viewport.size.height;
        // The margin is two viewport sizes on each side: a 960 pixel wide viewport at x = 0 keeps
        // whatever reaches between -1920 and 2880.
        if (maxX < m_viewport.origin.x - reachX || minX > m_viewport.origin.x + m_viewport.size.width + reachX ||
            maxY < m_viewport.origin.y - reachY || minY > m_viewport.origin.y + m_viewport.size.height + reachY) {
            // Small triangles out there need no halving and are left for SDL to clip. After an
            // erase the next triangle has moved into place t, so t does not advance.
            if (area > kMostArea) {
                m_indices.erase(m_indices.begin() + static_cast<std::ptrdiff_t>(t),
                                m_indices.begin() + static_cast<std::ptrdiff_t>(t + 3));
                continue;
            }
        }
        // Once the splits are used up, the triangles that are still too large are passed on whole.
        if (area <= kMostArea || splits >= kMostSplits) {
            t += 3;
            continue;
        }
        ++splits;
        // Split the longest edge (k, k+1) at its middle into two triangles.
        int k = 0;
        float longest = -1;
        for (int e = 0; e < 3; ++e) {
            const float dx = p[(e + 1) % 3][0] - p[e][0], dy = p[(e + 1) % 3][1] - p[e][1];
            if (dx * dx + dy * dy > longest) longest = dx * dx + dy * dy, k = e;
        }
        // Take corners A (0, 0), B (512, 0) and C (0, 256), whose box is 131072 pixels, twice the
        // limit. The longest edge is B to C with its middle at (256, 128). The halves B, middle, A
        // and middle, C, A have boxes of 512 by 128 and 256 by 256, both exactly at the limit, so
        // one split is enough.
        const int from = i[k], to = i[(k + 1) % 3], other = i[(k + 2) % 3];
        // The index that the new vertex will have, so it is taken before the vertex is pushed.
        const int middle = static_cast<int>(m_xy.size() / 2 - first);
        const size_t a = first + static_cast<size_t>(from), b = first + static_cast<size_t>(to);
        for (size_t d = 0; d < 2; ++d) m_xy.push_back((m_xy[2 * a + d] + m_xy[2 * b + d]) / 2);
        for (size_t d = 0; d < 2; ++d) m_uv.push_back((m_uv[2 * a + d] + m_uv[2 * b + d]) / 2);
        // The added 1 rounds halves up, so 254 and 255 give 255 and not 254.
        for (size_t d = 0; d < 4; ++d)
            m_colors.push_back(static_cast<uint8_t>((m_colors[4 * a + d] + m_colors[4 * b + d] + 1) / 2));
        // One half takes the place of the old triangle and is looked at again, as t stays put. The
        // other goes to the end, where the loop reaches it later because it reads the size afresh
        // each time. Both keep the winding of the original.
        m_indices[t] = from, m_indices[t + 1] = middle, m_indices[t + 2] = other;
        m_indices.insert(m_indices.end(), {middle, to, other});
    }
}

// The transform is applied to all four corners, as it may rotate or skew the rectangle; one that
// is no longer upright goes through drawQuad as two untextured triangles.
void Renderer::drawSolidRect(const AffineTransform& t, const Rect& rect, const Color4B& color) {
    const Vec2 corners[4] = {t.apply(rect.origin), t.apply(Vec2(rect.getMaxX(), rect.getMinY())),
                             t.apply(Vec2(rect.getMaxX(), rect.getMaxY())),
                             t.apply(Vec2(rect.getMinX(), rect.getMaxY()))};
    const bool upright = corners[0].y == corners[1].y && corners[2].y == corners[3].y &&
                         corners[0].x == corners[3].x && corners[1].x == corners[2].x;
    if (m_software && upright) {
        // A filled rectangle is several times faster than two triangles there.
        endBatch();
        const Vec2 a = designToPixels(corners[3]), b = designToPixels(corners[1]);
        const SDL_FRect area = snappedRect(a, b);
        Command fill;
        fill.kind = Command::Fill;
        // At full alpha, blending would give the plain colour anyway, so the fill is recorded as
        // opaque and nothing needs to be read back and mixed.
        fill.blend = color.a == 255 ? BlendMode::Opaque : BlendMode::Normal;
        fill.color = color;
        fill.target[0] = area.x, fill.target[1] = area.y, fill.target[2] = area.w, fill.target[3] = area.h;
        record(fill);
        ++m_current.drawCalls;
        m_current.triangles += 2;
        return;
    }
    static const float kNoUv[8] = {};
    drawQuad(nullptr, corners, kNoUv, color, BlendMode::Normal);
}

// Draws a fan from the first point: 5 points give the triangles 0 1 2, 0 2 3 and 0 3 4. This fills
// the outline correctly when it is convex. Fewer than 3 points draw nothing.
void Renderer::drawSolidPolygon(const AffineTransform& t, const Vec2* points, int count,
                                const Color4B& color) {
    if (count < 3) return;
    setBatch(nullptr, BlendMode::Normal);
    const int base = static_cast<int>(m_xy.size() / 2 - m_batchVertex);
    for (int i = 0; i < count; ++i) {
        Vec2 p = t.apply(points[i]);
        m_xy.push_back(m_viewport.origin.x + p.x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - p.y) * m_scale.y);
        m_colors.insert(m_colors.end(), {color.r, color.g, color.b, color.a});
        // Unused without a texture, but the lists share one vertex number, so each vertex needs
        // its pair or later textured batches would read the wrong coordinates.
        m_uv.push_back(0);
        m_uv.push_back(0);
    }
    for (int i = 1; i + 1 < count; ++i)
        m_indices.insert(m_indices.end(), {base, base + i, base + i + 1});
}

// Pending triangles belong to the old clip, so they are recorded before the new one. The rectangle
// is cut by the current clip, which means that a nested clip can shrink the visible area but not
// widen it.
void Renderer::pushClip(const AffineTransform& transform, const Rect& rect) {
    endBatch();
    m_clips.push_back(intersect(m_clips.back(), transform.apply(rect)));
    applyClip();
}

// The base clip always stays, so a pop too many does nothing and m_clips.back() remains valid.
void Renderer::popClip() {
    if (m_clips.size() <= 1) return;
    endBatch();
    m_clips.pop_back();
    applyClip();
}

Rect Renderer::getClipRect() const { return m_clips.back(); }

// The box is in design coordinates, like the clips. Boxes that merely touch the clip's edge do not
// count as visible, and under an empty clip nothing does.
bool Renderer::isVisible(const Rect& box) const {
    const Rect& clip = m_clips.back();
    return clip.size.width > 0 && clip.size.height > 0 && box.getMaxX() > clip.getMinX() &&
           box.getMinX() < clip.getMaxX() && box.getMaxY() > clip.getMinY() &&
           box.getMinY() < clip.getMaxY();
}

// Records the top of the clip stack in pixels. Callers end the batch beforehand, since this does
// not. The corners swap in y: the clip's largest design y is its top on the screen.
void Renderer::applyClip() {
    const Rect& clip = m_clips.back();
    Vec2 topLeft = designToPixels({clip.getMinX(), clip.getMaxY()});
    Vec2 bottomRight = designToPixels({clip.getMaxX(), clip.getMinY()});
    SDL_Rect pixels;
    pixels.x = static_cast<int>(std::floor(topLeft.x + 0.5f));
    pixels.y = static_cast<int>(std::floor(topLeft.y + 0.5f));
    // The size is the distance between rounded edges, so clips that share an edge meet on the same
    // pixel. Edges at 10.4 and 20.6 give x = 10 and a width of 21 - 10 = 11.
    pixels.w = std::max(0, static_cast<int>(std::floor(bottomRight.x + 0.5f)) - pixels.x);
    pixels.h = std::max(0, static_cast<int>(std::floor(bottomRight.y + 0.5f)) - pixels.y);
    // SDL reads an empty clip rectangle as "no clipping", so an empty clip becomes an
    // off-output pixel instead.
    if (pixels.w == 0 || pixels.h == 0) pixels = {-2, -2, 1, 1};
    Command command;
    command.kind = Command::Clip;
    command.source[0] = pixels.x, command.source[1] = pixels.y;
    command.source[2] = pixels.w, command.source[3] = pixels.h;
    record(command);
}

// Fills rgba with the whole output, bars included, at four bytes per pixel and without padding
// between rows. The flush makes sure that the drawing recorded so far is in the picture; inside a
// frame it also switches the rest of that frame to immediate drawing.
bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    flush();
    if (SDL_GetRendererOutputSize(m_sdl, &width, &height) != 0 || width <= 0 || height <= 0)
        return false;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    SDL_Rect all{0, 0, width, height};
    int rc = SDL_RenderReadPixels(m_sdl, &all, SDL_PIXELFORMAT_RGBA32, rgba.data(), width * 4);
    if (rc != 0) {
        log("renderer: cannot read pixels: %s", SDL_GetError());
        return false;
    }
    return true;
}

bool Renderer::saveScreenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    if (!readPixels(rgba, width, height)) return false;
    // The output's alpha is whatever blending left there; a picture of the screen is opaque.
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
    // The surface borrows the vector's memory instead of copying it, so rgba has to outlive it;
    // freeing the surface leaves the pixels to the vector.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = surface && IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) log("renderer: cannot write screenshot \"%s\": %s", path.c_str(), SDL_GetError());
    if (surface) SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
