// The software path's own compositor: draws a frame's commands with pixman into an image in memory
// and hands the finished image to the SDL renderer's target in one upload. SDL's software
// renderer blends pixel by pixel in C; pixman has SIMD paths for "over" with a solid opacity
// mask, scaled and turned copies and triangle masks, which is where a frame spends its time.
//
// The frame is split into horizontal bands drawn at once on a few threads: each band reads the
// same commands through its own clip and writes only its own rows, so the picture is the same
// whatever the number of bands. The triangles of a frame are worked out once and sorted into the
// bands they touch, so a band spends nothing on what lies in another.
#pragma once

#include <engine/render/Renderer.h>

#include <pixman.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct SDL_Texture;

namespace engine {

class SoftwareCompositor {
public:
    static constexpr int kMostBands = 8;

    // `bands`: how many bands (and threads) draw a frame; 0 takes the machine's cores, up to four,
    // and of those one for each whole or part megapixel of the output.
    explicit SoftwareCompositor(SDL_Renderer* sdl, int bands = 0);
    ~SoftwareCompositor();
    SoftwareCompositor(const SoftwareCompositor&) = delete;
    SoftwareCompositor& operator=(const SoftwareCompositor&) = delete;

    // Whether every command of the frame has a drawing here that matches SDL's; a frame with one
    // that has not (a gradient across a triangle, an opaque triangle) is left to SDL whole.
    bool canDraw(const Renderer& frame) const;
    // Draws the frame's commands into the image and uploads it to the renderer's target. False
    // when the image cannot be made or handed over; nothing was shown then.
    bool draw(const Renderer& frame);
    // The bands drawing the output now.
    int getBandCount() const { return m_activeBands; }
    // Drawing commands of the last frame that no band drew, each hidden under an opaque cover.
    int getHiddenCommands() const { return m_hidden; }

private:
    struct CachedImage {
        // One pixman image per band: a band sets the image's transform as it draws.
        pixman_image_t* images[kMostBands] = {};
        const uint32_t* bits = nullptr;
        uint64_t generation = 0;
        int width = 0, height = 0;
        bool alphaOnly = false;
        bool opaque = false;
        bool used = false;
        // What copies read of the pixels: kOpaque and kWhite flags by source rectangle.
        std::unordered_map<uint64_t, uint8_t> regions;
        // Frames of a sheet as images of their own, by rectangle, one set per band.
        std::unordered_map<uint64_t, pixman_image_t*> parts[kMostBands];
    };
    // A source rectangle whose every pixel is opaque; one whose every pixel is opaque white, so
    // that a copy of it is its tint alone, a solid fill.
    static constexpr uint8_t kOpaque = 1, kWhite = 2;
    // One triangle, or a quad's two, of a geometry command, with what drawing it takes.
    struct Piece {
        enum Kind : uint8_t { Solid, Copy, Frame, Masked };
        Kind kind = Masked;
        int count = 1;
        Color4B color;
        pixman_triangle_t triangles[2];
        pixman_transform_t toTexture;
        pixman_box32_t box;
        double minX = 0, maxX = 0, minY = 0, maxY = 0;
        int cell[4] = {};  // a Frame's rectangle of the sheet
    };
    using Command = Renderer::Command;

    // The rows one thread draws, and its drawing state.
    struct Band {
        int index = 0;
        pixman_image_t* output = nullptr;  // the whole frame image, clipped to the band's rows
        pixman_box32_t rows{0, 0, 0, 0};
        pixman_box32_t clip{0, 0, 0, 0};
        bool clipEmpty = false;
        size_t firstSeen = 0;
        std::vector<uint32_t> scratch;
        std::vector<uint32_t> pieces;  // indices of the frame's pieces that touch these rows, in order
        size_t nextPiece = 0;
    };

    bool ensureOutput(int width, int height);
    bool upload();
    // The texture's pixels as pixman images, made once per texture and kept while it draws.
    CachedImage* imageOf(Texture* texture);
    void dropUnusedImages();
    static void releaseImages(CachedImage& cached);
    // The rectangle `cell` (x, y, w, h) of the image as an image of its own, for band `band`.
    static pixman_image_t* partOf(CachedImage& cached, int band, const int* cell);
    // kOpaque and kWhite of the rectangle `source` (x, y, w, h) of the image, kept per rectangle.
    static uint8_t regionOf(CachedImage& image, const int* source);
    // The pieces of a geometry command, added to m_pieces and to the bins of the bands they touch.
    void preparePieces(const Command& c, CachedImage* texture);
    void drawBand(Band& band);
    // The last command that covers the whole band with opaque pixels: what comes before it in the
    // band cannot be seen (the play scenes stack full-screen skies). 0 when there is none.
    size_t firstSeenCommand(const Band& band) const;
    // The output pixels a copy writes to.
    static pixman_box32_t copyBox(const Command& c);
    void workerLoop(int band);

    void clear(Band& band, const Command& c);
    void clip(Band& band, const Command& c);
    void fill(Band& band, const Command& c);
    void copy(Band& band, const Command& c, CachedImage* texture, uint8_t region);
    void geometry(Band& band, size_t command, CachedImage* texture);

    // Composites `image`, sampled through `toTexture` (output pixels to texture pixels), tinted
    // by `color`, onto the band inside `box`, or into the triangles when there are some.
    void paint(Band& band, pixman_image_t* image, bool alphaOnly, const pixman_transform_t& toTexture,
               const Color4B& color, BlendMode blend, const pixman_box32_t& box, const pixman_triangle_t* triangles,
               int triangleCount);
    void paintSolid(Band& band, const Color4B& color, BlendMode blend, const pixman_triangle_t* triangles,
                    int triangleCount);
    static bool clampBox(const Band& band, pixman_box32_t& box);
    void setBandClip(Band& band, const pixman_box32_t& box);

    SDL_Renderer* m_sdl;
    SDL_Texture* m_stream = nullptr;  // for a target we cannot update directly
    std::vector<uint32_t> m_pixels;
    int m_width = 0, m_height = 0;
    int m_bandCount = 1;    // threads made
    int m_activeBands = 1;  // of those, drawing the output at its size
    bool m_autoBands = false;
    static constexpr long kPixelsPerBand = 1'000'000;
    int m_hidden = 0;
    Band m_bands[kMostBands];
    std::unordered_map<uint64_t, CachedImage> m_images;  // by texture serial
    // The frame being drawn and each command's texture, found before the bands start.
    const Renderer* m_frame = nullptr;
    std::vector<CachedImage*> m_commandImages;
    std::vector<uint8_t> m_commandRegions;  // a copy's source rectangle: kOpaque, kWhite
    std::vector<Piece> m_pieces;
    std::vector<std::pair<uint32_t, uint32_t>> m_commandPieces;  // a geometry command's pieces, first and end

    // The threads of bands 1 and on; band 0 is drawn by the caller.
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_start, m_finished;
    uint64_t m_generation = 0;
    int m_bandsLeft = 0;
    bool m_stopping = false;
};

}  // namespace engine
