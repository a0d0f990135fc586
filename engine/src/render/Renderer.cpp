#include <engine/render/Renderer.h>

#include <engine/base/Log.h>
#include <engine/render/Texture.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.getMinX(), b.getMinX());
    float y0 = std::max(a.getMinY(), b.getMinY());
    float x1 = std::min(a.getMaxX(), b.getMaxX());
    float y1 = std::min(a.getMaxY(), b.getMaxY());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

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

Renderer::Renderer(SDL_Renderer* sdlRenderer) : m_sdl(sdlRenderer) {
    m_clips.push_back({0, 0, m_designSize.width, m_designSize.height});
}

Renderer::~Renderer() {
    Texture::releaseDeviceTextures(m_sdl);
}

void Renderer::setViewport(const Size& designSize, const Rect& viewport) {
    flush();
    m_designSize = designSize;
    m_viewport = viewport;
    m_scale = {designSize.width > 0 ? viewport.size.width / designSize.width : 1,
               designSize.height > 0 ? viewport.size.height / designSize.height : 1};
    m_clips.assign(1, Rect(0, 0, designSize.width, designSize.height));
    applyClip();
}

Vec2 Renderer::designToPixels(const Vec2& p) const {
    return {m_viewport.origin.x + p.x * m_scale.x,
            m_viewport.origin.y + (m_designSize.height - p.y) * m_scale.y};
}

void Renderer::beginFrame(const Color4B& background) {
    m_current = {};
    m_clips.resize(1);
    SDL_RenderSetClipRect(m_sdl, nullptr);
    SDL_SetRenderDrawBlendMode(m_sdl, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(m_sdl, 0, 0, 0, 255);
    SDL_RenderClear(m_sdl);
    SDL_SetRenderDrawColor(m_sdl, background.r, background.g, background.b, background.a);
    SDL_FRect area{m_viewport.origin.x, m_viewport.origin.y, m_viewport.size.width,
                   m_viewport.size.height};
    SDL_RenderFillRectF(m_sdl, &area);
    applyClip();
}

void Renderer::endFrame() {
    flush();
    m_lastStats = m_current;
}

void Renderer::setBatch(Texture* texture, BlendMode blend) {
    if (blend == BlendMode::Premultiplied) blend = BlendMode::Normal;
    if (texture == m_batchTexture && blend == m_batchBlend) return;
    flush();
    m_batchTexture = texture;
    m_batchBlend = blend;
}

void Renderer::flush() {
    if (m_indices.empty()) return;
    SDL_Texture* device = nullptr;
    if (m_batchTexture) {
        device = m_batchTexture->getDeviceTexture(m_sdl);
        if (device) {
            SDL_SetTextureBlendMode(device, sdlBlend(m_batchBlend));
            SDL_SetTextureColorMod(device, 255, 255, 255);
            SDL_SetTextureAlphaMod(device, 255);
        }
    }
    // A texture that failed to upload draws nothing rather than a solid block.
    if (device || !m_batchTexture) {
        if (!device) SDL_SetRenderDrawBlendMode(m_sdl, sdlBlend(m_batchBlend));
        int vertexCount = static_cast<int>(m_xy.size() / 2);
        SDL_RenderGeometryRaw(m_sdl, device, m_xy.data(), 2 * sizeof(float),
                              reinterpret_cast<const SDL_Color*>(m_colors.data()), 4,
                              device ? m_uv.data() : nullptr, 2 * sizeof(float), vertexCount,
                              m_indices.data(), static_cast<int>(m_indices.size()), sizeof(int));
        ++m_current.drawCalls;
        m_current.triangles += static_cast<int>(m_indices.size() / 3);
    }
    m_xy.clear();
    m_colors.clear();
    m_uv.clear();
    m_indices.clear();
}

void Renderer::drawTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount,
                             const int* indices, int indexCount, BlendMode blend) {
    if (vertexCount <= 0) return;
    setBatch(texture, blend);
    const int base = static_cast<int>(m_xy.size() / 2);
    for (int i = 0; i < vertexCount; ++i) {
        const RenderVertex& v = vertices[i];
        m_xy.push_back(m_viewport.origin.x + v.position.x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - v.position.y) * m_scale.y);
        m_colors.insert(m_colors.end(), {v.color.r, v.color.g, v.color.b, v.color.a});
        m_uv.push_back(v.u);
        m_uv.push_back(v.v);
    }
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

void Renderer::drawQuad(Texture* texture, const Vec2 corners[4], const float uv[8],
                        const Color4B& color, BlendMode blend) {
    setBatch(texture, blend);
    const int base = static_cast<int>(m_xy.size() / 2);
    for (int i = 0; i < 4; ++i) {
        m_xy.push_back(m_viewport.origin.x + corners[i].x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - corners[i].y) * m_scale.y);
        m_colors.insert(m_colors.end(), {color.r, color.g, color.b, color.a});
        m_uv.push_back(uv[2 * i]);
        m_uv.push_back(uv[2 * i + 1]);
    }
    m_indices.insert(m_indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void Renderer::drawSolidRect(const AffineTransform& t, const Rect& rect, const Color4B& color) {
    const Vec2 corners[4] = {t.apply(rect.origin), t.apply(Vec2(rect.getMaxX(), rect.getMinY())),
                             t.apply(Vec2(rect.getMaxX(), rect.getMaxY())),
                             t.apply(Vec2(rect.getMinX(), rect.getMaxY()))};
    static const float kNoUv[8] = {};
    drawQuad(nullptr, corners, kNoUv, color, BlendMode::Normal);
}

void Renderer::drawSolidPolygon(const AffineTransform& t, const Vec2* points, int count,
                                const Color4B& color) {
    if (count < 3) return;
    setBatch(nullptr, BlendMode::Normal);
    const int base = static_cast<int>(m_xy.size() / 2);
    for (int i = 0; i < count; ++i) {
        Vec2 p = t.apply(points[i]);
        m_xy.push_back(m_viewport.origin.x + p.x * m_scale.x);
        m_xy.push_back(m_viewport.origin.y + (m_designSize.height - p.y) * m_scale.y);
        m_colors.insert(m_colors.end(), {color.r, color.g, color.b, color.a});
        m_uv.push_back(0);
        m_uv.push_back(0);
    }
    for (int i = 1; i + 1 < count; ++i)
        m_indices.insert(m_indices.end(), {base, base + i, base + i + 1});
}

void Renderer::pushClip(const AffineTransform& transform, const Rect& rect) {
    flush();
    m_clips.push_back(intersect(m_clips.back(), transform.apply(rect)));
    applyClip();
}

void Renderer::popClip() {
    if (m_clips.size() <= 1) return;
    flush();
    m_clips.pop_back();
    applyClip();
}

Rect Renderer::getClipRect() const { return m_clips.back(); }

bool Renderer::isVisible(const Rect& box) const {
    const Rect& clip = m_clips.back();
    return clip.size.width > 0 && clip.size.height > 0 && box.getMaxX() > clip.getMinX() &&
           box.getMinX() < clip.getMaxX() && box.getMaxY() > clip.getMinY() &&
           box.getMinY() < clip.getMaxY();
}

void Renderer::applyClip() {
    const Rect& clip = m_clips.back();
    Vec2 topLeft = designToPixels({clip.getMinX(), clip.getMaxY()});
    Vec2 bottomRight = designToPixels({clip.getMaxX(), clip.getMinY()});
    SDL_Rect pixels;
    pixels.x = static_cast<int>(std::floor(topLeft.x + 0.5f));
    pixels.y = static_cast<int>(std::floor(topLeft.y + 0.5f));
    pixels.w = std::max(0, static_cast<int>(std::floor(bottomRight.x + 0.5f)) - pixels.x);
    pixels.h = std::max(0, static_cast<int>(std::floor(bottomRight.y + 0.5f)) - pixels.y);
    // SDL reads an empty clip rectangle as "no clipping", so an empty clip becomes an
    // off-output pixel instead.
    if (pixels.w == 0 || pixels.h == 0) pixels = {-2, -2, 1, 1};
    SDL_RenderSetClipRect(m_sdl, &pixels);
}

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
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    bool ok = surface && IMG_SavePNG(surface, path.c_str()) == 0;
    if (!ok) log("renderer: cannot write screenshot \"%s\": %s", path.c_str(), SDL_GetError());
    if (surface) SDL_FreeSurface(surface);
    return ok;
}

}  // namespace engine
