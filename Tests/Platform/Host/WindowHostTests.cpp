#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "Foundation/NSRunLoop.h"
#include "Host/WindowHost.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITextField.h"

namespace {

// A private X server for the test: Xvfb picks a free display and writes its number when ready.
class VirtualDisplay {
public:
    bool start(std::string& why, const std::string& screen = "800x1200x24") {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string binary;
        for (auto* c : candidates)
            if (::access(c, X_OK) == 0) binary = c;
        if (binary.empty()) {
            why = "no Xvfb binary (install the xvfb package)";
            return false;
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            why = "no pipe";
            return false;
        }
        std::string fd = std::to_string(fds[1]);
        // -noreset: by default the server resets when its last client leaves, and a window opened again
        // right after one closed could meet it mid-reset ("x11 not available").
        const char* argv[] = {binary.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server goes when the test process does, however it ends.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            ::execv(binary.c_str(), const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            why = "cannot start Xvfb";
            pid_ = 0;
            return false;
        }
        // Readiness, not timing: the number arrives once the server listens (bounded wait).
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 20000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            why = "Xvfb did not report a display";
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = 0;
    }
    ~VirtualDisplay() { stop(); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

struct Counter : NSObject {
    int taps = 0;
    void tap() { ++taps; }
};

class WindowHostTest : public ::testing::Test {
protected:
    void SetUp() override { start("800x1200x24", 480); }
    void start(const std::string& screen, CGFloat height) {
        std::string why;
        if (!xvfb.start(why, screen)) GTEST_SKIP() << "window host smoke test skipped: " << why;
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        NSRunLoop::mainRunLoop().reset();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, height));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        window.reset();
        NSRunLoop::mainRunLoop().reset();
        xvfb.stop();
    }
    // Events go through SDL's own queue, as the X server's would.
    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    static SDL_Event mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    VirtualDisplay xvfb;
    std::shared_ptr<UIWindow> window;
};

TEST_F(WindowHostTest, OpensShowsFramesTakesClicksKeysAndTypingThenCloses) {
    auto counter = std::make_shared<Counter>();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(20, 100, 120, 44));
    button->setTitle("登录", UIControlStateNormal);
    button->addTarget(counter, &Counter::tap, UIControlEventTouchUpInside);
    window->addSubview(button);
    auto field = std::make_shared<UITextField>(CGRectMake(20, 200, 280, 40));
    window->addSubview(field);

    auto red = std::make_shared<UIView>(CGRectMake(200, 400, 40, 40));
    red->setBackgroundColor(UIColor::redColor());
    window->addSubview(red);

    WindowHost host(window);
    ASSERT_TRUE(host.open()) << host.error();
    EXPECT_GE(host.framesShown(), 1);
    int w = 0, h = 0;
    SDL_GetWindowSize(host.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 960);
    // The frame on screen is the drawn window: the red square at scale 2.
    host.redraw();
    Uint32 pixel = 0;
    SDL_Rect at{220 * 2, 420 * 2, 1, 1};
    ASSERT_EQ(SDL_RenderReadPixels(SDL_GetRenderer(host.sdlWindow()), &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4), 0) << SDL_GetError();
    EXPECT_EQ(pixel & 0xFFFFFF, 0xFF0000u);

    // A click at the button's middle, in pixels at scale 2.
    push(mouse(SDL_MOUSEBUTTONDOWN, 160, 244));
    push(mouse(SDL_MOUSEBUTTONUP, 160, 244));
    EXPECT_TRUE(host.pump());
    EXPECT_EQ(counter->taps, 1);

    bool keyPressed = false;
    host.addKeyHandler("F5", [&] { keyPressed = true; });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F5;
    push(key);
    host.pump();
    EXPECT_TRUE(keyPressed);

    ASSERT_TRUE(field->becomeFirstResponder());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "好");
    push(text);
    host.pump();
    EXPECT_EQ(field->text(), "好");

    // A task that ran makes the run loop's display pass draw a new frame.
    const int frames = host.framesShown();
    NSRunLoop::mainRunLoop().post([] {});
    host.pump();
    EXPECT_GT(host.framesShown(), frames);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(host.pump());
    host.close();
    EXPECT_FALSE(host.isOpen());
}

// A window fits the display it opens on: scale 2 only when the whole of it (and room for a title
// bar) fits the usable area, else 1.
TEST(WindowHostScale, IsTwoOnlyWhenTheWholeWindowFits) {
    struct Case {
        CGSize points, usable;
        int scale;
    };
    const CGSize frame = CGSizeMake(16, 48);
    const Case cases[] = {
        {CGSizeMake(320, 568), CGSizeMake(1920, 1200), 2},
        {CGSizeMake(320, 568), CGSizeMake(1920, 1080), 1},   // 1136 pixels high
        {CGSizeMake(320, 568), CGSizeMake(1280, 1024), 1},
        {CGSizeMake(320, 480), CGSizeMake(1280, 1024), 2},   // 960 and a title bar
        {CGSizeMake(320, 480), CGSizeMake(1280, 1000), 1},
        {CGSizeMake(320, 480), CGSizeMake(650, 1200), 1},    // too narrow
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.points.height) + " points on " + std::to_string(c.usable.width) + "x" +
                     std::to_string(c.usable.height));
        EXPECT_EQ(WindowHost::fittingScale(c.points, c.usable, frame), c.scale);
    }
}

class WindowHostOnSmallScreen : public WindowHostTest {
protected:
    void SetUp() override { start("1280x1024x24", 568); }
};

// On a 1280 x 1024 screen the 568-point window opens at scale 1, wholly on the screen; asked for
// scale 2 it is that size, with a warning.
TEST_F(WindowHostOnSmallScreen, OpensWhollyOnTheScreenAtTheScaleThatFits) {
    {
        WindowHost host(window);
        ASSERT_TRUE(host.open()) << host.error();
        EXPECT_EQ(host.scale(), 1);
        EXPECT_EQ(host.warning(), "");
        int x = -1, y = -1, w = 0, h = 0;
        SDL_GetWindowSize(host.sdlWindow(), &w, &h);
        SDL_GetWindowPosition(host.sdlWindow(), &x, &y);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 568);
        SDL_Rect screen{};
        ASSERT_EQ(SDL_GetDisplayBounds(0, &screen), 0) << SDL_GetError();
        EXPECT_EQ(screen.w, 1280);
        EXPECT_EQ(screen.h, 1024);
        EXPECT_GE(x, 0);
        EXPECT_GE(y, 0);
        EXPECT_LE(x + w, screen.w);
        EXPECT_LE(y + h, screen.h);
        host.close();
    }
    WindowHost::Options two;
    two.scale = 2;
    WindowHost host(window, two);
    ASSERT_TRUE(host.open()) << host.error();
    EXPECT_EQ(host.scale(), 2);
    int w = 0, h = 0;
    SDL_GetWindowSize(host.sdlWindow(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 1136);
    // Not wholly on the screen, which the app passes on to the person who asked for it.
    EXPECT_NE(host.warning().find("at scale 2 the window is 640x1136 pixels, more than the display's usable 1280x1024"),
              std::string::npos)
        << host.warning();
    host.close();
}

}  // namespace
