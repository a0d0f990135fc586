/*
 * Replays a recorded list of draw commands on the CPU with pixman and hands the finished pixels to
 * an SDL renderer. The calling thread first looks up texture images, classes their regions and
 * cuts triangles into pieces. Horizontal bands of the output, one per thread, then replay the same
 * list side by side, with the calling thread taking band 0. The bands share one pixel buffer but
 * have their own pixman images, because clip and transform are state stored on the image. A mutex,
 * a generation counter and a count of unfinished bands start the workers and tell the caller when
 * all are done.
 */
#include "render/SoftwareCompositor.h"

#include <engine/base/Log.h>
#include <engine/render/Texture.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Normal and Premultiplied share one operator because colours and texture pixels reach pixman
// already multiplied by their alpha. Opaque becomes SRC, which overwrites the output, alpha
// included.
pixman_op_t opFor(BlendMode blend) {
    switch (blend) {
    case BlendMode::Additive: return PIXMAN_OP_ADD;
    case BlendMode::Opaque: return PIXMAN_OP_SRC;
    case BlendMode::Normal:
    case BlendMode::Premultiplied: break;
    }
    return PIXMAN_OP_OVER;
}

// Multiplies two bytes with a rounded division by 255 made of shifts, then widens to pixman's 16
// bits by repeating the byte. For c = 128 and a = 128: t = 16512, (16512 + 64) >> 8 = 64, and 64 *
// 257 = 0x4040.
uint16_t premultiplied16(uint8_t c, uint8_t a) {
    const uint32_t t = static_cast<uint32_t>(c) * a + 128;
    return static_cast<uint16_t>(((t + (t >> 8)) >> 8) * 257);
}

// Alpha itself is just widened: 255 * 257 = 65535, pixman's full value.
pixman_color_t premultipliedColor(const Color4B& c) {
    return {premultiplied16(c.r, c.a), premultiplied16(c.g, c.a), premultiplied16(c.b, c.a),
            static_cast<uint16_t>(c.a * 257)};
}

// One solid colour as a source or a mask, released when it goes.
struct Solid {
    explicit Solid(const pixman_color_t& color) : image(pixman_image_create_solid_fill(&color)) {}
    // The creation may have failed, so the image can be null here and users of the struct have to
    // reckon with that.
    ~Solid() {
        if (image) pixman_image_unref(image);
    }
    // A copy would share the pointer and drop the same reference twice.
    Solid(const Solid&) = delete;
    Solid& operator=(const Solid&) = delete;
    pixman_image_t* image;
};

// Builds an affine mapping u = a·x + b·y + c, v = d·x + e·y + f in pixman's 16.16 fixed point. In
// this code x and y are output pixels and u and v texture pixels, the direction in which pixman
// reads a transformed source.
pixman_transform_t toFixed(double a, double b, double c, double d, double e, double f) {
    pixman_f_transform_t t;
    t.m[0][0] = a, t.m[0][1] = b, t.m[0][2] = c;
    t.m[1][0] = d, t.m[1][1] = e, t.m[1][2] = f;
    t.m[2][0] = 0, t.m[2][1] = 0, t.m[2][2] = 1;
    pixman_transform_t fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &t);
    return fixed;
}

bool sameColor(const uint8_t* a, const uint8_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

pixman_point_fixed_t fixedPoint(const float* xy) {
    return {pixman_double_to_fixed(xy[0]), pixman_double_to_fixed(xy[1])};
}

// Two triangles (a, b, c) and (a, c, d) whose four corners lie on two columns and two rows.
bool isUprightQuad(const float* xy, const int* t) {
    // The fourth corner is t[5], so the caller must already know that t[3] repeats t[0] and t[4]
    // repeats t[2]. The comparisons are exact: a quad turned by even a tiny angle fails. The two
    // cases are a first edge that runs vertically or horizontally.
    const float* a = xy + 2 * t[0];
    const float* b = xy + 2 * t[1];
    const float* c = xy + 2 * t[2];
    const float* d = xy + 2 * t[5];
    return (a[0] == b[0] && b[1] == c[1] && c[0] == d[0] && d[1] == a[1]) ||
           (a[1] == b[1] && b[0] == c[0] && c[1] == d[1] && d[0] == a[0]);
}

// The whole-texel rectangle (x, y, w, h) of the texture that a quad's four corners map to, when
// they map to the corners of one.
bool frameOfQuad(const float* uv, const int* t, double tw, double th, int* frame) {
    // Corners are taken in the order a, b, c, d, as in isUprightQuad, with the same demand on the
    // indices. The frame array is written only when the function returns true.
    double u[4], v[4];
    const int corner[4] = {t[0], t[1], t[2], t[5]};
    for (int k = 0; k < 4; ++k) u[k] = uv[2 * corner[k]] * tw, v[k] = uv[2 * corner[k] + 1] * th;
    // A thousandth of a texel absorbs float error in the coordinates: 0.25 on a 256 wide texture
    // gives 64, and 63.9995 would still count as 64.
    auto same = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
    const bool rectangle = (same(u[0], u[1]) && same(v[1], v[2]) && same(u[2], u[3]) && same(v[3], v[0])) ||
                           (same(v[0], v[1]) && same(u[1], u[2]) && same(v[2], v[3]) && same(u[3], u[0]));
    if (!rectangle) return false;
    // Corners a and c are opposite each other, so their minimum and maximum give the rectangle
    // even when the quad shows it mirrored or turned.
    const double x1 = std::min(u[0], u[2]), x2 = std::max(u[0], u[2]);
    const double y1 = std::min(v[0], v[2]), y2 = std::max(v[0], v[2]);
    const double ends[4] = {x1, y1, x2, y2};
    int whole[4];
    for (int k = 0; k < 4; ++k) {
        whole[k] = static_cast<int>(std::lround(ends[k]));
        if (!same(ends[k], whole[k])) return false;
    }
    // Frames that reach outside the texture or have no area are refused, so partOf can point
    // straight into the texture's pixels.
    if (whole[0] < 0 || whole[1] < 0 || whole[2] > tw || whole[3] > th || whole[0] >= whole[2] || whole[1] >= whole[3])
        return false;
    frame[0] = whole[0], frame[1] = whole[1], frame[2] = whole[2] - whole[0], frame[3] = whole[3] - whole[1];
    return true;
}

}  // namespace

SoftwareCompositor::SoftwareCompositor(SDL_Renderer* sdl, int bands) : m_sdl(sdl) {
    m_autoBands = bands <= 0;
    // hardware_concurrency may return 0 when the number is unknown; the inner max turns that into
    // one band. Left to choose, no more than four are taken.
    if (bands <= 0) bands = static_cast<int>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    m_bandCount = std::min(bands, kMostBands);
    m_activeBands = m_bandCount;
    for (int i = 0; i < m_bandCount; ++i) m_bands[i].index = i;
    // Worker i serves band i for the life of the object. Band 0 has no worker, as the thread that
    // calls draw() paints it.
    for (int i = 1; i < m_bandCount; ++i) m_workers.emplace_back([this, i] { workerLoop(i); });
}

SoftwareCompositor::~SoftwareCompositor() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        m_stopping = true;
    }
    m_start.notify_all();
    // Workers must have ended before the images below are released, since drawBand works on them.
    for (std::thread& worker : m_workers) worker.join();
    for (auto& [serial, cached] : m_images) releaseImages(cached);
    for (Band& band : m_bands)
        if (band.output) pixman_image_unref(band.output);
    if (m_stream) SDL_DestroyTexture(m_stream);
}

void SoftwareCompositor::workerLoop(int index) {
    // The last generation this worker woke for. Comparing it with m_generation makes spurious
    // wake-ups harmless and catches a start that was signalled before the worker began to wait.
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping) return;
            seen = m_generation;
            if (index >= m_activeBands) continue;  // this frame takes fewer bands
        }
        // Drawn without the lock, so the bands run at the same time.
        drawBand(m_bands[index]);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Whichever worker brings the count to zero wakes draw(). Counting under the mutex
            // also makes the pixels written by the bands visible to the waiting thread.
            if (--m_bandsLeft > 0) continue;
        }
        m_finished.notify_one();
    }
}

// Tells whether every command in the frame is of a sort drawn here. draw() does not repeat these
// tests, and preparePieces relies on them: it takes a triangle's colour from its first corner.
bool SoftwareCompositor::canDraw(const Renderer& frame) const {
    for (const Command& c : frame.m_commands) {
        if (c.kind == Command::Copy && c.blend == BlendMode::Opaque && !(c.color == Color4B::WHITE)) return false;
        if (c.kind != Command::Geometry) continue;
        // SDL writes opaque triangles without a mask; a gradient it interpolates. Neither is ours.
        if (c.blend == BlendMode::Opaque) return false;
        // Indices count from the command's own first vertex, so the colour pointer is moved there
        // before they are applied.
        const int* indices = &frame.m_indices[static_cast<size_t>(c.firstIndex)];
        const uint8_t* colors = &frame.m_colors[4 * static_cast<size_t>(c.firstVertex)];
        for (int i = 0; i + 2 < c.indexCount; i += 3) {
            const uint8_t* first = colors + 4 * indices[i];
            if (!sameColor(first, colors + 4 * indices[i + 1]) || !sameColor(first, colors + 4 * indices[i + 2]))
                return false;
        }
    }
    return true;
}

// Returns at once while the size stays the same. Otherwise the old images go first, because they
// point into m_pixels, which the assignment below may move.
bool SoftwareCompositor::ensureOutput(int width, int height) {
    if (m_bands[0].output && width == m_width && height == m_height) return true;
    for (Band& band : m_bands) {
        if (band.output) pixman_image_unref(band.output);
        band.output = nullptr;
    }
    // Zero until all the images exist, so that after a failure the next call does not take the
    // early return but tries again.
    m_width = m_height = 0;
    m_pixels.assign(static_cast<size_t>(width) * height, 0xff000000u);
    // Left to choose, a frame takes a thread for each whole or part megapixel: below that, waking
    // and waiting for another thread costs more CPU than it saves.
    if (m_autoBands) {
        const long pixels = static_cast<long>(width) * height;
        // Division rounded up: two and a half times kPixelsPerBand gives 3 bands, provided
        // m_bandCount allows that many.
        m_activeBands = static_cast<int>(std::clamp<long>((pixels + kPixelsPerBand - 1) / kPixelsPerBand, 1, m_bandCount));
    }
    for (int i = 0; i < m_activeBands; ++i) {
        Band& band = m_bands[i];
        // Every band's image spans the whole output over the same memory, so drawing coordinates
        // need no shift per band. It is the clip set by setBandClip that keeps a band to its rows.
        band.output = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, m_pixels.data(), width * 4);
        if (!band.output) return false;
        // One band ends where the next begins, so no row is missed or drawn twice. A height of 10
        // in 3 bands gives rows 0 to 3, 3 to 6 and 6 to 10, ends excluded.
        band.rows = {0, height * i / m_activeBands, width, height * (i + 1) / m_activeBands};
    }
    m_width = width, m_height = height;
    // It was made for the old size; upload() creates a new one when it needs it.
    if (m_stream) SDL_DestroyTexture(m_stream);
    m_stream = nullptr;
    return true;
}

// Order matters: the output size fixes the bands' rows, images must exist before regions and
// pieces are worked out, and the bands start only after all of that. Returns false when there is
// no usable output size, when the band images cannot be made or when the upload fails.
bool SoftwareCompositor::draw(const Renderer& frame) {
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(m_sdl, &width, &height) != 0 || width <= 0 || height <= 0) return false;
    if (!ensureOutput(width, height)) return false;
    // Textures are looked up and triangles worked out here, on the calling thread; the bands only
    // read them.
    for (auto& [serial, cached] : m_images) cached.used = false;
    const size_t count = frame.m_commands.size();
    m_commandImages.assign(count, nullptr);
    m_commandRegions.assign(count, 0);
    m_commandPieces.assign(count, {0, 0});
    m_pieces.clear();
    for (int i = 0; i < m_activeBands; ++i) m_bands[i].pieces.clear(), m_bands[i].nextPiece = 0;
    // preparePieces, firstSeenCommand and drawBand read the commands through this pointer, so it
    // is set before the first of them and cleared once the bands are done.
    m_frame = &frame;
    for (size_t i = 0; i < count; ++i) {
        const Command& c = frame.m_commands[i];
        // A texture without pixels leaves a null here, and the command then draws nothing.
        if ((c.kind == Command::Copy || c.kind == Command::Geometry) && c.texture) m_commandImages[i] = imageOf(c.texture);
        if (c.kind == Command::Copy && m_commandImages[i]) m_commandRegions[i] = regionOf(*m_commandImages[i], c.source);
        if (c.kind == Command::Geometry && (!c.texture || m_commandImages[i])) {
            // The command's pieces are the half-open range from first to second in m_pieces.
            // Commands without pieces keep 0, 0.
            m_commandPieces[i].first = static_cast<uint32_t>(m_pieces.size());
            preparePieces(c, m_commandImages[i]);
            m_commandPieces[i].second = static_cast<uint32_t>(m_pieces.size());
        }
    }
    size_t hiddenEverywhere = frame.m_commands.size();
    for (int i = 0; i < m_activeBands; ++i) {
        m_bands[i].firstSeen = firstSeenCommand(m_bands[i]);
        // The smallest value counts, since a command is skipped for good only if all bands hide
        // it. With first seen commands 7 and 4, commands 0 to 3 are hidden everywhere.
        hiddenEverywhere = std::min(hiddenEverywhere, m_bands[i].firstSeen);
    }
    m_hidden = 0;
    for (size_t i = 0; i < hiddenEverywhere; ++i)
        if (frame.m_commands[i].kind != Command::Clip && frame.m_commands[i].kind != Command::Clear) ++m_hidden;
    if (m_activeBands > 1) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // One less than the active bands, because this thread draws band 0 itself. Count and
            // generation change under one lock, so a woken worker finds both new.
            m_bandsLeft = m_activeBands - 1;
            ++m_generation;
        }
        m_start.notify_all();
    }
    drawBand(m_bands[0]);
    if (m_activeBands > 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Nothing the bands read may change before this wait ends: the frame, the pieces and the
        // cached images are all in use until then.
        m_finished.wait(lock, [&] { return m_bandsLeft == 0; });
    }
    m_frame = nullptr;
    // Only now, as the bands held pointers to the cached images.
    dropUnusedImages();
    return upload();
}

// Finds the last command that certainly paints the band's every pixel, so that drawBand can skip
// what lies under it. Returns 0 when nothing covers the band, which hides nothing. The clip has to
// be followed on the way, because a cover under a narrower clip is no cover.
size_t SoftwareCompositor::firstSeenCommand(const Band& band) const {
    const std::vector<Command>& commands = m_frame->m_commands;
    auto covers = [&band](const pixman_box32_t& box) {
        return box.x1 <= band.rows.x1 && box.y1 <= band.rows.y1 && box.x2 >= band.rows.x2 && box.y2 >= band.rows.y2;
    };
    size_t first = 0;
    bool wholeClip = true;  // the clip lets the whole band through
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        switch (c.kind) {
        // A clear resets the clip, just as clear() does when it is drawn.
        case Command::Clear: wholeClip = true; break;
        case Command::Clip:
            // The clip stays in force until the next clip or clear, so one that cuts into the band
            // rules out all covers up to there.
            wholeClip = covers({c.source[0], c.source[1], c.source[0] + c.source[2], c.source[1] + c.source[3]});
            break;
        case Command::Fill:
            // Opaque overwrites whatever its alpha, so it hides what is below even when half
            // transparent. Additive keeps what is below and can't hide it.
            if (wholeClip && (c.color.a == 255 || c.blend == BlendMode::Opaque) && c.blend != BlendMode::Additive) {
                const int x = static_cast<int>(c.target[0]), y = static_cast<int>(c.target[1]);
                if (covers({x, y, x + std::max(1, static_cast<int>(c.target[2])),
                            y + std::max(1, static_cast<int>(c.target[3]))}))
                    first = i;
            }
            break;
        case Command::Copy:
            // Nearest sampling inside a whole-texel source rectangle reads only the texture's own
            // pixels, all of them opaque here.
            if (wholeClip && c.color.a == 255 && c.blend != BlendMode::Additive && m_commandImages[i] &&
                (m_commandRegions[i] & kOpaque) && covers(copyBox(c)))
                first = i;
            break;
        // Triangles are not tested as covers; at worst something hidden gets drawn.
        case Command::Geometry: break;
        }
    }
    return first;
}

// The output rectangle a copy touches. Any angle other than 0 is treated as a quarter turn.
pixman_box32_t SoftwareCompositor::copyBox(const Command& c) {
    if (c.angle == 0) {
        const int dx = static_cast<int>(c.target[0]), dy = static_cast<int>(c.target[1]);
        const int dw = std::max(1, static_cast<int>(c.target[2])), dh = std::max(1, static_cast<int>(c.target[3]));
        return {dx, dy, dx + dw, dy + dh};
    }
    // The turned rectangle keeps the target's centre and swaps its sides. A target at (10, 20) of
    // 40 x 20 has its centre at (30, 30) and becomes a box from (20, 10) to (40, 50).
    const double w = c.target[2], h = c.target[3];
    const int ox = static_cast<int>(std::lround(c.target[0] + (w - h) / 2));
    const int oy = static_cast<int>(std::lround(c.target[1] + (h - w) / 2));
    return {ox, oy, ox + static_cast<int>(std::lround(h)), oy + static_cast<int>(std::lround(w))};
}

// Replays the commands in order for one band, on a worker or on the calling thread. It changes
// only the band's own state and images and reads the rest, which was prepared beforehand.
void SoftwareCompositor::drawBand(Band& band) {
    setBandClip(band, band.rows);
    const std::vector<Command>& commands = m_frame->m_commands;
    const size_t first = band.firstSeen;
    for (size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        if (i < first) {
            // Hidden below a later cover: only the clip it leaves matters.
            if (c.kind == Command::Clip) clip(band, c);
            // The skipped clear still has to undo an earlier clip, without painting its
            // background.
            if (c.kind == Command::Clear) setBandClip(band, band.rows);
            continue;
        }
        switch (c.kind) {
        case Command::Clear: clear(band, c); break;
        case Command::Clip: clip(band, c); break;
        case Command::Fill: fill(band, c); break;
        case Command::Copy:
            if (m_commandImages[i]) copy(band, c, m_commandImages[i], m_commandRegions[i]);
            break;
        case Command::Geometry:
            // As on SDL: a texture that cannot be had draws nothing (and has no pieces).
            geometry(band, i, m_commandImages[i]);
            break;
        }
    }
}

// Cuts the area to the band's rows and makes that the clip. With rows 270 to 540, an area from y =
// 200 to 400 leaves 270 to 400.
void SoftwareCompositor::setBandClip(Band& band, const pixman_box32_t& area) {
    pixman_box32_t box{std::max(area.x1, band.rows.x1), std::max(area.y1, band.rows.y1),
                       std::min(area.x2, band.rows.x2), std::min(area.y2, band.rows.y2)};
    band.clipEmpty = box.x1 >= box.x2 || box.y1 >= box.y2;
    // The image keeps its former clip region in this case, so drawing code must look at clipEmpty,
    // as clampBox does, before it paints.
    if (band.clipEmpty) return;
    band.clip = box;
    pixman_region32_t region;
    pixman_region32_init_rect(&region, box.x1, box.y1, static_cast<unsigned>(box.x2 - box.x1),
                              static_cast<unsigned>(box.y2 - box.y1));
    // pixman copies the region, so the local one can be released straight away.
    pixman_image_set_clip_region32(band.output, &region);
    pixman_region32_fini(&region);
}

// Writes straight into the current render target if its format and size match the buffer.
// Otherwise the pixels go through a streaming texture that is drawn over the whole target.
bool SoftwareCompositor::upload() {
    SDL_Texture* target = SDL_GetRenderTarget(m_sdl);
    Uint32 format = 0;
    int w = 0, h = 0;
    // The frame image the view draws into takes the pixels as they are: one copy.
    if (target && SDL_QueryTexture(target, &format, nullptr, &w, &h) == 0 && format == SDL_PIXELFORMAT_ARGB8888 &&
        w == m_width && h == m_height)
        return SDL_UpdateTexture(target, nullptr, m_pixels.data(), m_width * 4) == 0;
    if (!m_stream) {
        m_stream = SDL_CreateTexture(m_sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, m_width, m_height);
        if (!m_stream) {
            log("renderer: cannot create a %d x %d frame upload: %s", m_width, m_height, SDL_GetError());
            return false;
        }
        // Without blending the frame replaces the target's pixels, alpha included.
        SDL_SetTextureBlendMode(m_stream, SDL_BLENDMODE_NONE);
    }
    if (SDL_UpdateTexture(m_stream, nullptr, m_pixels.data(), m_width * 4) != 0) return false;
    // A clip rectangle left over on the renderer would cut the frame. It is not put back
    // afterwards.
    SDL_RenderSetClipRect(m_sdl, nullptr);
    return SDL_RenderCopy(m_sdl, m_stream, nullptr, nullptr) == 0;
}

// Finds or builds the pixman images for a texture and marks them used for this frame. Returns null
// if the texture has no pixels or an image cannot be made. Called on the calling thread only, as
// it changes the shared m_images.
SoftwareCompositor::CachedImage* SoftwareCompositor::imageOf(Texture* texture) {
    bool alphaOnly = false, opaque = false;
    const uint32_t* bits = texture->getPremultipliedPixels(&alphaOnly, &opaque);
    if (!bits) return nullptr;
    CachedImage& cached = m_images[texture->getSerial()];
    // Pixels drawn anew (a glyph page's) may change what a rectangle holds.
    if (cached.generation != texture->getGeneration()) cached.regions.clear();
    cached.generation = texture->getGeneration();
    // The images wrap the texture's buffer without copying it, so a new buffer makes them, and the
    // parts cut from them, useless.
    if (cached.images[0] && cached.bits != bits) {
        cached.regions.clear();
        releaseImages(cached);
    }
    if (!cached.images[0]) {
        cached.width = texture->getPixelsWide(), cached.height = texture->getPixelsHigh();
        // One image per band, since paint() sets a transform on it and bands run at once. All
        // m_bandCount are made, not just the active ones, so a later size with more bands finds
        // them ready.
        for (int i = 0; i < m_bandCount; ++i) {
            cached.images[i] = pixman_image_create_bits(PIXMAN_a8r8g8b8, cached.width, cached.height,
                                                        const_cast<uint32_t*>(bits), cached.width * 4);
            if (!cached.images[i]) {
                // Either all bands have an image or the entry goes, so checking images[0] is
                // enough elsewhere.
                releaseImages(cached);
                m_images.erase(texture->getSerial());
                return nullptr;
            }
            pixman_image_set_filter(cached.images[i], PIXMAN_FILTER_NEAREST, nullptr, 0);
        }
        cached.bits = bits;
    }
    // Taken anew on each call, since the pixels can change while the buffer stays the same.
    cached.alphaOnly = alphaOnly;
    cached.opaque = opaque;
    cached.used = true;
    return &cached;
}

// Releases the images of textures that this frame did not draw, so the cache does not grow with
// every texture ever shown. A texture that returns later gets new images.
void SoftwareCompositor::dropUnusedImages() {
    for (auto it = m_images.begin(); it != m_images.end();) {
        if (it->second.used) {
            ++it;
            continue;
        }
        releaseImages(it->second);
        it = m_images.erase(it);
    }
}

// Leaves the entry empty but usable: the pointers are null and the part lists cleared. The region
// flags are left to the caller.
void SoftwareCompositor::releaseImages(CachedImage& cached) {
    for (pixman_image_t*& image : cached.images) {
        if (image) pixman_image_unref(image);
        image = nullptr;
    }
    for (auto& parts : cached.parts) {
        for (auto& [cell, image] : parts) pixman_image_unref(image);
        parts.clear();
    }
}

// Returns an image of one frame of the sheet, made on first use and then kept. Lists are separate
// per band, so bands can add to them without a lock. The key packs x, y, width and height into 16
// bits apiece.
pixman_image_t* SoftwareCompositor::partOf(CachedImage& cached, int band, const int* cell) {
    const uint64_t key = static_cast<uint64_t>(cell[0]) << 48 | static_cast<uint64_t>(cell[1]) << 32 |
                         static_cast<uint64_t>(cell[2]) << 16 | static_cast<uint64_t>(cell[3]);
    auto& parts = cached.parts[band];
    if (auto found = parts.find(key); found != parts.end()) return found->second;
    // The part shares the texture's memory: it starts at the frame's first pixel and keeps the
    // whole texture's row length. In a 256 wide texture, a frame at (64, 32) starts at pixel 32 *
    // 256 + 64 = 8256.
    pixman_image_t* part =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, cell[2], cell[3],
                                 const_cast<uint32_t*>(cached.bits) + cell[1] * cached.width + cell[0], cached.width * 4);
    if (!part) return nullptr;
    pixman_image_set_filter(part, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // A sheet's frames are few; a texture cut into ever new frames starts its list again.
    if (parts.size() >= 256) {
        for (auto& [unused, image] : parts) pixman_image_unref(image);
        parts.clear();
    }
    // Stored after the list may have been emptied, so the part about to be returned is not
    // released with the others.
    parts[key] = part;
    return part;
}

// Tells whether a source rectangle is wholly opaque, and wholly opaque white, by scanning its
// pixels once and remembering the answer. An opaque texture needs no scan. The answers stay valid
// until imageOf sees a new generation or buffer.
uint8_t SoftwareCompositor::regionOf(CachedImage& image, const int* source) {
    if (image.opaque) return image.alphaOnly ? kOpaque | kWhite : kOpaque;
    const int x1 = std::max(0, source[0]), y1 = std::max(0, source[1]);
    const int x2 = std::min(image.width, source[0] + source[2]), y2 = std::min(image.height, source[1] + source[3]);
    if (x1 >= x2 || y1 >= y2) return 0;
    const uint64_t key = static_cast<uint64_t>(x1) << 48 | static_cast<uint64_t>(y1) << 32 |
                         static_cast<uint64_t>(x2 - x1) << 16 | static_cast<uint64_t>(y2 - y1);
    if (auto found = image.regions.find(key); found != image.regions.end()) return found->second;
    // A sheet's frames are few; a texture drawn by ever new rectangles starts its list again.
    if (image.regions.size() >= 256) image.regions.clear();
    // Running ANDs over the pixels. After 0xffffffff and 0xff80ffff, the alpha bits are still full
    // but the whole value is not: opaque, not white. The scan stops after the row in which both
    // have failed.
    uint32_t all = 0xffffffffu, alpha = 0xff000000u;
    for (int y = y1; y < y2 && (all == 0xffffffffu || alpha == 0xff000000u); ++y) {
        const uint32_t* row = image.bits + static_cast<size_t>(y) * image.width;
        for (int x = x1; x < x2; ++x) all &= row[x], alpha &= row[x];
    }
    const uint8_t flags = static_cast<uint8_t>((alpha == 0xff000000u ? kOpaque : 0) | (all == 0xffffffffu ? kWhite : 0));
    image.regions[key] = flags;
    return flags;
}

// Cuts the box to the band's clip in place. A false result means nothing is left to paint, and the
// box must not be used.
bool SoftwareCompositor::clampBox(const Band& band, pixman_box32_t& box) {
    if (band.clipEmpty) return false;
    box.x1 = std::max(box.x1, band.clip.x1), box.y1 = std::max(box.y1, band.clip.y1);
    box.x2 = std::min(box.x2, band.clip.x2), box.y2 = std::min(box.y2, band.clip.y2);
    return box.x1 < box.x2 && box.y1 < box.y2;
}

void SoftwareCompositor::clear(Band& band, const Command& c) {
    // Comes first so that an earlier clip does not limit the clear, and so that commands after it
    // start with the whole band.
    setBandClip(band, band.rows);
    const pixman_color_t black{0, 0, 0, 0xffff};
    // The background's rectangle may be smaller than the output, so the rest of the band is made
    // black.
    pixman_image_fill_boxes(PIXMAN_OP_SRC, band.output, &black, 1, &band.rows);
    // As SDL draws it: the background's colour written as it is, alpha and all.
    const pixman_color_t background{static_cast<uint16_t>(c.color.r * 257), static_cast<uint16_t>(c.color.g * 257),
                                    static_cast<uint16_t>(c.color.b * 257), static_cast<uint16_t>(c.color.a * 257)};
    pixman_box32_t box{static_cast<int>(c.target[0]), static_cast<int>(c.target[1]),
                       static_cast<int>(c.target[0]) + std::max(1, static_cast<int>(c.target[2])),
                       static_cast<int>(c.target[1]) + std::max(1, static_cast<int>(c.target[3]))};
    if (!clampBox(band, box)) return;
    pixman_image_fill_boxes(PIXMAN_OP_SRC, band.output, &background, 1, &box);
}

// The new clip replaces the former one and is not intersected with it.
void SoftwareCompositor::clip(Band& band, const Command& c) {
    setBandClip(band, {c.source[0], c.source[1], c.source[0] + c.source[2], c.source[1] + c.source[3]});
}

void SoftwareCompositor::fill(Band& band, const Command& c) {
    // SDL takes a float rectangle's corner and size to whole pixels separately, at least one wide.
    const int x = static_cast<int>(c.target[0]), y = static_cast<int>(c.target[1]);
    // Corner 10.7 and width 5.6 give pixels 10 to 14. Truncating the right edge, 16.3, would have
    // given one pixel more.
    pixman_box32_t box{x, y, x + std::max(1, static_cast<int>(c.target[2])), y + std::max(1, static_cast<int>(c.target[3]))};
    if (!clampBox(band, box)) return;
    const pixman_color_t color = premultipliedColor(c.color);
    pixman_image_fill_boxes(opFor(c.blend), band.output, &color, 1, &box);
}

// Paints a texture rectangle upright or a quarter turned, by building the mapping from output
// pixels back to texture pixels and passing it to paint().
void SoftwareCompositor::copy(Band& band, const Command& c, CachedImage* texture, uint8_t region) {
    if (region & kWhite) {
        // Opaque white tinted is the tint itself: a fill, however the image is scaled or turned.
        pixman_box32_t box = copyBox(c);
        if (!clampBox(band, box)) return;
        const pixman_color_t color = premultipliedColor(c.color);
        pixman_image_fill_boxes(opFor(c.blend), band.output, &color, 1, &box);
        return;
    }
    // Opaque pixels at full opacity replace what is below: written, not blended.
    const BlendMode blend =
        (region & kOpaque) && c.blend == BlendMode::Normal && c.color == Color4B::WHITE ? BlendMode::Opaque : c.blend;
    const double sx = c.source[0], sy = c.source[1], sw = c.source[2], sh = c.source[3];
    const bool flipH = (c.flip & SDL_FLIP_HORIZONTAL) != 0, flipV = (c.flip & SDL_FLIP_VERTICAL) != 0;
    pixman_transform_t toTexture;
    pixman_box32_t box;
    box = copyBox(c);
    if (c.angle == 0) {
        const int dx = box.x1, dy = box.y1, dw = box.x2 - box.x1, dh = box.y2 - box.y1;
        // Texture pixels per output pixel. With sx = 32, sw = 16, dx = 100 and dw = 32, kx is 0.5
        // and the pixel centre 100.5 reads u = 32.25; flipped it reads 47.75.
        const double kx = sw / dw, ky = sh / dh;
        // u = sx + x·kx with x counted from the left edge, or from the right one when flipped.
        toTexture = toFixed(flipH ? -kx : kx, 0, flipH ? sx + (dx + dw) * kx : sx - dx * kx,  //
                            0, flipV ? -ky : ky, flipV ? sy + (dy + dh) * ky : sy - dy * ky);
    } else {
        // Turned a quarter round clockwise about the target's centre, after the flips: the shown
        // rectangle is the target's height wide, and a shown point (px, py) from its corner comes
        // from the unturned target's (py, h - px).
        const double w = c.target[2], h = c.target[3];
        const int ox = box.x1, oy = box.y1;
        const double ku = sw / w, kv = sh / h;
        // x = Y - oy (or w minus that), y = h - (X - ox) (or h minus that).
        const double uY = flipH ? -ku : ku, uC = flipH ? sx + (w + oy) * ku : sx - oy * ku;
        const double vX = flipV ? kv : -kv, vC = flipV ? sy - ox * kv : sy + (h + ox) * kv;
        // For an unscaled 40 x 20 source at (0, 0) and a target there of the same size, the box
        // starts at (10, -10), with u = Y + 10 and v = 30 - X. The shown top left pixel reads
        // (0.5, 19.5), the source's bottom left, as a clockwise turn should.
        toTexture = toFixed(0, uY, uC, vX, 0, vC);
    }
    paint(band, texture->images[band.index], texture->alphaOnly, toTexture, c.color, blend, box, nullptr, 0);
}

// Cuts a geometry command into pieces of one triangle or a joined quad, chooses the cheapest way
// to paint each and files it with the bands it reaches. Needs m_frame and the bands' rows to be
// set. A null texture means plain coloured triangles.
void SoftwareCompositor::preparePieces(const Command& c, CachedImage* texture) {
    const Renderer& frame = *m_frame;
    const float* xy = &frame.m_xy[2 * static_cast<size_t>(c.firstVertex)];
    const float* uv = &frame.m_uv[2 * static_cast<size_t>(c.firstVertex)];
    const uint8_t* colors = &frame.m_colors[4 * static_cast<size_t>(c.firstVertex)];
    const int* indices = &frame.m_indices[static_cast<size_t>(c.firstIndex)];
    const double tw = texture ? texture->width : 0, th = texture ? texture->height : 0;
    for (int i = 0; i + 2 < c.indexCount;) {
        const int* t = indices + i;
        Piece piece;
        piece.triangles[0] = {fixedPoint(xy + 2 * t[0]), fixedPoint(xy + 2 * t[1]), fixedPoint(xy + 2 * t[2])};
        piece.color = Color4B(colors[4 * t[0]], colors[4 * t[0] + 1], colors[4 * t[0] + 2], colors[4 * t[0] + 3]);
        // Output pixels to texture pixels, from the triangle's corners.
        const double x0 = xy[2 * t[0]], y0 = xy[2 * t[0] + 1];
        const double ax = xy[2 * t[1]] - x0, ay = xy[2 * t[1] + 1] - y0;
        const double bx = xy[2 * t[2]] - x0, by = xy[2 * t[2] + 1] - y0;
        // Twice the triangle's signed area. Near zero the mapping cannot be solved, and m stays
        // all zero.
        const double det = ax * by - bx * ay;
        double m[6] = {};
        if (texture && std::fabs(det) > 1e-9) {
            const double u0 = uv[2 * t[0]] * tw, v0 = uv[2 * t[0] + 1] * th;
            const double au = uv[2 * t[1]] * tw - u0, av = uv[2 * t[1] + 1] * th - v0;
            const double bu = uv[2 * t[2]] * tw - u0, bv = uv[2 * t[2] + 1] * th - v0;
            // Solves for the mapping that takes the two edges to their texture edges. Corners (0,
            // 0), (10, 0), (0, 10) with u = 0, 20, 0 give det = 100, m[0] = 200 / 100 = 2 and m[1]
            // = 0, so u = 2x.
            m[0] = (au * by - bu * ay) / det, m[1] = (bu * ax - au * bx) / det;
            m[3] = (av * by - bv * ay) / det, m[4] = (bv * ax - av * bx) / det;
            // Offsets that make the first corner land exactly on its own texture point.
            m[2] = u0 - m[0] * x0 - m[1] * y0, m[5] = v0 - m[3] * x0 - m[4] * y0;
        }
        // A quad's second half (first, third and a fourth corner) with the same colour and mapping
        // goes in the same composite.
        if (i + 5 < c.indexCount && t[3] == t[0] && t[4] == t[2] &&
            sameColor(colors + 4 * t[0], colors + 4 * t[5])) {
            // The mapping came from the first triangle, so the fourth corner is put through it and
            // must land within 0.01 texel of its own coordinates. If not, the second triangle
            // becomes a piece of its own in the next round.
            const double x3 = xy[2 * t[5]], y3 = xy[2 * t[5] + 1];
            const bool sameMapping = !texture || (std::fabs(m[0] * x3 + m[1] * y3 + m[2] - uv[2 * t[5]] * tw) < 0.01 &&
                                                  std::fabs(m[3] * x3 + m[4] * y3 + m[5] - uv[2 * t[5] + 1] * th) < 0.01);
            if (sameMapping) {
                piece.triangles[1] = {fixedPoint(xy + 2 * t[3]), fixedPoint(xy + 2 * t[4]), fixedPoint(xy + 2 * t[5])};
                piece.count = 2;
            }
        }
        double minX = x0, maxX = x0, minY = y0, maxY = y0;
        for (int k = 1; k < 3 * piece.count; ++k) {
            const int v = t[k];
            minX = std::min<double>(minX, xy[2 * v]), maxX = std::max<double>(maxX, xy[2 * v]);
            minY = std::min<double>(minY, xy[2 * v + 1]), maxY = std::max<double>(maxY, xy[2 * v + 1]);
        }
        // Advanced before the checks below, because a continue would otherwise look at the same
        // triangle forever.
        i += 3 * piece.count;
        // With alpha 0 the premultiplied colour is all zero, which changes nothing when blended or
        // added.
        if (piece.color.a == 0 && c.blend != BlendMode::Opaque) continue;
        // An infinite bound makes the sum infinite or NaN, so one test covers all four before they
        // are cast to int below.
        if (!std::isfinite(minX + maxX + minY + maxY)) continue;
        piece.minX = minX, piece.maxX = maxX, piece.minY = minY, piece.maxY = maxY;
        if (!texture) {
            piece.kind = Piece::Solid;
        } else if (std::fabs(det) <= 1e-9 && piece.count == 1) {
            continue;  // no area
        } else if (piece.count == 2 && m[1] == 0 && m[3] == 0 && isUprightQuad(xy, t)) {
            // An upright quad: SDL draws it as a copy into the rectangle whose corner and size it
            // takes to whole pixels apart, so a particle lands on the same pixels here.
            const int x = static_cast<int>(minX), y = static_cast<int>(minY);
            // Bounds 10.6 to 14.4 give x = 10 and a width of 3, from 3.8 truncated.
            const int w = std::max(1, static_cast<int>(maxX - minX)), h = std::max(1, static_cast<int>(maxY - minY));
            // The texture coordinates at the exact edges are spread over the whole-pixel
            // rectangle, so it shows the full strip despite the rounding. A mirrored quad simply
            // gets a negative step.
            const double uL = m[0] * minX + m[2], uR = m[0] * maxX + m[2];
            const double vT = m[4] * minY + m[5], vB = m[4] * maxY + m[5];
            const double ku = (uR - uL) / w, kv = (vB - vT) / h;
            piece.kind = Piece::Copy;
            piece.toTexture = toFixed(ku, 0, uL - x * ku, 0, kv, vT - y * kv);
            piece.box = {x, y, x + w, y + h};
        } else {
            // Rounded outwards with a spare pixel on the far side: 10.2 to 20.1 becomes 10 to 22.
            // The mask or the frame's clear surroundings decide what is really painted.
            piece.box = {static_cast<int>(std::floor(minX)), static_cast<int>(std::floor(minY)),
                         static_cast<int>(std::ceil(maxX)) + 1, static_cast<int>(std::ceil(maxY)) + 1};
            if (piece.count == 2 && frameOfQuad(uv, t, tw, th, piece.cell)) {
                // A turned quad showing one whole frame of its sheet: the frame alone as an image,
                // which is clear outside, so its own edges cut the quad and no triangle mask is needed.
                piece.kind = Piece::Frame;
                // The part's own origin is the frame's corner, so the corner is taken off the
                // offsets.
                piece.toTexture = toFixed(m[0], m[1], m[2] - piece.cell[0], m[3], m[4], m[5] - piece.cell[1]);
            } else {
                piece.kind = Piece::Masked;
                piece.toTexture = toFixed(m[0], m[1], m[2], m[3], m[4], m[5]);
            }
        }
        // Into the bins of the bands whose rows it reaches (by more than a pixel's rounding).
        const uint32_t index = static_cast<uint32_t>(m_pieces.size());
        m_pieces.push_back(piece);
        // A piece that crosses a border goes into several bins, and each band's clip keeps it from
        // being painted twice. Indices are added in rising order, which geometry() depends on.
        for (int b = 0; b < m_activeBands; ++b) {
            const pixman_box32_t& rows = m_bands[b].rows;
            if (maxY >= rows.y1 - 2 && minY <= rows.y2 + 2) m_bands[b].pieces.push_back(index);
        }
    }
}

// Paints the command's pieces that are in the band's bin. The cursor nextPiece moves only
// forwards, which works because commands are replayed in order and the bin is sorted. Pieces of
// commands that were skipped as hidden are stepped over first.
void SoftwareCompositor::geometry(Band& band, size_t command, CachedImage* texture) {
    const auto [first, end] = m_commandPieces[command];
    const BlendMode blend = m_frame->m_commands[command].blend;
    std::vector<uint32_t>& bin = band.pieces;
    while (band.nextPiece < bin.size() && bin[band.nextPiece] < first) ++band.nextPiece;
    for (; band.nextPiece < bin.size() && bin[band.nextPiece] < end; ++band.nextPiece) {
        const Piece& piece = m_pieces[bin[band.nextPiece]];
        // Outside the band's clip (by more than a pixel's rounding): the band has nothing of it.
        if (band.clipEmpty || piece.maxY < band.clip.y1 - 2 || piece.minY > band.clip.y2 + 2 ||
            piece.maxX < band.clip.x1 - 2 || piece.minX > band.clip.x2 + 2)
            continue;
        switch (piece.kind) {
        case Piece::Solid: paintSolid(band, piece.color, blend, piece.triangles, piece.count); break;
        case Piece::Copy:
            paint(band, texture->images[band.index], texture->alphaOnly, piece.toTexture, piece.color, blend, piece.box,
                  nullptr, 0);
            break;
        case Piece::Frame: {
            if (pixman_image_t* part = partOf(*texture, band.index, piece.cell)) {
                paint(band, part, texture->alphaOnly, piece.toTexture, piece.color, blend, piece.box, nullptr, 0);
                break;
            }
            // Without a part the whole texture is used: the frame's corner is added back to the
            // offsets, and the triangles mask off the neighbouring frames.
            paint(band, texture->images[band.index], texture->alphaOnly,
                  toFixed(pixman_fixed_to_double(piece.toTexture.matrix[0][0]),
                          pixman_fixed_to_double(piece.toTexture.matrix[0][1]),
                          pixman_fixed_to_double(piece.toTexture.matrix[0][2]) + piece.cell[0],
                          pixman_fixed_to_double(piece.toTexture.matrix[1][0]),
                          pixman_fixed_to_double(piece.toTexture.matrix[1][1]),
                          pixman_fixed_to_double(piece.toTexture.matrix[1][2]) + piece.cell[1]),
                  piece.color, blend, piece.box, piece.triangles, piece.count);
            break;
        }
        case Piece::Masked:
            paint(band, texture->images[band.index], texture->alphaOnly, piece.toTexture, piece.color, blend, piece.box,
                  piece.triangles, piece.count);
            break;
        }
    }
}

void SoftwareCompositor::paintSolid(Band& band, const Color4B& color, BlendMode blend,
                                    const pixman_triangle_t* triangles, int count) {
    if (band.clipEmpty) return;
    Solid solid(premultipliedColor(color));
    if (!solid.image) return;
    // The a1 mask makes a pixel fully in or out, so edges shared by two triangles get no
    // half-covered seam.
    pixman_composite_triangles(opFor(blend), solid.image, band.output, PIXMAN_a1, 0, 0, 0, 0, count, triangles);
}

// Paints the image through the mapping, tinted, inside the area. A count of 0 means the whole
// area, otherwise the triangles mask it. White tints and alpha-only images mostly go straight to
// the output; the remaining cases are tinted in a scratch image first.
void SoftwareCompositor::paint(Band& band, pixman_image_t* image, bool alphaOnly, const pixman_transform_t& toTexture,
                               const Color4B& color, BlendMode blend, const pixman_box32_t& area,
                               const pixman_triangle_t* triangles, int count) {
    pixman_box32_t box = area;
    if (!clampBox(band, box)) return;
    const int w = box.x2 - box.x1, h = box.y2 - box.y1;
    const pixman_op_t op = opFor(blend);
    // A copy at the texture's own size, upright and unflipped, needs no transform: pixman's
    // fastest paths then apply. Otherwise the texture is read through the mapping.
    const bool shifted = toTexture.matrix[0][0] == pixman_fixed_1 && toTexture.matrix[1][1] == pixman_fixed_1 &&
                         toTexture.matrix[0][1] == 0 && toTexture.matrix[1][0] == 0 &&
                         pixman_fixed_frac(toTexture.matrix[0][2]) == 0 && pixman_fixed_frac(toTexture.matrix[1][2]) == 0;
    int readX = box.x1, readY = box.y1;
    if (shifted) {
        // The image is reused and keeps its last transform, so it has to be cleared here as well
        // as set below.
        pixman_image_set_transform(image, nullptr);
        // The shift moves into the read position: texel 64 drawn at x = 100 has an offset of -36,
        // and 100 - 36 = 64.
        readX += pixman_fixed_to_int(toTexture.matrix[0][2]), readY += pixman_fixed_to_int(toTexture.matrix[1][2]);
    } else {
        pixman_image_set_transform(image, &toTexture);
    }
    const bool white = color.r == 255 && color.g == 255 && color.b == 255;
    // Triangles already take up the mask, so a partly transparent tint combined with triangles has
    // to go by way of the scratch image.
    if (white && (color.a == 255 || count == 0)) {
        if (count > 0) {
            // The triangle call wants the source position for the output's (0, 0), so the box
            // corner is taken off again and just the shift remains.
            pixman_composite_triangles(op, image, band.output, PIXMAN_a1, readX - box.x1, readY - box.y1, 0, 0, count,
                                       triangles);
            return;
        }
        if (color.a == 255) {
            pixman_image_composite32(op, image, nullptr, band.output, readX, readY, 0, 0, box.x1, box.y1, w, h);
        } else {
            // pixman uses only the alpha of such a mask, so its black colour does not matter.
            Solid opacity(pixman_color_t{0, 0, 0, static_cast<uint16_t>(color.a * 257)});
            pixman_image_composite32(op, image, opacity.image, band.output, readX, readY, 0, 0, box.x1, box.y1, w, h);
        }
        return;
    }
    if (alphaOnly && count == 0) {
        // A white image (a glyph page) tinted: the colour through the image's alpha.
        Solid tint(premultipliedColor(color));
        pixman_image_composite32(op, tint.image, image, band.output, 0, 0, readX, readY, box.x1, box.y1, w, h);
        return;
    }
    // The tinted image first, in a scratch image over the box, then onto the output.
    band.scratch.resize(static_cast<size_t>(w) * h);
    // Wraps the band's own scratch memory. Old contents need no clearing, because the SRC
    // operations below write all w x h pixels.
    pixman_image_t* tinted = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, band.scratch.data(), w * 4);
    if (!tinted) return;
    if (white) {
        Solid opacity(pixman_color_t{0, 0, 0, static_cast<uint16_t>(color.a * 257)});
        pixman_image_composite32(PIXMAN_OP_SRC, image, opacity.image, tinted, readX, readY, 0, 0, 0, 0, w, h);
    } else if (alphaOnly) {
        Solid tint(premultipliedColor(color));
        pixman_image_composite32(PIXMAN_OP_SRC, tint.image, image, tinted, 0, 0, readX, readY, 0, 0, w, h);
    } else {
        // Each channel times the tint's, through a mask with an alpha per channel (premultiplied
        // pixels stay premultiplied: alpha too). The tint and its opacity are one factor here, so a
        // channel may come out one step from multiplying by each in turn.
        Solid tint(premultipliedColor(color));
        if (!tint.image) {
            pixman_image_unref(tinted);
            return;
        }
        // With this set, the tint's red scales red, its green scales green and so on. A red of 200
        // under a tint red of 128 comes out at about 100. Otherwise its alpha alone would scale
        // all four channels.
        pixman_image_set_component_alpha(tint.image, 1);
        pixman_image_composite32(PIXMAN_OP_SRC, image, tint.image, tinted, readX, readY, 0, 0, 0, 0, w, h);
    }
    if (count > 0)
        pixman_composite_triangles(op, tinted, band.output, PIXMAN_a1, -box.x1, -box.y1, 0, 0, count, triangles);
    else
        pixman_image_composite32(op, tinted, nullptr, band.output, 0, 0, 0, 0, box.x1, box.y1, w, h);
    // Released before the next paint() can resize the scratch memory it points to.
    pixman_image_unref(tinted);
}

}  // namespace engine
