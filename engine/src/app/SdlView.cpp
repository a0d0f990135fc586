#include <engine/app/SdlView.h>

#include <engine/app/Director.h>
#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/KeyCode.h>

#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

// Whether the machine has a GPU that a driver could draw on: a render node or card of the kernel's
// graphics layer, or NVIDIA's own device.
bool hasGpuDevice() {
    for (const char* path : {"/dev/dri/renderD128", "/dev/dri/card0", "/dev/dri/card1", "/dev/nvidia0"})
        if (access(path, F_OK) == 0) return true;
    return false;
}

bool displayAvailable() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return false;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

bool startVideo(bool offscreen) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Already running for someone else: count ourselves in.
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

KeyCode keyFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Enter;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_LEFT: return KeyCode::Left;
    case SDLK_RIGHT: return KeyCode::Right;
    case SDLK_UP: return KeyCode::Up;
    case SDLK_DOWN: return KeyCode::Down;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return KeyCode::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return KeyCode::Ctrl;
    case SDLK_LALT:
    case SDLK_RALT: return KeyCode::Alt;
    case SDLK_AC_BACK: return KeyCode::Back;
    default: break;
    }
    if (key >= 32 && key < 127) return keyForCharacter(static_cast<char>(key));
    return KeyCode::Unknown;
}

}  // namespace

std::unique_ptr<SdlView> SdlView::create(const std::string& title, int width, int height, Mode mode) {
    std::unique_ptr<SdlView> view(new SdlView());
    const bool tryWindow = mode == Mode::Window || (mode == Mode::Auto && displayAvailable());
    if (tryWindow && view->open(title, width, height, false)) return view;
    if (mode == Mode::Window) return nullptr;
    view.reset(new SdlView());
    if (view->open(title, width, height, true)) return view;
    return nullptr;
}

bool SdlView::open(const std::string& title, int width, int height, bool offscreen) {
    m_offscreen = offscreen;
    if (!startVideo(offscreen)) {
        log("view: cannot start SDL video%s: %s", offscreen ? " off screen" : "", SDL_GetError());
        return false;
    }
    m_videoStarted = true;
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= offscreen ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE;
    m_window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!m_window) {
        log("view: cannot open a %d x %d window: %s", width, height, SDL_GetError());
        return false;
    }
    // Nearest pixels in a window too: the same picture as off screen, and no seams from
    // neighbouring frames of a sheet packed without gaps.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // Without a GPU device GL could only be Mesa on the CPU; not even loaded then (it costs some
    // 60 MB to learn what it is).
    const bool gpu = hasGpuDevice();
    if (!gpu) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!offscreen && gpu)
        m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (m_sdlRenderer && Renderer::isSoftwareGl(m_sdlRenderer)) {
        // GL drawn on the CPU only adds a pass over the frame our compositor has made: the
        // window's own surface takes the frame directly.
        SDL_DestroyRenderer(m_sdlRenderer);
        // Shown by the windowing system's shared memory, not by a GL texture again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_sdlRenderer)
            m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!m_sdlRenderer) m_sdlRenderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
    if (!m_sdlRenderer) {
        log("view: cannot create a renderer: %s", SDL_GetError());
        return false;
    }
    m_renderer = std::make_unique<Renderer>(m_sdlRenderer);
    if (!offscreen) {
        static const Uint32 wakeEvent = SDL_RegisterEvents(1);
        MainThreadQueue::getInstance().setWakeHook([] {
            SDL_Event event{};
            event.type = wakeEvent;
            SDL_PushEvent(&event);
        });
    }
    if (!makeFrameImage()) return false;
    m_renderer->setViewport(Size(static_cast<float>(m_frameWidth), static_cast<float>(m_frameHeight)),
                            Rect(0, 0, static_cast<float>(m_frameWidth), static_cast<float>(m_frameHeight)));
    SDL_StopTextInput();
    SDL_RendererInfo info;
    SDL_GetRendererInfo(m_sdlRenderer, &info);
    log("view: %d x %d %s, renderer %s", m_frameWidth, m_frameHeight, offscreen ? "off screen" : "window", info.name);
    return true;
}

SdlView::~SdlView() {
    if (!m_offscreen) MainThreadQueue::getInstance().setWakeHook(nullptr);
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_renderer.reset();  // drops the device textures before their renderer goes
    if (m_sdlRenderer) SDL_DestroyRenderer(m_sdlRenderer);
    if (m_window) SDL_DestroyWindow(m_window);
    if (m_videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlView::makeFrameImage() {
    SDL_SetRenderTarget(m_sdlRenderer, nullptr);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(m_sdlRenderer, &width, &height);
    if (width <= 0 || height <= 0) return false;
    if (m_frame && width == m_frameWidth && height == m_frameHeight) return true;
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_frame = SDL_CreateTexture(m_sdlRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!m_frame) {
        log("view: cannot create a %d x %d frame image: %s", width, height, SDL_GetError());
        return false;
    }
    SDL_SetTextureBlendMode(m_frame, SDL_BLENDMODE_NONE);
    m_renderer->invalidate();
    m_frameWidth = width;
    m_frameHeight = height;
    return true;
}

Size SdlView::getFrameSize() const {
    return {static_cast<float>(m_frameWidth), static_cast<float>(m_frameHeight)};
}

void SdlView::setFrameSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    SDL_SetWindowSize(m_window, width, height);
    makeFrameImage();
}

void SdlView::raise() {
    if (m_offscreen || !m_window) return;
    if (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(m_window);
    SDL_RaiseWindow(m_window);
}

bool SdlView::placement(Placement* out) const {
    if (m_offscreen || !m_window) return false;
    const Uint32 flags = SDL_GetWindowFlags(m_window);
    out->fullScreen = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // A full-screen window keeps the size it will come back to.
    if (!out->fullScreen || m_windowedWidth <= 0) {
        SDL_GetWindowPosition(m_window, &out->x, &out->y);
        SDL_GetWindowSize(m_window, &out->width, &out->height);
    } else {
        out->x = m_windowedX;
        out->y = m_windowedY;
        out->width = m_windowedWidth;
        out->height = m_windowedHeight;
    }
    return true;
}

void SdlView::place(const Placement& placement) {
    if (m_offscreen || !m_window) return;
    // Only where some display shows a good part of it, and never smaller than usable.
    SDL_Rect bounds{};
    bool visible = false;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        visible |= placement.x < bounds.x + bounds.w - 64 && placement.y < bounds.y + bounds.h - 64 &&
                   placement.x + placement.width > bounds.x + 64 && placement.y >= bounds.y - 16;
    }
    if (placement.width >= 320 && placement.height >= 240 && placement.width <= 16384 && placement.height <= 16384) {
        SDL_SetWindowSize(m_window, placement.width, placement.height);
        if (visible) SDL_SetWindowPosition(m_window, placement.x, placement.y);
        makeFrameImage();
    }
    if (placement.fullScreen) setFullScreen(true);
}

void SdlView::setFullScreen(bool on) {
    if (m_offscreen || !m_window) return;
    const bool now = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    if (now == on) return;
    if (on) {
        SDL_GetWindowPosition(m_window, &m_windowedX, &m_windowedY);
        SDL_GetWindowSize(m_window, &m_windowedWidth, &m_windowedHeight);
    }
    SDL_SetWindowFullscreen(m_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    makeFrameImage();
}

void SdlView::beginFrame() {
    // The mapping on the renderer is the director's (or a tool's): it set it before this call.
    SDL_SetRenderTarget(m_sdlRenderer, m_frame);
    m_renderer->beginFrame(Color4B::BLACK);
}

void SdlView::endFrame() {
    // A frame equal to the last one leaves the window as it is: nothing to show again.
    const bool changed = m_renderer->endFrame();
    SDL_SetRenderTarget(m_sdlRenderer, nullptr);
    if (changed || m_exposed) present();
}

void SdlView::present() {
    m_exposed = false;
    SDL_RenderSetClipRect(m_sdlRenderer, nullptr);
    SDL_RenderCopy(m_sdlRenderer, m_frame, nullptr, nullptr);
    SDL_RenderPresent(m_sdlRenderer);
}

bool SdlView::waitForEvents(double seconds) {
    if (seconds <= 0) return true;
    // Off screen no event wakes the wait but a quit request (Ctrl+C), which is read a few times a second.
    if (m_offscreen) return MainThreadQueue::getInstance().waitForPost(std::min(seconds, 0.25));
    // A post from another thread wakes the wait through an event of our own.
    const int ms = static_cast<int>(std::min(seconds * 1000.0, 1e6));
    return SDL_WaitEventTimeout(nullptr, std::max(1, ms)) == 1;
}

bool SdlView::saveScreenshot(const std::string& pngPath) {
    SDL_Texture* previous = SDL_GetRenderTarget(m_sdlRenderer);
    SDL_SetRenderTarget(m_sdlRenderer, m_frame);
    bool ok = m_renderer->saveScreenshot(pngPath);
    SDL_SetRenderTarget(m_sdlRenderer, previous);
    return ok;
}

bool SdlView::pollEvents() {
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    const bool wantText = dispatcher && dispatcher->getTextInputTarget() != nullptr;
    if (wantText != m_textInputOn) {
        if (wantText) SDL_StartTextInput();
        else SDL_StopTextInput();
        m_textInputOn = wantText;
    }
    SDL_Event event;
    bool open = true;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            open = false;
            continue;
        }
        handleEvent(&event);
    }
    return open;
}

void SdlView::handleEvent(const void* raw) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    auto designPoint = [&](int x, int y) {
        // Mouse positions are in window points; the frame may have more pixels (HiDPI).
        int windowW = 1, windowH = 1;
        SDL_GetWindowSize(m_window, &windowW, &windowH);
        const float sx = windowW > 0 ? static_cast<float>(m_frameWidth) / windowW : 1;
        const float sy = windowH > 0 ? static_cast<float>(m_frameHeight) / windowH : 1;
        return director->pixelToDesign(Vec2(x * sx, y * sy));
    };
    switch (event.type) {
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: makeFrameImage(); break;
        case SDL_WINDOWEVENT_EXPOSED: m_exposed = true; break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_minimized = true;
            director->enterBackground();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            if (m_minimized) {
                m_minimized = false;
                director->enterForeground();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (dispatcher) dispatcher->releaseAllKeys();
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT && dispatcher) {
            m_pointerDown = true;
            dispatcher->handleTouchBegan(designPoint(event.button.x, event.button.y));
        }
        break;
    case SDL_MOUSEMOTION:
        if (m_pointerDown && dispatcher) dispatcher->handleTouchMoved(designPoint(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && m_pointerDown && dispatcher) {
            m_pointerDown = false;
            dispatcher->handleTouchEnded(designPoint(event.button.x, event.button.y));
        }
        break;
    case SDL_KEYDOWN: {
        if (!dispatcher) break;
        const bool typing = dispatcher->getTextInputTarget() != nullptr;
        // Held keys repeat only for editing; a held Space must read as one press.
        if (event.key.repeat && !typing) break;
        if (typing && event.key.keysym.sym == SDLK_v && (event.key.keysym.mod & KMOD_CTRL)) {
            if (char* text = SDL_GetClipboardText()) {
                if (*text) dispatcher->handleTextInput(text);
                SDL_free(text);
            }
            break;
        }
        // The desktop's own key for full screen, on every scene.
        if (event.key.keysym.sym == SDLK_F11) {
            setFullScreen((SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
            break;
        }
        const KeyCode key = keyFor(event.key.keysym.sym);
        if (key != KeyCode::Unknown) dispatcher->handleKeyPressed(key);
        break;
    }
    case SDL_KEYUP: {
        if (!dispatcher) break;
        const KeyCode key = keyFor(event.key.keysym.sym);
        if (key != KeyCode::Unknown) dispatcher->handleKeyReleased(key);
        break;
    }
    case SDL_MOUSEWHEEL:
        // SDL's y grows away from the player; a text scrolls on towards its end the other way.
        if (dispatcher) {
            const float lines = static_cast<float>(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? event.wheel.y
                                                                                                    : -event.wheel.y);
            dispatcher->handleMouseScroll(lines, designPoint(event.wheel.mouseX, event.wheel.mouseY));
        }
        break;
    case SDL_TEXTINPUT:
        if (dispatcher && dispatcher->getTextInputTarget()) dispatcher->handleTextInput(event.text.text);
        break;
    default: break;
    }
}

}  // namespace engine
