/*
 * Shows a UIWindow in an SDL2 window and feeds it input: SDL is loaded at run time through dlopen,
 * a window opens only on a display named by the environment, and the scale is picked to fit the
 * usable area. pump() turns waiting SDL events into touches, wheel scrolls, key handlers and
 * typing, runs the main run loop once and redraws. Redrawing renders the window into a Cairo image
 * and copies it into a streaming texture. The dirty_ flag is set by events and by the run loop's
 * display hook and cleared by redraw(); open() must come before pump(), and close() removes the
 * hook.
 */
#include "Host/WindowHost.h"

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

namespace {
// Points one wheel notch scrolls.
constexpr CGFloat kWheelStep = 40;
// Pixels kept for a window manager's title bar and borders when choosing the scale.
constexpr int kFrameWidth = 16, kFrameHeight = 48;

// An unset and an empty variable are treated alike: both give nullptr.
const char* envText(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// "DISPLAY \":77\"" and the like, for a message about the display that could not be opened.
std::string namedDisplays() {
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        // Joins the names with " or ", e.g. DISPLAY ":0" or WAYLAND_DISPLAY "wayland-0".
        if (const char* v = envText(name)) named += (named.empty() ? "" : " or ") + std::string(name) + " \"" + v + "\"";
    }
    return named.empty() ? "(none named)" : named;
}

// SDL2 and the libraries it brings (X11, Wayland, sound, D-Bus) are loaded only when a window opens:
// linked in, they would be resident in every run, the headless tour's too, which never shows one.
#define PLUMET_SDL_CALLS(X) \
    X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError) X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) X(SDL_CreateWindow) X(SDL_GetWindowBordersSize) X(SDL_SetWindowPosition) \
    X(SDL_CreateRenderer) X(SDL_StartTextInput) X(SDL_StopTextInput) X(SDL_DestroyTexture) \
    X(SDL_DestroyRenderer) X(SDL_DestroyWindow) X(SDL_GetKeyFromName) X(SDL_GetMouseState) \
    X(SDL_WaitEventTimeout) X(SDL_PollEvent) X(SDL_CreateTexture) X(SDL_UpdateTexture) X(SDL_SetRenderDrawColor) \
    X(SDL_RenderClear) X(SDL_RenderCopy) X(SDL_RenderPresent)

// One function pointer per listed call, typed with decltype from SDL's own declaration so every
// call keeps SDL's signature.
struct SDLCalls {
#define PLUMET_SDL_FIELD(name) decltype(&::name) name = nullptr;
    PLUMET_SDL_CALLS(PLUMET_SDL_FIELD)
#undef PLUMET_SDL_FIELD
};

// The calls once the library is loaded, else nullptr with why in `error`. Loaded once, never unloaded.
const SDLCalls* loadSDL(std::string* error = nullptr) {
    static std::string why;
    // The static lambda runs once; its outcome, a failure included, is kept for every later call
    // along with `why`.
    static const SDLCalls* calls = []() -> const SDLCalls* {
        // RTLD_NOW resolves every symbol at load; RTLD_LOCAL keeps SDL's symbols out of the global
        // namespace.
        void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* e = dlerror();
            why = std::string("cannot load SDL2: ") + (e ? e : "libSDL2-2.0.so.0 not found");
            return nullptr;
        }
        auto* loaded = new SDLCalls();
// A single missing symbol abandons the whole load, so a non-null table has every field set.
#define PLUMET_SDL_BIND(name)                                                        \
    loaded->name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));     \
    if (!loaded->name) {                                                             \
        why = "cannot load SDL2: it has no " #name;                                  \
        delete loaded;                                                               \
        return nullptr;                                                              \
    }
        PLUMET_SDL_CALLS(PLUMET_SDL_BIND)
#undef PLUMET_SDL_BIND
        return loaded;
    }();
    // `error` is written only on failure.
    if (!calls && error) *error = why;
    return calls;
}

// The first responder when it takes key input, else nullptr.
std::shared_ptr<UIKeyInput> keyInput() { return std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder()); }
}  // namespace

WindowHost::WindowHost(std::shared_ptr<UIWindow> window, Options options) : window_(std::move(window)), options_(std::move(options)) {
    // Any scale other than 1 or 2 becomes 0, to be chosen in open(): 3 turns into 0.
    if (options_.scale != 1 && options_.scale != 2) options_.scale = 0;
}

int WindowHost::fittingScale(CGSize points, CGSize usable, CGSize frame) {
    // For 375x667 points with a 16x48 frame on a 1920x1040 area: 766 ≤ 1920 but 1382 > 1040, so
    // the scale is 1.
    const bool fits = points.width * 2 + frame.width <= usable.width && points.height * 2 + frame.height <= usable.height;
    return fits ? 2 : 1;
}

WindowHost::~WindowHost() { close(); }

bool WindowHost::open() {
    // Opening an open host does nothing.
    if (sdlWindow_) return true;
    if (!window_) {
        error_ = "no window to show";
        return false;
    }
    const SDLCalls* sdl = loadSDL(&error_);
    if (!sdl) return false;
    // Left to itself SDL falls back to a driver that shows nothing (offscreen) when the display named
    // cannot be opened, and the app would run unseen: only the drivers of the displays the environment
    // names are tried, unless SDL_VIDEODRIVER chooses.
    const std::string displays = namedDisplays();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    const bool explicitDriver = chosen && *chosen;
    // With both variables set the hint becomes "x11,wayland"; with SDL_VIDEODRIVER set, the choice
    // is left to it.
    if (!explicitDriver) {
        std::string drivers;
        if (envText("DISPLAY")) drivers = "x11";
        if (envText("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
        if (drivers.empty()) {
            error_ = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
            return false;
        }
        sdl->SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    if (sdl->SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error_ = "cannot open the display " + displays + ": nothing answers there (" + sdl->SDL_GetError() + ")";
        return false;
    }
    const std::string driver = sdl->SDL_GetCurrentVideoDriver() ? sdl->SDL_GetCurrentVideoDriver() : "";
    // SDL may still fall back to these drivers after the hint; a driver picked through
    // SDL_VIDEODRIVER is accepted as it is.
    if (!explicitDriver && (driver == "offscreen" || driver == "dummy")) {
        error_ = "cannot open the display " + displays + ": SDL offers only its " + driver + " driver";
        // Paired with the InitSubSystem above, so a later open() starts from nothing.
        sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    CGSize size = window_->bounds().size;
    // The usable area of the first display: the whole display less its panels and docks.
    SDL_Rect usable{0, 0, 0, 0};
    // Known only when SDL reports a positive area; otherwise scale 2 is used and no warning is
    // given.
    const bool known = sdl->SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
    if (options_.scale == 0) {
        // A title bar and borders are not known before the window exists: room for a usual one is kept.
        options_.scale = known ? fittingScale(size, CGSizeMake(usable.w, usable.h), CGSizeMake(kFrameWidth, kFrameHeight)) : 2;
    }
    // The pixel size is the point size times the scale, truncated.
    int w = static_cast<int>(size.width * options_.scale), h = static_cast<int>(size.height * options_.scale);
    warning_.clear();
    // Only a warning: the window still opens.
    if (known && (w + kFrameWidth > usable.w || h + kFrameHeight > usable.h)) {
        warning_ = "at scale " + std::to_string(options_.scale) + " the window is " + std::to_string(w) + "x" + std::to_string(h) +
                   " pixels, more than the display's usable " + std::to_string(usable.w) + "x" + std::to_string(usable.h) +
                   " with a title bar: part of it is off the screen";
    }
    sdlWindow_ = sdl->SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_SHOWN);
    if (sdlWindow_ && known) {
        // Centred in the usable area rather than on the whole display, title bar included, top first
        // when it is taller.
        int top = 0, left = 0, bottom = 0, right = 0;
        // Borders SDL cannot report are taken as zero.
        if (sdl->SDL_GetWindowBordersSize(sdlWindow_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        const int outerW = w + left + right, outerH = h + top + bottom;
        // At scale 1, 375x667 with borders top 30 and 1 elsewhere gives outer 377x698; on
        // 1920x1040 at 0,0 that is x = 771 + 1 = 772, y = 171 + 30 = 201. max(0, …) keeps the
        // title bar inside the area when the window is too big.
        const int x = usable.x + std::max(0, (usable.w - outerW) / 2) + left;
        const int y = usable.y + std::max(0, (usable.h - outerH) / 2) + top;
        sdl->SDL_SetWindowPosition(sdlWindow_, x, y);
    }
    // A software renderer is requested.
    if (sdlWindow_) renderer_ = sdl->SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_SOFTWARE);
    // close() releases whichever of the window and renderer was made.
    if (!sdlWindow_ || !renderer_) {
        error_ = std::string("cannot open a window: ") + sdl->SDL_GetError();
        close();
        return false;
    }
    // Needed for SDL_TEXTINPUT events to arrive.
    sdl->SDL_StartTextInput();
    quit_ = false;
    // The run loop's display pass shows each new frame.
    NSRunLoop::mainRunLoop().setDisplayHook([this] { dirty_ = true; });
    dirty_ = true;
    redraw();
    return true;
}

void WindowHost::close() {
    // Never opened means nothing to release; past this check, loadSDL() has succeeded before.
    if (!sdlWindow_ && !renderer_) return;
    const SDLCalls* sdl = loadSDL();  // loaded: a window was made with it
    // The hook goes first so the run loop no longer reaches this host.
    NSRunLoop::mainRunLoop().setDisplayHook(nullptr);
    sdl->SDL_StopTextInput();
    if (texture_) sdl->SDL_DestroyTexture(texture_);
    if (renderer_) sdl->SDL_DestroyRenderer(renderer_);
    if (sdlWindow_) sdl->SDL_DestroyWindow(sdlWindow_);
    texture_ = nullptr;
    renderer_ = nullptr;
    sdlWindow_ = nullptr;
    texW_ = texH_ = 0;
    sdl->SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowHost::addKeyHandler(const std::string& key, std::function<void()> handler) {
    const SDLCalls* sdl = loadSDL();
    if (!sdl) return;  // no window can open either, and no key can come
    SDL_Keycode code = sdl->SDL_GetKeyFromName(key.c_str());
    // Unknown key names are ignored; a second handler for the same key replaces the first.
    if (code != SDLK_UNKNOWN) keyHandlers_[code] = std::move(handler);
}

void WindowHost::removeKeyHandler(const std::string& key) {
    // Removal goes by key code.
    if (const SDLCalls* sdl = loadSDL()) keyHandlers_.erase(sdl->SDL_GetKeyFromName(key.c_str()));
}

CGPoint WindowHost::toPoints(int x, int y) const {
    // Pixels to points: at scale 2, pixel (300, 500) is point (150, 250). open() always leaves the
    // scale at 1 or 2.
    return {static_cast<CGFloat>(x) / options_.scale, static_cast<CGFloat>(y) / options_.scale};
}

void WindowHost::scrollAt(CGPoint p, CGFloat dx, CGFloat dy) {
    // Laid out before the hit test so the point finds the views now on screen.
    window_->layoutPass();
    auto hit = window_->hitTest(window_->pointFromSuperview(p), nullptr);
    // The nearest scroll view that can move this way takes the wheel.
    for (UIView* v = hit.get(); v; v = v->superviewRaw()) {
        auto* s = dynamic_cast<UIScrollView*>(v);
        if (!s || !s->isScrollEnabled()) continue;
        if ((dy != 0 && s->maximumContentOffset().y > s->minimumContentOffset().y) ||
            (dx != 0 && s->maximumContentOffset().x > s->minimumContentOffset().x)) {
            CGPoint lo = s->minimumContentOffset(), hi = s->maximumContentOffset();
            CGPoint o = s->contentOffset();
            // The offset is set at once, clamped to the range: at y 980 with a maximum of 1000, a
            // 40-point notch stops at 1000.
            s->setContentOffset({std::clamp(o.x + dx, lo.x, hi.x), std::clamp(o.y + dy, lo.y, hi.y)});
            dirty_ = true;
            return;
        }
    }
}

void WindowHost::handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT: quit_ = true; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED) dirty_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                // The finger counts as down only when the window took the began touch, so moves
                // and ups are ignored otherwise.
                mouseDown_ = window_->sendTouch(UITouchPhaseBegan, toPoints(e.button.x, e.button.y)) != nullptr;
                dirty_ = true;
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                window_->sendTouch(UITouchPhaseMoved, toPoints(e.motion.x, e.motion.y));
                dirty_ = true;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                window_->sendTouch(UITouchPhaseEnded, toPoints(e.button.x, e.button.y));
                dirty_ = true;
            }
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            // Wheel events carry no position, so the mouse's current position picks the view.
            loadSDL()->SDL_GetMouseState(&x, &y);
            // The wheel's deltas are negated and scaled: one notch up (y = 1) gives dy = -40,
            // moving the content offset back 40 points.
            scrollAt(toPoints(x, y), -e.wheel.x * kWheelStep, -e.wheel.y * kWheelStep);
            break;
        }
        case SDL_KEYDOWN: {
            auto it = keyHandlers_.find(e.key.keysym.sym);
            if (it != keyHandlers_.end()) {
                // The handler is copied before it runs, so it can remove or replace its own entry
                // safely.
                auto handler = it->second;
                handler();
                dirty_ = true;
                break;
            }
            // A key with a handler never reaches typing. Printable characters arrive as
            // SDL_TEXTINPUT, so only backspace and the return keys act here.
            auto input = keyInput();
            if (!input) break;
            if (e.key.keysym.sym == SDLK_BACKSPACE) input->deleteBackward();
            else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) input->returnKey();
            dirty_ = true;
            break;
        }
        case SDL_TEXTINPUT:
            if (auto input = keyInput()) {
                // The event's text is UTF-8 and may hold more than one character.
                input->insertText(e.text.text);
                dirty_ = true;
            }
            break;
        default: break;
    }
}

bool WindowHost::pump(int waitMs) {
    if (!sdlWindow_) return false;
    const SDLCalls* sdl = loadSDL();
    SDL_Event e;
    // Waits up to waitMs for the first event, negative taken as 0, then takes the rest without
    // waiting.
    if (sdl->SDL_WaitEventTimeout(&e, std::max(0, waitMs))) {
        handle(e);
        while (sdl->SDL_PollEvent(&e)) handle(e);
    }
    // One run loop pass after the events, so what they started runs before the redraw.
    NSRunLoop::mainRunLoop().runOnce();
    if (dirty_) redraw();
    return !quit_;
}

int WindowHost::run() {
    if (!open()) return 1;
    // Each pass waits at most 10 ms for an event.
    while (pump(10)) {}
    close();
    return 0;
}

void WindowHost::redraw() {
    if (!renderer_) return;
    const SDLCalls* sdl = loadSDL();
    // Cleared before rendering: a frame that fails to render is not tried again until something
    // marks the host dirty.
    dirty_ = false;
    // frame_ is reused; the window is drawn into it again.
    if (!UIWindowRenderInto(window_, options_.scale, frame_)) return;
    const CGImageRef& image = frame_;
    cairo_surface_t* surface = image->surface();
    // Cairo's pending drawing is flushed before its pixels are read directly.
    cairo_surface_flush(surface);
    // The texture is made again only when the frame's size changes.
    if (!texture_ || texW_ != image->width() || texH_ != image->height()) {
        if (texture_) sdl->SDL_DestroyTexture(texture_);
        // Cairo's ARGB32 is native-endian 32-bit ARGB, which is SDL's ARGB8888.
        texture_ = sdl->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, image->width(), image->height());
        texW_ = image->width();
        texH_ = image->height();
    }
    if (!texture_) return;
    // The surface's stride gives SDL the row pitch, which may be wider than width × 4.
    sdl->SDL_UpdateTexture(texture_, nullptr, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    sdl->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    sdl->SDL_RenderClear(renderer_);
    sdl->SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    sdl->SDL_RenderPresent(renderer_);
    ++frames_;
}
