// The software path's own compositor: draws a frame's commands with pixman into an image in memory
// and hands the finished image to the SDL renderer's target in one upload. SDL's software
// renderer blends pixel by pixel in C; pixman has SIMD paths for "over" with a solid opacity
// mask, scaled and turned copies and triangle masks, which is where a frame spends its time.
#pragma once

#include <engine/render/Renderer.h>

#include <pixman.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct SDL_Texture;

namespace engine {

class SoftwareCompositor {
public:
    explicit SoftwareCompositor(SDL_Renderer* sdl) : m_sdl(sdl) {}
    ~SoftwareCompositor();
    SoftwareCompositor(const SoftwareCompositor&) = delete;
    SoftwareCompositor& operator=(const SoftwareCompositor&) = delete;

    // Whether every command of the frame has a drawing here that matches SDL's; a frame with one
    // that has not (a gradient across a triangle, an opaque triangle) is left to SDL whole.
    bool canDraw(const Renderer& frame) const;
    // Draws the frame's commands into the image and uploads it to the renderer's target. False
    // when the image cannot be made or handed over; nothing was shown then.
    bool draw(const Renderer& frame);

private:
    struct CachedImage {
        pixman_image_t* image = nullptr;
        const uint32_t* bits = nullptr;
        bool alphaOnly = false;
        bool used = false;
    };
    using Command = Renderer::Command;

    bool ensureOutput(int width, int height);
    bool upload();
    // The texture's pixels as a pixman image, made once per texture and kept while it draws.
    CachedImage* imageOf(Texture* texture);
    void dropUnusedImages();

    void clear(const Command& c);
    void clip(const Command& c);
    void fill(const Command& c);
    void copy(const Command& c);
    void geometry(const Renderer& frame, const Command& c);

    // Composites `texture`, sampled through `toTexture` (output pixels to texture pixels), tinted
    // by `color`, onto the output inside `box`, or into the triangles when there are some.
    void paint(CachedImage& texture, const pixman_transform_t& toTexture, const Color4B& color, BlendMode blend,
               const pixman_box32_t& box, const pixman_triangle_t* triangles, int triangleCount);
    void paintSolid(const Color4B& color, BlendMode blend, const pixman_triangle_t* triangles, int triangleCount);
    bool clampBox(pixman_box32_t& box) const;

    SDL_Renderer* m_sdl;
    SDL_Texture* m_stream = nullptr;  // for a target we cannot update directly
    pixman_image_t* m_output = nullptr;
    std::vector<uint32_t> m_pixels;
    int m_width = 0, m_height = 0;
    pixman_box32_t m_clip{0, 0, 0, 0};
    bool m_clipEmpty = false;
    std::unordered_map<uint64_t, CachedImage> m_images;  // by texture serial
    std::vector<uint32_t> m_scratch;
};

}  // namespace engine
