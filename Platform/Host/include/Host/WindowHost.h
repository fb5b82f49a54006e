#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include "CoreGraphics/CGImage.h"
#include "UIKit/UIWindow.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// Shows a window's frames in a real SDL2 window and runs the main run loop: the mouse is the
// finger, the wheel and drags scroll, keys type into the first responder. The app adds its own
// keys (a push notification, a payment result) as key handlers.
class WindowHost {
public:
    struct Options {
        // Pixels per point: 2 or 1; 0 chooses when the window opens: 2 when the whole window fits the
        // display's usable area (without the panels and docks), else 1.
        int scale = 0;
        std::string title = "Plumet";
    };
    WindowHost(std::shared_ptr<UIWindow> window, Options options);
    explicit WindowHost(std::shared_ptr<UIWindow> window) : WindowHost(std::move(window), Options()) {}
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Opens the SDL window; false (and error()) when there is no display: the display the environment
    // names (DISPLAY, WAYLAND_DISPLAY) or none, never SDL's invisible fallback.
    bool open();
    void close();
    bool isOpen() const { return sdlWindow_ != nullptr; }
    const std::string& error() const { return error_; }
    // Once open: why the window does not fit the display (a scale asked for that is too large), or "".
    const std::string& warning() const { return warning_; }

    // `key` is an SDL key name ("F1", "P", "Escape"). Handlers run before typing sees the key.
    void addKeyHandler(const std::string& key, std::function<void()> handler);
    void removeKeyHandler(const std::string& key);

    // One pass: handles the events waiting (up to `waitMs` for the first), runs the run loop once
    // and redraws when something ran. False once the window was closed or quit was asked for.
    bool pump(int waitMs = 0);
    // Pumps until quit (the window's close button, or requestQuit).
    int run();
    void requestQuit() { quit_ = true; }
    bool quitRequested() const { return quit_; }

    // Draws the window now and shows it.
    void redraw();
    int framesShown() const { return frames_; }
    SDL_Window* sdlWindow() const { return sdlWindow_; }
    // The scale chosen (before open(): the one asked for, 0 when it is to be chosen).
    int scale() const { return options_.scale; }
    // The scale for a window of `points` on a display whose usable area is `usable` pixels, leaving
    // `frame` pixels for the window's title bar and borders.
    static int fittingScale(CGSize points, CGSize usable, CGSize frame);

private:
    void handle(const SDL_Event& e);
    CGPoint toPoints(int x, int y) const;
    void scrollAt(CGPoint p, CGFloat dx, CGFloat dy);

    std::shared_ptr<UIWindow> window_;
    Options options_;
    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int texW_ = 0, texH_ = 0;
    CGImageRef frame_;  // drawn into again by the next frame
    std::map<int, std::function<void()>> keyHandlers_;
    bool mouseDown_ = false;
    bool quit_ = false;
    bool dirty_ = true;
    int frames_ = 0;
    std::string error_;
    std::string warning_;
};
