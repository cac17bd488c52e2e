/*
 * Shows the machine's screen in an SDL window, turns SDL's queued input into window events and
 * paces the frames. WindowSDL2 owns a VideoSink and does its drawing, titling and timing through
 * it, while the event pump reads SDL's global queue and needs no sink. Opening replaces the sink
 * and restarts the pacing; stopping or destroying the window closes it. Without a sink, drawing
 * and titling do nothing and the frame limiter answers false.
 */
#include "plugins/vindara.hpp"

#include <SDL.h>

#include <chrono>
#include <initializer_list>

#include "core/lcd_renderer.hpp"
#include "errors.hpp"

namespace zemno::plugins {

using namespace vindara;

namespace {

// The tables spell SDL's key symbols as numbers so that their header needs no SDL.
constexpr bool same_keys(KeyTable table, std::initializer_list<SDL_Keycode> keys) {
    // Order counts as well as content. The bound is tested before the table is indexed, so a short
    // table gives false, and the final comparison rejects a table with extra entries.
    size_t i = 0;
    for (SDL_Keycode key : keys)
        if (i >= table.size() || table[i++].key != key) return false;
    return i == table.size();
}
static_assert(same_keys(KEY_DOWN, {SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_a, SDLK_s, SDLK_RETURN,
                                   SDLK_BACKSPACE, SDLK_SPACE, SDLK_COMMA, SDLK_PERIOD}));
static_assert(same_keys(KEY_UP, {SDLK_UP, SDLK_DOWN, SDLK_RIGHT, SDLK_LEFT, SDLK_a, SDLK_s, SDLK_RETURN,
                                 SDLK_BACKSPACE, SDLK_z, SDLK_x, SDLK_SPACE, SDLK_p, SDLK_i, SDLK_o,
                                 SDLK_ESCAPE, SDLK_COMMA, SDLK_PERIOD}));

// Pending events are taken from SDL's queue this many at a time.
constexpr int EVENT_BATCH = 32;

// `keys(symbol, down)` gives a key event's window event.
template <class Keys> void translate(const SDL_Event &e, utils::EventList &events, Keys &keys) {
    switch (e.type) {
    case SDL_QUIT:
        events.push_back(utils::QUIT);
        break;
    case SDL_KEYDOWN:
        events.push_back(keys(e.key.keysym.sym, true));
        break;
    case SDL_KEYUP:
        events.push_back(keys(e.key.keysym.sym, false));
        break;
    case SDL_WINDOWEVENT:
        // Focus changes of other windows are dropped here, whereas mouse events pass on from any
        // window together with its ID.
        if (e.window.windowID != FOCUS_WINDOW_ID) break;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            events.push_back(utils::WINDOW_UNFOCUS);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            events.push_back(utils::WINDOW_FOCUS);
        break;
    case SDL_MOUSEMOTION:
        events.push_back(utils::WindowEvent::mouse_event(utils::_INTERNAL_MOUSE,
                                                         static_cast<int32_t>(e.motion.windowID), e.motion.x,
                                                         e.motion.y, MOUSE_BUTTON_NONE));
        break;
    // Presses have no case of their own, so a click is reported once, on release. A middle button
    // gives MOUSE_BUTTON_NONE, the same value as plain motion.
    case SDL_MOUSEBUTTONUP: {
        const int32_t button = e.button.button == SDL_BUTTON_LEFT    ? MOUSE_BUTTON_LEFT
                               : e.button.button == SDL_BUTTON_RIGHT ? MOUSE_BUTTON_RIGHT
                                                                     : MOUSE_BUTTON_NONE;
        events.push_back(utils::WindowEvent::mouse_event(
            utils::_INTERNAL_MOUSE, static_cast<int32_t>(e.button.windowID), e.button.x, e.button.y, button));
        break;
    }
    default:
        break;
    }
}

// The SDL window with its renderer and texture. Holds one reference on SDL's
// video subsystem, so audio (and any other subsystem) outlives it.
class SDLVideoSink final : public VideoSink {
  public:
    // A failed step is logged, not thrown, and leaves the later handles null. The other methods
    // test those handles, so a sink without a window or picture can still be used for its clock
    // and delay.
    SDLVideoSink(int32_t width, int32_t height) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            logger.warning(LOG_VIDEO_FAILED, SDL_GetError());
            return;
        }
        // Set only after the subsystem was acquired, so that close() gives back exactly one
        // reference, even when the window then fails.
        video_ = true;
        window_ = SDL_CreateWindow(WINDOW_TITLE, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_RESIZABLE);
        if (!window_) {
            logger.warning(LOG_WINDOW_FAILED, SDL_GetError());
            return;
        }
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!renderer_) {
            logger.warning(LOG_ACCELERATED_FAILED, SDL_GetError());
            // Machines without a usable accelerated driver still get a picture through software
            // rendering.
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) {
            logger.warning(LOG_RENDERER_FAILED, SDL_GetError());
        } else {
            // The pixel words are 0xRRGGBBAA in the machine's byte order, which is
            // what this packed format reads: the buffer goes up unconverted.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_STREAMING,
                                         COLS, ROWS);
            if (!texture_) logger.warning(LOG_TEXTURE_FAILED, SDL_GetError());
        }
        SDL_ShowWindow(window_);
    }
    ~SDLVideoSink() override { close(); }

    void show(const uint8_t *pixels) noexcept override {
        if (!texture_) return;
        SDL_UpdateTexture(texture_, nullptr, pixels, SCREEN_PITCH);
        // The null rectangles stretch the whole texture over the whole window, so a resized window
        // scales the picture.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }
    void set_title(const char *title) noexcept override {
        if (window_) SDL_SetWindowTitle(window_, title);
    }
    double clock() noexcept override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void delay(uint32_t ms) noexcept override { SDL_Delay(ms); }
    void close() noexcept override {
        // The texture goes before its renderer and the renderer before its window, since
        // destroying an owner first would leave the later calls with dead handles.
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // Clearing the handles makes a second close() harmless; close_sink() causes one, as the
        // destructor calls close() again.
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        video_ = false;
    }

  private:
    bool video_ = false;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
};

template <class Keys> void pump(utils::EventList &events, Keys &keys) {
    // SDL_PeepEvents does not collect input from the system itself, so without this call the queue
    // would miss new events.
    SDL_PumpEvents();
    SDL_Event batch[EVENT_BATCH];
    int count;
    // Runs until the queue is empty or SDL reports an error with a negative count. With 40 events
    // pending, the passes take 32, then 8, then none.
    while ((count = SDL_PeepEvents(batch, EVENT_BATCH, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0)
        for (int i = 0; i < count; ++i) translate(batch[i], events, keys);
}

} // namespace

void sdl2_event_pump(utils::EventList &events, KeyTable key_down, KeyTable key_up) {
    auto keys = [key_down, key_up](int32_t key, bool down) {
        return utils::WindowEvent(key_event(down ? key_down : key_up, key));
    };
    pump(events, keys);
}

void sdl2_event_pump(utils::EventList &events, KeyLookup lookup, void *context) {
    // The lookup's result is stored as it is, and the context pointer is only handed through, so
    // it must stay valid for the duration of this call.
    auto keys = [lookup, context](int32_t key, bool down) { return lookup(context, key, down); };
    pump(events, keys);
}

std::unique_ptr<VideoSink> open_sdl2_video_sink(int32_t width, int32_t height) {
    return std::make_unique<SDLVideoSink>(width, height);
}

WindowSDL2::~WindowSDL2() {
    close_sink();
}

void WindowSDL2::open() {
    const int32_t width = ostrade::window_extent(scaled_width);
    const int32_t height = ostrade::window_extent(scaled_height);
    // The old window goes first, so that the new one is window 1 again.
    close_sink();
    open(open_sdl2_video_sink(width, height));
}

void WindowSDL2::open(std::unique_ptr<VideoSink> sink) noexcept {
    close_sink();
    sink_ = std::move(sink);
    // A zero deadline lies behind a running clock, so the first frame_limiter() call takes its
    // late branch and starts the pacing from the current time.
    _next_frame_time = 0.0;
}

utils::EventList &WindowSDL2::handle_events(utils::EventList &events) {
    sdl2_event_pump(events);
    return events;
}

void WindowSDL2::show() noexcept {
    if (sink_ && renderer) sink_->show(renderer->screenbuffer_raw());
}

void WindowSDL2::post_tick() {
    show();
}

void WindowSDL2::_update_display() {
    show();
}

void WindowSDL2::stop() {
    close_sink();
}

void WindowSDL2::close_sink() noexcept {
    // Makes repeated closing harmless, as when stop() is followed by the destructor.
    if (!sink_) return;
    sink_->close();
    sink_.reset();
}

bool WindowSDL2::frame_limiter(int32_t speed) {
    // Speeds below 1 mean no limit here, which also keeps zero out of the division below.
    if (!sink_ || speed < 1) return false;
    // The deadline advances by a fixed step instead of being measured from now, so small
    // oversleeps do not add up. At speed 1 the step is about 16.67 ms, at speed 2 about 8.33 ms.
    // If the deadline is then 11.7 ms ahead, the cast cuts the delay to 11 ms. A late frame moves
    // the deadline to now, so lost time is not made up by a burst of unpaced frames.
    _next_frame_time += 1.0 / (speed * 60.0);
    const double now = sink_->clock();
    if (_next_frame_time > now)
        sink_->delay(static_cast<uint32_t>((_next_frame_time - now) * 1000.0));
    else
        _next_frame_time = now;
    return true;
}

void WindowSDL2::set_title(const Title &title) {
    // A null result leaves the window's present title in place.
    if (const std::string *text = ostrade::title_text(title, vindara::CONTEXT_SET_TITLE))
        if (sink_) sink_->set_title(text->c_str());
}

} // namespace zemno::plugins
