// The SDL surface the director draws to: a window when a display is there, else an off-screen
// image through SDL's dummy video driver and software renderer.
//
//   auto view = engine::SdlView::create("TheZindle", 1024, 768);   // null when SDL cannot start
//   engine::Director::getInstance()->setView(std::move(view));
//   ...
//   engine::Director::getInstance()->getView()->saveScreenshot("/tmp/frame.png");
#pragma once

#include <engine/app/View.h>
#include <engine/render/Renderer.h>

#include <memory>
#include <string>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace engine {

// Every frame is drawn into an image of the window's size and then shown, so a screenshot of the
// last frame reads back the same pixels in a window and off screen. Window pixels outside the
// director's viewport stay black. Input goes to the director's event dispatcher: the left mouse
// button as touches in design units, keys, typed text (while a text-input target has the focus),
// Ctrl+V as pasted text; minimise and restore as background and foreground.
class SdlView : public View {
public:
    enum class Mode {
        Auto,       // a window when a display answers, else off screen
        Window,     // a window or nothing
        Offscreen,  // always off screen
    };

    // Null, with a log line, when no surface of the asked mode can be made.
    static std::unique_ptr<SdlView> create(const std::string& title, int width, int height,
                                           Mode mode = Mode::Auto);
    ~SdlView() override;

    bool isOffscreen() const { return m_offscreen; }

    Size getFrameSize() const override;
    bool pollEvents() override;
    void beginFrame() override;
    void endFrame() override;
    Renderer* getRenderer() override { return m_renderer.get(); }
    bool saveScreenshot(const std::string& pngPath) override;
    bool waitForEvents(double seconds) override;

    // Resizes the window (and the frame) to `width` × `height` pixels, as a user would.
    void setFrameSize(int width, int height);

    // Brings the window to the front (restored when minimised), where the desktop allows it.
    void raise();

    // Where the window is and how big (in window points), and whether it fills the screen.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;
        bool fullScreen = false;
    };
    // False off screen.
    bool placement(Placement* out) const;
    // Moves and sizes the window as it was; a size or place no display could show is ignored.
    void place(const Placement& placement);
    // F11 does this too: the window fills the screen, or comes back to its size.
    void setFullScreen(bool on);

private:
    SdlView() = default;
    bool open(const std::string& title, int width, int height, bool offscreen);
    bool makeFrameImage();
    void handleEvent(const void* event);
    void present();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_sdlRenderer = nullptr;
    SDL_Texture* m_frame = nullptr;
    std::unique_ptr<Renderer> m_renderer;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    bool m_offscreen = false;
    bool m_videoStarted = false;
    bool m_pointerDown = false;
    bool m_minimized = false;
    bool m_textInputOn = false;
    bool m_exposed = false;  // the window lost what it showed: show the frame again
    // The window's place and size before it filled the screen.
    int m_windowedX = 0, m_windowedY = 0, m_windowedWidth = 0, m_windowedHeight = 0;
};

}  // namespace engine
