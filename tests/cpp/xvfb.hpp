#pragma once
// A private Xvfb server for one test: started on a display number the server
// picks itself (so parallel tests never collide), stopped when the object
// goes. Also what the window tests need to look at it: environment settings
// that are put back afterwards, waiting for the server to catch up, and
// reading a window's pixels.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#if ZEMNO_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace xvfb {

// Sets (or with a null value, removes) an environment variable until the object goes.
class ScopedEnv {
  public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class Server {
  public:
    explicit Server(const char *screen = "640x480x24") {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid_ > 0) {
            // The server writes its display number once it accepts clients.
            std::string number;
            pollfd p{fds[0], POLLIN, 0};
            char c;
            while (poll(&p, 1, START_TIMEOUT_MS) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
            if (!number.empty()) display_ = ":" + number;
        }
        close(fds[0]);
        if (pid_ > 0 && display_.empty()) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
            installed_ = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
            pid_ = -1;
        }
    }
    ~Server() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Empty when Xvfb is not installed or did not start.
    const std::string &display() const { return display_; }
    // False only when there is no Xvfb to run: a test skips then, and fails
    // when an installed server did not start.
    bool installed() const { return installed_; }

  private:
    // A server on a loaded machine can take a while to come up.
    static constexpr int START_TIMEOUT_MS = 60000;

    pid_t pid_ = -1;
    bool installed_ = true;
    std::string display_;
};

// How long a test waits for the server or a window to catch up: generous, as
// a loaded machine slows both, and a passing test never waits it out.
inline constexpr std::chrono::seconds PATIENCE{30};

// Runs `step` (if any) and tests `done` until it holds or PATIENCE runs out.
inline bool eventually(const std::function<bool()> &done, const std::function<void()> &step = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    for (;;) {
        if (step) step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

#if ZEMNO_TEST_X11
// Ignores X errors while it lives. Another client's window can go (or not yet
// be wholly on screen) between two requests, and the error would otherwise
// end the process through Xlib's default handler.
class IgnoreErrors {
  public:
    explicit IgnoreErrors(Display *display) : display_(display) {
        XSync(display_, False); // earlier requests' errors still go to the previous handler
        previous_ = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    ~IgnoreErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoreErrors(const IgnoreErrors &) = delete;
    IgnoreErrors &operator=(const IgnoreErrors &) = delete;

  private:
    Display *display_;
    XErrorHandler previous_;
};

// The viewable top-level window of this size (what a test opened), or 0.
inline Window find_window(Display *display, int width, int height) {
    IgnoreErrors ignore(display);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.width == width &&
            a.height == height)
            found = children[i];
    }
    if (children) XFree(children);
    return found;
}

// The window's pixels as 0xRRGGBB, row after row; empty when it cannot be read.
inline std::vector<uint32_t> read_window(Display *display, Window window, int width, int height) {
    XImage *image;
    {
        IgnoreErrors ignore(display); // BadMatch while not wholly on screen, BadWindow once gone
        image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap);
    }
    if (!image) return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            auto channel = [p](unsigned long mask) {
                int shift = 0;
                while (mask && !(mask & 1)) mask >>= 1, ++shift;
                return static_cast<uint32_t>((p >> shift) & 0xFF);
            };
            pixels.push_back(channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                             channel(image->blue_mask));
        }
    XDestroyImage(image);
    return pixels;
}

// The window's title (WM_NAME), or "" without one.
inline std::string window_name(Display *display, Window window) {
    IgnoreErrors ignore(display);
    char *name = nullptr;
    std::string out;
    if (XFetchName(display, window, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}
#endif

} // namespace xvfb
