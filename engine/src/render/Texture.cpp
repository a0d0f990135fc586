/*
 * Holds an image and hands out its pixels in the form a drawing path needs: an SDL device texture
 * or premultiplied 32-bit words. Both getDeviceTexture and getPremultipliedPixels get their source
 * from ensureSurface, which takes a background decoding, reads the file or rebuilds white pixels
 * from their alpha. A non-empty path marks an image that can be read again, so its surface is
 * given up once another form exists; pixels made from memory have no such source. Width and height
 * are known from construction, even while decoding is still to come.
 */
#include <engine/render/Texture.h>

#include <engine/base/Log.h>

#include "render/ImageDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace engine {

namespace {

// Live textures, so a renderer that goes away can take their device copies with it.
std::unordered_set<Texture*>& liveTextures() {
    // The constructors and the destructor keep this set, and its raw pointers own nothing. There
    // is no lock, so textures must be created, destroyed and walked on one thread.
    static std::unordered_set<Texture*> textures;
    return textures;
}

// Every texture is held as RGBA bytes in memory order, whatever the file stored.
SDL_Surface* toRGBA(SDL_Surface* loaded) {
    // Takes ownership of `loaded`: it is either returned as it is or freed after conversion. Null
    // passes through, so a failed load can be handed in directly.
    if (!loaded) return nullptr;
    if (loaded->format->format == SDL_PIXELFORMAT_RGBA32) return loaded;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    return converted;
}

uint64_t nextSerial() {
    // Numbers start at 1 and are not reused, unlike addresses, which a later texture may get
    // again.
    static uint64_t serials = 0;
    return ++serials;
}

// Images this large are not ours and would only exhaust memory.
constexpr int kMaxSide = 16384;

}  // namespace

// Takes ownership of `surface`, which must not be null, as its size is read here.
Texture::Texture(SDL_Surface* surface, std::string path)
    : m_surface(surface), m_path(std::move(path)), m_width(surface->w), m_height(surface->h) {
    m_serial = nextSerial();
    liveTextures().insert(this);
}

// For a texture whose pixels come later: the size is the one in the file's header, and `decoding`
// is null when no job has been started yet.
Texture::Texture(std::string path, int width, int height, std::shared_ptr<DecodeJob> decoding)
    : m_decoding(std::move(decoding)), m_path(std::move(path)), m_width(width), m_height(height) {
    m_serial = nextSerial();
    liveTextures().insert(this);
}

Texture::~Texture() {
    liveTextures().erase(this);
    dropDeviceTexture();
    if (m_surface) SDL_FreeSurface(m_surface);
    if (m_premultipliedStore) SDL_FreeSurface(m_premultipliedStore);
}

// Reads the image at once. The surface belongs to the texture after construction, so the failure
// paths before it must free it themselves.
Texture* Texture::createFromFile(const std::string& fullPath) {
    if (fullPath.empty()) {
        log("texture: no file name given");
        return nullptr;
    }
    SDL_Surface* surface = toRGBA(IMG_Load(fullPath.c_str()));
    if (!surface) {
        log("texture: cannot read image \"%s\": %s", fullPath.c_str(), IMG_GetError());
        return nullptr;
    }
    if (surface->w > kMaxSide || surface->h > kMaxSide) {
        log("texture: image \"%s\" is too large (%d x %d)", fullPath.c_str(), surface->w, surface->h);
        SDL_FreeSurface(surface);
        return nullptr;
    }
    auto* texture = new Texture(surface, fullPath);
    texture->autorelease();
    return texture;
}

namespace {

// The width and height in a PNG's header, when the file starts as a PNG does.
bool pngSize(const std::string& path, int* width, int* height) {
    // Eight bytes of signature, four of chunk length, four of chunk type, then width at byte 16
    // and height at byte 20, both big-endian: 00 00 02 80 reads as 640.
    unsigned char header[24];
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool read = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!read || std::memcmp(header, kSignature, 8) != 0 || std::memcmp(header + 12, "IHDR", 4) != 0) return false;
    auto word = [&](int at) {
        return static_cast<uint32_t>(header[at]) << 24 | static_cast<uint32_t>(header[at + 1]) << 16 |
               static_cast<uint32_t>(header[at + 2]) << 8 | header[at + 3];
    };
    const uint32_t w = word(16), h = word(20);
    // Checked while still unsigned, so the casts to int below cannot overflow.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return false;
    *width = static_cast<int>(w), *height = static_cast<int>(h);
    return true;
}

}  // namespace

Texture* Texture::createFromFileInBackground(const std::string& fullPath) {
    int width = 0, height = 0;
    // A decoding can only be put off if the size is known now. Other formats, and files whose
    // header cannot be read, go through the immediate path, which also logs a failure.
    if (!pngSize(fullPath, &width, &height)) return createFromFile(fullPath);
    auto* texture = new Texture(fullPath, width, height, ImageDecoder::getInstance().submit(fullPath));
    texture->autorelease();
    return texture;
}

Texture* Texture::createFromFileWhenNeeded(const std::string& fullPath) {
    int width = 0, height = 0;
    if (!pngSize(fullPath, &width, &height)) return createFromFile(fullPath);
    auto* texture = new Texture(fullPath, width, height, nullptr);
    // No job is started here. Either prepare starts one, or ensureSurface reads the file on the
    // spot if pixels are wanted first.
    texture->m_waiting = true;
    texture->autorelease();
    return texture;
}

void Texture::prepare() {
    // Clearing the flag makes repeated calls submit a single job.
    if (!m_waiting) return;
    m_waiting = false;
    m_decoding = ImageDecoder::getInstance().submit(m_path);
}

// Frees the pixels held in memory and returns the texture to waiting, for file images only. The
// device texture is kept, so drawing with the same renderer goes on without a reload. Returns
// false when there was nothing to free.
bool Texture::releasePixels() {
    if (m_path.empty() || (!m_surface && !m_decoding && !m_premultipliedStore && m_premultiplied.capacity() == 0))
        return false;
    if (m_surface) SDL_FreeSurface(m_surface);
    m_surface = nullptr;
    // A decoding on its way ends with the job, which frees what it made.
    m_decoding.reset();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity, which
    // getHeldBytes counts.
    std::vector<uint32_t>().swap(m_premultiplied);
    if (m_premultipliedStore) SDL_FreeSurface(m_premultipliedStore);
    m_premultipliedStore = nullptr;
    m_premultipliedValid = false;
    // An image whose decoding has failed does not go back to waiting, so prepare will not submit
    // it again.
    m_waiting = !m_unreadable;
    return true;
}

uint64_t Texture::getDecodedInBackground() { return ImageDecoder::getInstance().getDecodedOnWorkers(); }

// True means that no background job is pending, not that pixels are held: it also holds after a
// failed decoding.
bool Texture::isDecoded() const {
    return !m_waiting && (!m_decoding || m_decoding->isDone());
}

Texture* Texture::createFromEncoded(const void* bytes, size_t size, const std::string& name) {
    SDL_RWops* stream = SDL_RWFromConstMem(bytes, static_cast<int>(size));
    // The 1 makes SDL_image close the stream, whether or not decoding succeeds.
    SDL_Surface* surface = stream ? toRGBA(IMG_Load_RW(stream, 1)) : nullptr;
    if (!surface || surface->w > kMaxSide || surface->h > kMaxSide) {
        log("texture: cannot decode image \"%s\": %s", name.c_str(),
            surface ? "too large" : IMG_GetError());
        if (surface) SDL_FreeSurface(surface);
        return nullptr;
    }
    auto* texture = new Texture(surface, "");
    texture->autorelease();
    return texture;
}

Texture* Texture::createFromRGBA(int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    // Copied row by row because the surface's pitch may be longer than width × 4, while the input
    // is tightly packed. Without input the image starts fully transparent.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = pixels + y * surface->pitch;
        if (rgba) std::memcpy(row, rgba + static_cast<size_t>(y) * width * 4, static_cast<size_t>(width) * 4);
        else std::memset(row, 0, static_cast<size_t>(width) * 4);
    }
    auto* texture = new Texture(surface, "");
    texture->autorelease();
    return texture;
}

Size Texture::getContentSize(float contentScale) const {
    if (contentScale <= 0) contentScale = 1;
    return {m_width / contentScale, m_height / contentScale};
}

SDL_Surface* Texture::getPixels() {
    // A file's surface comes and goes with drawing, so only textures made from memory give theirs
    // out. The texture still owns it.
    if (!m_path.empty()) return nullptr;
    ensureSurface();
    return m_surface;
}

size_t Texture::getHeldBytes() const {
    const size_t surface = m_surface ? static_cast<size_t>(m_surface->pitch) * m_surface->h : 0;
    const size_t store = m_premultipliedStore ? static_cast<size_t>(m_premultipliedStore->pitch) * m_premultipliedStore->h : 0;
    return surface + store + m_premultiplied.capacity() * sizeof(uint32_t);
}

size_t Texture::getHeldBytesOfAll() {
    size_t bytes = 0;
    for (const Texture* texture : liveTextures()) bytes += texture->getHeldBytes();
    return bytes;
}

// Makes m_surface hold straight RGBA pixels, or returns false. A finished or running job is used
// first, and a file that failed there is not tried or logged again.
bool Texture::ensureSurface() {
    // Pixels needed before anyone prepared them: read here, as a texture made at once would be.
    m_waiting = false;
    if (m_decoding) {
        std::string error;
        SDL_Surface* decoded = m_decoding->take(&error);
        m_decoding.reset();
        // The size from the header has already been given out, and uploads and row loops rely on
        // it, so a decoded image of another size is refused.
        if (decoded && (decoded->w != m_width || decoded->h != m_height)) {
            error = "its size differs from its header's";
            SDL_FreeSurface(decoded);
            decoded = nullptr;
        }
        if (!decoded) {
            m_unreadable = true;
            log("texture: cannot read image \"%s\": %s", m_path.c_str(), error.c_str());
            return false;
        }
        m_surface = decoded;
        return true;
    }
    if (m_unreadable) return false;
    if (m_surface) return true;
    if (m_path.empty()) {
        // White pixels with an alpha, kept premultiplied alone: each alpha gives its pixel back.
        if (!m_premultipliedValid || !m_alphaOnly) return false;
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_RGBA32);
        if (!m_surface) return false;
        for (int y = 0; y < m_height; ++y) {
            auto* row = static_cast<uint8_t*>(m_surface->pixels) + y * m_surface->pitch;
            const uint32_t* in = &m_premultiplied[static_cast<size_t>(y) * m_width];
            for (int x = 0; x < m_width; ++x, row += 4) {
                // Works only because the image was found to be all white wherever it is not
                // transparent: 0x80808080 gives back 255, 255, 255, 128. Fully transparent pixels
                // return as zeros.
                const uint8_t a = static_cast<uint8_t>(in[x] >> 24);
                const uint8_t c = a ? 255 : 0;
                row[0] = c, row[1] = c, row[2] = c, row[3] = a;
            }
        }
        return true;
    }
    m_surface = toRGBA(IMG_Load(m_path.c_str()));
    if (!m_surface) {
        log("texture: cannot reload image \"%s\": %s", m_path.c_str(), IMG_GetError());
        return false;
    }
    return true;
}

bool Texture::copyPixels(int x, int y, int width, int height, std::vector<uint8_t>& rgba) {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_width || y + height > m_height) return false;
    // Must be noted before ensureSurface, which fills m_surface.
    const bool reloaded = !m_surface;
    if (!ensureSurface()) return false;
    rgba.resize(static_cast<size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::memcpy(&rgba[static_cast<size_t>(row) * width * 4],
                    static_cast<const uint8_t*>(m_surface->pixels) + (y + row) * m_surface->pitch + x * 4,
                    static_cast<size_t>(width) * 4);
    // The device holds the pixels already; the copy read for this call need not stay.
    if (reloaded && m_device) {
        SDL_FreeSurface(m_surface);
        m_surface = nullptr;
    }
    return true;
}

SDL_Texture* Texture::getDeviceTexture(SDL_Renderer* renderer) {
    // A device texture belongs to the renderer that made it, so another renderer gets a new one.
    // For the same renderer, changed pixels are uploaded into the existing texture.
    if (m_device && m_deviceOwner == renderer) {
        if (m_dirty && m_surface) {
            SDL_UpdateTexture(m_device, nullptr, m_surface->pixels, m_surface->pitch);
            m_dirty = false;
        }
        return m_device;
    }
    dropDeviceTexture();
    if (!renderer || !ensureSurface()) return nullptr;
    m_device = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                 m_width, m_height);
    if (!m_device) {
        log("texture: cannot create a %d x %d texture: %s", m_width, m_height, SDL_GetError());
        return nullptr;
    }
    SDL_UpdateTexture(m_device, nullptr, m_surface->pixels, m_surface->pitch);
    m_deviceOwner = renderer;
    m_dirty = false;
    // A file can be read again; memory-made pixels (glyph pages) are the only copy.
    if (!m_path.empty()) {
        SDL_FreeSurface(m_surface);
        m_surface = nullptr;
    }
    return m_device;
}

// Returns m_width × m_height words with alpha in the top byte, then red, green and blue, without
// padding between rows. They are computed again only when m_generation has moved on. The texture
// owns them: the pointer holds until the next rebuild, releasePixels or the texture's end.
const uint32_t* Texture::getPremultipliedPixels(bool* alphaOnly, bool* opaque) {
    if (!m_premultipliedValid || m_premultipliedGeneration != m_generation) {
        if (!ensureSurface()) return nullptr;
        // A file's pixels are turned in place, their rows being as long as the premultiplied
        // ones: a sheet is never held twice, not even for a moment.
        const bool inPlace = !m_path.empty() && m_surface->pitch == m_width * 4;
        if (m_premultipliedStore) SDL_FreeSurface(m_premultipliedStore);
        m_premultipliedStore = nullptr;
        if (inPlace) std::vector<uint32_t>().swap(m_premultiplied);
        else m_premultiplied.resize(static_cast<size_t>(m_width) * m_height);
        bool white = true;
        uint32_t allAlpha = 255;
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* p = static_cast<const uint8_t*>(m_surface->pixels) + y * m_surface->pitch;
            uint32_t* out = inPlace ? reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(m_surface->pixels) + y * m_surface->pitch)
                                    : &m_premultiplied[static_cast<size_t>(y) * m_width];
            for (int x = 0; x < m_width; ++x, p += 4) {
                // All four bytes are read before out[x] is written, since in place both point at
                // the same pixel.
                const uint32_t a = p[3], r = p[0], g = p[1], b = p[2];
                // Rounded a × c / 255, exact for every pair of bytes.
                auto scale = [a](uint32_t c) {
                    // For c = 100 and a = 130, t is 13128, t >> 8 is 51, and 13179 >> 8 gives 51;
                    // the true value is 50.98, which plain truncation would turn into 50.
                    const uint32_t t = c * a + 128;
                    return (t + (t >> 8)) >> 8;
                };
                // The AND is 255 only if all three channels are. Transparent pixels are ignored
                // because their colour never shows.
                if (a != 0 && (r & g & b) != 255) white = false;
                allAlpha &= a;
                out[x] = a << 24 | scale(r) << 16 | scale(g) << 8 | scale(b);
            }
        }
        m_alphaOnly = white;
        m_opaque = allAlpha == 255;
        m_premultipliedGeneration = m_generation;
        m_premultipliedValid = true;
        // The surface now holds premultiplied words, so it must leave m_surface, which is taken
        // for straight alpha elsewhere. In the other branch, a memory-made image with a device
        // texture keeps its surface, as getDeviceTexture uploads later changes from it.
        if (inPlace) {
            m_premultipliedStore = m_surface;
            m_surface = nullptr;
        } else if (!m_path.empty() || (m_alphaOnly && !m_device)) {
            // A file can be read again, and white pixels made again from their alpha: the
            // compositor's copy is what draws from now on.
            SDL_FreeSurface(m_surface);
            m_surface = nullptr;
        }
    }
    if (alphaOnly) *alphaOnly = m_alphaOnly;
    if (opaque) *opaque = m_opaque;
    return m_premultipliedStore ? static_cast<const uint32_t*>(m_premultipliedStore->pixels) : m_premultiplied.data();
}

void Texture::dropDeviceTexture() {
    if (m_device) SDL_DestroyTexture(m_device);
    m_device = nullptr;
    m_deviceOwner = nullptr;
}

// Call this before the renderer is destroyed: SDL frees a renderer's textures along with it, and
// the pointers held here would then dangle.
void Texture::releaseDeviceTextures(SDL_Renderer* renderer) {
    for (Texture* texture : liveTextures())
        if (texture->m_deviceOwner == renderer) texture->dropDeviceTexture();
}

}  // namespace engine
