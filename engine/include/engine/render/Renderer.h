// Draws one frame: textured and solid triangles in design units, batched by texture and blend,
// clipped by a stack of rectangles, on an SDL renderer (a window's or an off-screen one).
//
//   renderer.beginFrame(engine::Color4B::BLACK);
//   renderer.drawQuad(texture, corners, uvs, engine::Color4B::WHITE, engine::BlendMode::Normal);
//   renderer.endFrame();              // flushes; the view presents
//   renderer.saveScreenshot("/tmp/frame.png");
#pragma once

#include <engine/base/Types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Rect;
struct SDL_FRect;

namespace engine {

class SoftwareCompositor;
class Texture;

// How a source colour meets what is already drawn. Our images carry straight alpha, so a request
// for premultiplied blending draws as Normal, which is the look such a request is after.
enum class BlendMode { Normal, Additive, Premultiplied, Opaque };

// One corner of a triangle: a point in design units (y up), a colour that multiplies the texture,
// and texture coordinates 0..1 (ignored without a texture).
struct RenderVertex {
    Vec2 position;
    Color4B color;
    float u = 0;
    float v = 0;
};

// Counts of the last finished frame, for benchmarks and tests of batching and culling.
struct RenderStats {
    int drawCalls = 0;
    int triangles = 0;
    int culled = 0;
    // Drawn by the software path's own compositor rather than by SDL.
    bool composited = false;
    // Of the compositor's drawing commands, those it skipped: an opaque image or fill drawn later
    // covers them on the whole output.
    int hidden = 0;
};

// The one drawing path of the engine. Main thread only. It does not own the SDL renderer. On the
// software renderer (off screen) upright quads become scaled copies, which it draws several times
// faster than triangles, and large textured triangles are split, which it would otherwise crash on.
//
// A frame is gathered between beginFrame() and endFrame() and drawn at its end, unless it is the
// same as the frame drawn last (same geometry, textures, colours and clips): then the output
// already shows it and nothing is drawn. Code that draws on the SDL renderer itself calls flush()
// first; the rest of that frame is then drawn as it comes.
class Renderer {
public:
    // Who draws a frame on the software renderer: SDL itself, or our compositor (the default),
    // which does the same pictures several times faster. A frame with something only SDL draws (a
    // triangle whose corners differ in colour, an opaque triangle) is drawn by SDL whole. A window
    // on a GPU renderer is always drawn by SDL; one on OpenGL that Mesa draws on the CPU is drawn
    // by ours too, and shown by GL as one image.
    enum class Compositor { Sdl, Pixman };

    explicit Renderer(SDL_Renderer* sdlRenderer);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    SDL_Renderer* getSdlRenderer() const { return m_sdl; }
    // Whether the SDL renderer's OpenGL is Mesa's rasteriser on the CPU (llvmpipe, softpipe): a
    // remote desktop or a machine without a GPU driver, where GL drawing costs several cores.
    static bool isSoftwareGl(SDL_Renderer* sdl);
    void setCompositor(Compositor compositor);
    Compositor getCompositor() const { return m_compositorKind; }
    // How many threads our compositor splits a frame between, each drawing a band of rows; the
    // picture is the same for any number. 0, the default, takes the machine's cores, up to four,
    // and of those one for each whole or part megapixel of the output.
    void setCompositorThreads(int threads);
    // The threads our compositor draws with now; 0 when SDL draws.
    int getCompositorThreadCount() const;

    // Maps the design area (0, 0)..designSize onto the pixel rectangle `viewport` of the output,
    // given in output pixels with y down. Outside the viewport stays black (letter- or pillar-box).
    void setViewport(const Size& designSize, const Rect& viewport);
    const Size& getDesignSize() const { return m_designSize; }
    const Rect& getViewport() const { return m_viewport; }
    // Output pixels per design unit along x and y.
    Vec2 getPixelScale() const { return m_scale; }
    // Output pixels, y down, of a design point.
    Vec2 designToPixels(const Vec2& point) const;
    // The design point nearest to `point` that falls on a whole output pixel; text snaps its
    // glyphs there, since a bitmap drawn between pixels loses rows or columns.
    Vec2 snapToPixel(const Vec2& point) const;

    // Clears the whole output to black and the design area to `background`.
    void beginFrame(const Color4B& background);
    // Completes the frame: draws it, or nothing when it equals the last one drawn. True when the
    // output changed (the view presents it then).
    bool endFrame();
    // Draws what was gathered so far at once, and the rest of the frame as it comes.
    void flush();
    // The output no longer shows the last frame (a new frame image): the next frame is drawn whole.
    void invalidate() { m_previousValid = false; }
    // Frames drawn and frames found equal to the last one, for tests and benchmarks.
    uint64_t getDrawnFrames() const { return m_drawnFrames; }
    uint64_t getUnchangedFrames() const { return m_unchangedFrames; }

    // Triangles in design units; `indices` may be empty for a plain triangle list.
    void drawTriangles(Texture* texture, const RenderVertex* vertices, int vertexCount,
                       const int* indices, int indexCount, BlendMode blend);
    // A quad with corners in the order bottom-left, bottom-right, top-right, top-left (design
    // units) and the texture coordinates of those corners.
    void drawQuad(Texture* texture, const Vec2 corners[4], const float uv[8], const Color4B& color,
                  BlendMode blend);
    // A solid rectangle in the space of `transform`.
    void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color);
    // A solid convex polygon (fan from the first point) in the space of `transform`.
    void drawSolidPolygon(const AffineTransform& transform, const Vec2* points, int count,
                          const Color4B& color);

    // Clipping in design units: each rectangle is intersected with the one below, and the bottom
    // of the stack is the design area.
    void pushClip(const AffineTransform& transform, const Rect& rect);
    void popClip();
    // The current clip as a design-unit rectangle.
    Rect getClipRect() const;
    // Whether anything of an axis-aligned design box can be seen inside the current clip.
    bool isVisible(const Rect& worldBox) const;
    // Called by nodes that skip themselves, so tests can see culling work.
    void noteCulled() { ++m_current.culled; }

    const RenderStats& getLastFrameStats() const { return m_lastStats; }

    // The output as tightly packed RGBA bytes, rows top to bottom; false when it cannot be read.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height);
    // Writes the output as a PNG (after flushing what is batched); false with a log line on failure.
    bool saveScreenshot(const std::string& path);

private:
    friend class SoftwareCompositor;
    // Draws the commands gathered so far, with our compositor when it can.
    void drawRecorded();
    // What the frame asks of SDL, kept so that it can be compared with the last frame.
    struct Command {
        enum Kind : uint8_t { Clear, Clip, Geometry, Copy, Fill };
        Kind kind = Clear;
        BlendMode blend = BlendMode::Normal;
        uint8_t flip = 0;
        Color4B color;
        Texture* texture = nullptr;
        uint64_t textureSerial = 0, textureGeneration = 0;
        int source[4] = {};   // texture pixels x, y, w, h; a clip's output pixels
        float target[4] = {}; // output pixels x, y, w, h
        float angle = 0;
        int firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        bool operator==(const Command& other) const;
    };
    void record(const Command& command);
    void execute(const Command& command);
    // Ends the batch being gathered as a geometry command.
    void endBatch();
    bool sameAsPrevious() const;
    void recordCopy(Texture* texture, const SDL_Rect& source, const SDL_FRect& target, float angle,
                    int flip, const Color4B& color, BlendMode blend);
    void applyClip();
    void setBatch(Texture* texture, BlendMode blend);
    // The software renderer's fast path: an upright, unturned textured quad as one scaled copy.
    bool copyUprightQuad(Texture* texture, const Vec2 corners[4], const float uv[8], const Color4B& color,
                         BlendMode blend);
    // The same for a quad whose image is stored turned a quarter round, as sheets pack frames.
    bool copyTurnedQuad(Texture* texture, const Vec2 corners[4], const float uv[8], const Color4B& color,
                        BlendMode blend);
    // Splits the batch's large textured triangles; SDL's software rasteriser overflows on them.
    void splitLargeTriangles();

    SDL_Renderer* m_sdl;
    bool m_software = false;
    bool m_softwareGl = false;
    Compositor m_compositorKind = Compositor::Pixman;
    int m_compositorThreads = 0;
    std::unique_ptr<SoftwareCompositor> m_compositor;
    Size m_designSize{1024, 768};
    Rect m_viewport{0, 0, 1024, 768};
    Vec2 m_scale{1, 1};
    std::vector<Rect> m_clips;  // design units, already intersected

    // The frame's SDL vertices in output pixels and their indices; each batch's indices count from
    // its first vertex. The batch being gathered starts at m_batchVertex and m_batchIndex.
    Texture* m_batchTexture = nullptr;
    BlendMode m_batchBlend = BlendMode::Normal;
    std::vector<float> m_xy;
    std::vector<uint8_t> m_colors;  // r, g, b, a per vertex
    std::vector<float> m_uv;
    std::vector<int> m_indices;
    size_t m_batchVertex = 0;
    size_t m_batchIndex = 0;
    std::vector<Command> m_commands;
    // The last frame drawn, to compare the next one with.
    std::vector<Command> m_previousCommands;
    std::vector<float> m_previousXy, m_previousUv;
    std::vector<uint8_t> m_previousColors;
    std::vector<int> m_previousIndices;
    bool m_previousValid = false;
    bool m_inFrame = false;
    bool m_immediate = false;  // drawing as it comes, after a flush() inside the frame
    uint64_t m_drawnFrames = 0;
    uint64_t m_unchangedFrames = 0;
    uint64_t m_framesEnded = 0;
    // A sheet none of whose frames a scene has held this long, or an image no sprite has held
    // this long, gives its pixels back.
    static constexpr double kIdleSeconds = 10;

    RenderStats m_current;
    RenderStats m_lastStats;
};

}  // namespace engine
