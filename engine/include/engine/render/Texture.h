// An image in memory, ready to be drawn: loaded from a PNG or made from pixels.
//
//   engine::RefPtr<engine::Texture> texture = engine::Texture::createFromFile("/abs/sheet.png");
//   if (texture) width = texture->getPixelsWide();
#pragma once

#include <engine/base/Ref.h>
#include <engine/base/Types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class DecodeJob;

// Pixels are kept on the CPU until the first draw uploads them; a texture that came from a file
// drops its CPU copy then and reloads the file if a later renderer needs it again (tests and
// benchmarks make several renderers in one process). One made from memory whose pixels are white
// with an alpha (a glyph page) keeps only the compositor's copy once it has one, and makes its
// RGBA pixels again from it when they are written. Main thread only.
class Texture : public Ref {
public:
    // Null, with a log line naming the file and the reason, when it cannot be read as an image.
    static Texture* createFromFile(const std::string& fullPath);
    // The same for a PNG decoded on a worker thread: its size is read from the file's header at
    // once, its pixels are waited for where they are first needed (or decoded there, when no
    // worker has begun). A file whose header is not a PNG's is read here, as createFromFile does;
    // one whose pixels then fail to decode draws nothing, with a log line.
    static Texture* createFromFileInBackground(const std::string& fullPath);
    // The same, but nothing is decoded until prepare() is called or the pixels are needed: a
    // sheet's frames can be read at launch while its pixels wait for the first scene that shows one.
    static Texture* createFromFileWhenNeeded(const std::string& fullPath);
    // Starts decoding a file's pixels on a worker unless they are in memory or on their way.
    void prepare();
    // Gives back the memory of a file's pixels (they are read again when next needed); false for
    // a texture made from memory, whose pixels are their only copy, and when none were held.
    bool releasePixels();
    // Whether the pixels are in memory or on the device, with nothing left to decode.
    bool isDecoded() const;
    // Files decoded so far on worker threads, for tests and benchmarks.
    static uint64_t getDecodedInBackground();
    // Null, with a log line, when the bytes are not an image; `name` is only for diagnostics.
    static Texture* createFromEncoded(const void* bytes, size_t size, const std::string& name);
    // A texture of `width` × `height` RGBA pixels (rows top to bottom); transparent when null.
    static Texture* createFromRGBA(int width, int height, const uint8_t* rgba);

    int getPixelsWide() const { return m_width; }
    int getPixelsHigh() const { return m_height; }
    // The pixel size divided by `contentScale`: the point size a node shows it at.
    Size getContentSize(float contentScale) const;
    // The file it came from; "" for textures made from memory.
    const std::string& getPath() const { return m_path; }

    // Writable RGBA pixels of a texture made from memory (the glyph atlas draws into them);
    // call markDirty() after changing them. Null for textures that came from a file.
    SDL_Surface* getPixels();
    void markDirty() {
        m_dirty = true;
        ++m_generation;
    }
    // Tell textures and their pixel changes apart: a serial no other texture of the run has, and a
    // count of changes to the pixels.
    uint64_t getSerial() const { return m_serial; }
    uint64_t getGeneration() const { return m_generation; }

    // Copies the RGBA pixels of a region (rows top to bottom), reading the file again when the
    // pixels were already handed to the device; false when the region is outside the image.
    bool copyPixels(int x, int y, int width, int height, std::vector<uint8_t>& rgba);

    // The pixels for the software compositor: premultiplied 32-bit words, alpha in the top byte
    // and red, green, blue below (rows top to bottom, width words a row), rebuilt after markDirty().
    // `alphaOnly` tells whether every pixel's colour is white, so that a tint can colour it from
    // its alpha alone; `opaque` whether every pixel's alpha is 255, so that nothing below it shows.
    // Null when the pixels cannot be had.
    const uint32_t* getPremultipliedPixels(bool* alphaOnly, bool* opaque = nullptr);

    // Bytes of pixels held in memory by `texture` (its RGBA surface and its premultiplied copy),
    // and by every live texture, for tests and benchmarks of what is kept.
    size_t getHeldBytes() const;
    static size_t getHeldBytesOfAll();

    // The texture on `renderer`, uploading the pixels first when needed; null when that fails.
    SDL_Texture* getDeviceTexture(SDL_Renderer* renderer);
    // Forgets every device texture made on `renderer`; called before that renderer is destroyed.
    static void releaseDeviceTextures(SDL_Renderer* renderer);

    ~Texture() override;

private:
    Texture(SDL_Surface* surface, std::string path);
    Texture(std::string path, int width, int height, std::shared_ptr<DecodeJob> decoding);
    bool ensureSurface();
    void dropDeviceTexture();

    SDL_Surface* m_surface = nullptr;
    std::shared_ptr<DecodeJob> m_decoding;  // pixels on their way from a worker
    bool m_unreadable = false;                      // decoded in the background, and failed
    bool m_waiting = false;                         // a file's pixels not yet asked for
    SDL_Texture* m_device = nullptr;
    SDL_Renderer* m_deviceOwner = nullptr;
    std::string m_path;
    int m_width = 0;
    int m_height = 0;
    bool m_dirty = false;
    uint64_t m_serial = 0;
    uint64_t m_generation = 0;
    std::vector<uint32_t> m_premultiplied;
    SDL_Surface* m_premultipliedStore = nullptr;  // a file's pixels premultiplied in place, instead
    uint64_t m_premultipliedGeneration = 0;
    bool m_premultipliedValid = false;
    bool m_alphaOnly = false;
    bool m_opaque = false;  // every pixel's alpha 255
};

}  // namespace engine
