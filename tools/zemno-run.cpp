// zemno-run: runs a ROM headless for a number of frames and reports the speed.
// Also prints the serial output, and can write the final screen (PNG or PPM)
// and a save state. The benchmark tool and a debugging aid.
#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/vostra.hpp"
#include "errors.hpp"
#include "platform/sdl_audio.hpp"
#include "utils.hpp"
#include "utils_events.hpp"

namespace {

using zemno::core::Motherboard;

constexpr const char *USAGE =
    "usage: zemno-run ROM [options]\n"
    "  -n, --frames N         frames to run (default 600)\n"
    "  --boot FILE            boot image file, or zemno_fast (default: the bundled image)\n"
    "  --no-render            skip drawing the frames (the picture is still drawn for --screen)\n"
    "  --sound                play sound through SDL2 (SDL_AUDIODRIVER picks the driver)\n"
    "  --screen FILE          write the final screen; .ppm is written as PPM, anything else as PNG\n"
    "  --save-state FILE      write a save state after the run\n"
    "  --load-state FILE      load a save state before the run (also --loadstate)\n"
    "  --press KEY@A[-B]      hold KEY (up down left right a b select start) from frame A to B\n"
    "  --profile              print the ten most executed opcodes\n"
    "  -q, --quiet            print only the speed line\n"
    "  --version              print the version and exit\n";

// One key hold: the two event codes for joypad_event and the frames at which main sends them. A
// `to` of -1 matches no frame, so the key then stays down until the run ends.
struct Press {
    int press, release, from, to;
};

// A frame number 0..INT_MAX at `text`; `end` is left after its digits.
bool parse_count(const char *text, int &out, const char **end) {
    char *stop = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    *end = stop;
    // No digits, overflow, a negative number and anything above INT_MAX all fail. The INT_MAX test
    // matters where long is wider than int, as the cast below would change the value. Text after
    // the digits is not an error here: callers look at `end` for that.
    if (stop == text || errno == ERANGE || v < 0 || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

// KEY, KEY@A or KEY@A-B with A <= B.
bool parse_press(const std::string &arg, Press &out) {
    // Names are compared exactly, so "Up" matches nothing and the argument is refused.
    static const struct {
        const char *name;
        int press, release;
    } keys[] = {
        {"up", zemno::utils::PRESS_ARROW_UP, zemno::utils::RELEASE_ARROW_UP},
        {"down", zemno::utils::PRESS_ARROW_DOWN, zemno::utils::RELEASE_ARROW_DOWN},
        {"left", zemno::utils::PRESS_ARROW_LEFT, zemno::utils::RELEASE_ARROW_LEFT},
        {"right", zemno::utils::PRESS_ARROW_RIGHT, zemno::utils::RELEASE_ARROW_RIGHT},
        {"a", zemno::utils::PRESS_BUTTON_A, zemno::utils::RELEASE_BUTTON_A},
        {"b", zemno::utils::PRESS_BUTTON_B, zemno::utils::RELEASE_BUTTON_B},
        {"select", zemno::utils::PRESS_BUTTON_SELECT, zemno::utils::RELEASE_BUTTON_SELECT},
        {"start", zemno::utils::PRESS_BUTTON_START, zemno::utils::RELEASE_BUTTON_START},
    };
    const auto at = arg.find('@');
    // Without an '@', `at` is npos and substr returns the whole argument as the name.
    const std::string name = arg.substr(0, at);
    for (const auto &k : keys) {
        if (name != k.name)
            continue;
        // Defaults for a bare KEY: pressed at frame 0 and never released.
        out = {k.press, k.release, 0, -1};
        if (at == std::string::npos)
            return true;
        const char *range = arg.c_str() + at + 1;
        const char *end = nullptr;
        if (!parse_count(range, out.from, &end))
            return false;
        // For "a@10-20" the first count stops at '-', so `from` is 10 and the second count sets
        // `to` to 20. "a@10" skips this step and keeps -1, "a@10-" fails for lack of digits, and
        // "a@20-10" fails on the order.
        if (*end == '-') {
            if (!parse_count(end + 1, out.to, &end) || out.to < out.from)
                return false;
        }
        // Anything left over makes the argument bad, as the x in "a@10x".
        return *end == '\0';
    }
    return false;
}

// ---- image files ---------------------------------------------------------------

uint32_t crc32(const uint8_t *data, size_t n, uint32_t crc = 0) {
    // The register is inverted on entry and again on return, so passing an earlier result as `crc`
    // carries the checksum on over further data.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // One bit per round, lowest first. 0u - (crc & 1u) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the highest byte first, the order PNG and the zlib checksum use: 0x00000102 becomes 00
// 00 01 02.
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

// Appends length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data, which is why `start` is taken after the length has been written. `type` must hold at
// least four characters.
void png_chunk(std::vector<uint8_t> &out, const char *type, const std::vector<uint8_t> &data) {
    put32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// RGB rows of the screen, R G B per pixel.
std::vector<uint8_t> screen_rgb(const Motherboard &vostra) {
    using namespace zemno::core::lcd;
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(ROWS) * COLS * 3);
    for (int y = 0; y < ROWS; ++y) {
        for (int x = 0; x < COLS; ++x) {
            // The top three bytes are kept and the lowest, alpha, is dropped: 0x112233FF gives 11
            // 22 33.
            const uint32_t w = vostra.renderer._screenbuffer[y][x]; // 0xRRGGBBAA
            rgb.push_back(static_cast<uint8_t>(w >> 24));
            rgb.push_back(static_cast<uint8_t>(w >> 16));
            rgb.push_back(static_cast<uint8_t>(w >> 8));
        }
    }
    return rgb;
}

// An uncompressed PNG (zlib stored blocks): no library needed, any viewer opens it.
std::vector<uint8_t> encode_png(const std::vector<uint8_t> &rgb, int width, int height) {
    // PNG wants a filter byte ahead of each row, so `raw` grows to height * (1 + width * 3) bytes.
    // It is this data, filter bytes included, that gets wrapped and checksummed.
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // filter: none
        raw.insert(raw.end(), rgb.begin() + size_t(y) * width * 3, rgb.begin() + size_t(y + 1) * width * 3);
    }
    // The two-byte zlib header: deflate with a 32 KiB window and no preset dictionary.
    std::vector<uint8_t> z{0x78, 0x01};
    // A stored block's length field has 16 bits, so the data is cut into pieces of at most 65535
    // bytes. 70000 bytes make one block of 65535 and a last one of 4465. The `pos == 0` test lets
    // empty data through once, since the stream needs a final block even then.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - pos);
        // Block header: a byte that is 1 only for the last block, then the length and its
        // complement, both low byte first. A last block of 4465 (0x1171) bytes starts 01 71 11 8E
        // EE.
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
        if (raw.empty())
            break;
    }
    // Adler-32 of the uncompressed bytes, without the block headers. `a` starts at 1 and sums the
    // bytes, `b` sums the successive values of `a`, both modulo 65521; a single byte 1 gives a =
    // 2, b = 2 and so 0x00020002.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);

    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(width));
    put32(ihdr, static_cast<uint32_t>(height));
    // The three zeros are the compression method, the filter method and no interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed after a short write too. Its
    // result counts because buffered bytes may reach the disk only now, and a full disk can show
    // up here.
    return std::fclose(f) == 0 && ok;
}

bool write_screen(const Motherboard &vostra, const std::string &path) {
    using namespace zemno::core::lcd;
    const std::vector<uint8_t> rgb = screen_rgb(vostra);
    // The length test keeps size() - 4 from wrapping around on short paths. Case matters: "x.PPM"
    // is written as PNG.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".ppm") == 0) {
        // Binary PPM: a text header with width, height and the maximum sample value, followed
        // directly by the same RGB bytes.
        const std::string header = "P6\n" + std::to_string(COLS) + " " + std::to_string(ROWS) + "\n255\n";
        std::vector<uint8_t> bytes(header.begin(), header.end());
        bytes.insert(bytes.end(), rgb.begin(), rgb.end());
        return write_file(path, bytes);
    }
    return write_file(path, encode_png(rgb, COLS, ROWS));
}

// Handles both directions. Opening for save empties an existing file at once, so a save that fails
// afterwards does not leave the old state in place.
bool state_file(Motherboard &vostra, const std::string &path, bool save) {
    std::FILE *f = std::fopen(path.c_str(), save ? "wb" : "rb");
    if (!f)
        return false;
    zemno::utils::FileIO io(f);
    const bool ok = save ? vostra.save_state(io) : vostra.load_state(io);
    // As in write_file, the file is closed whatever the outcome, and an error on closing counts as
    // failure.
    return std::fclose(f) == 0 && ok;
}

void print_profile(const Motherboard &vostra) {
    // Sorts opcode numbers rather than counts, so each number is still known when printed.
    // `hitrate` must cover indices 0 to 511. Opcodes with equal counts come in no fixed order.
    std::vector<int> codes(512);
    for (int i = 0; i < 512; ++i)
        codes[i] = i;
    std::sort(codes.begin(), codes.end(),
              [&](int a, int b) { return vostra.cpu.hitrate[a] > vostra.cpu.hitrate[b]; });
    std::printf("most executed opcodes:\n");
    // Counts are in descending order, so the first zero ends the list early when fewer than ten
    // opcodes ran.
    for (int i = 0; i < 10 && vostra.cpu.hitrate[codes[i]] > 0; ++i)
        std::printf("  %03x  %d\n", codes[i], vostra.cpu.hitrate[codes[i]]);
}

} // namespace

int main(int argc, char **argv) {
    std::string rom, screen, save_path, load_path;
    std::optional<std::string> boot;
    long frames = 600;
    bool render = true, sound = false, profile = false, quiet = false;
    std::vector<Press> presses;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the option's value and moves `i` past it, so the loop does
        // not see it again. It must be called once per option. A value that starts with '-' is
        // taken as it stands; a missing one ends the program with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zemno-run: %s needs a value\n%s", arg.c_str(), USAGE);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "-n" || arg == "--frames") {
            const std::string v = value();
            const char *end = nullptr;
            int count = 0;
            // parse_count accepts trailing text, so `*end` is checked here to refuse "60x".
            if (!parse_count(v.c_str(), count, &end) || *end) {
                std::fprintf(stderr, "zemno-run: bad frame count '%s' (a number from 0 to %d)\n", v.c_str(),
                             INT_MAX);
                return 2;
            }
            frames = count;
        } else if (arg == "--boot") {
            boot = value();
        } else if (arg == "--no-render") {
            render = false;
        } else if (arg == "--sound") {
            sound = true;
        } else if (arg == "--screen") {
            screen = value();
        } else if (arg == "--save-state") {
            save_path = value();
        } else if (arg == "--version") {
            std::printf("zemno-run %s\n", ZEMNO_VERSION);
            return 0;
        } else if (arg == "--load-state" || arg == "--loadstate") {
            load_path = value();
        } else if (arg == "--press") {
            Press p{};
            const std::string v = value();
            if (!parse_press(v, p)) {
                std::fprintf(stderr, "zemno-run: bad key press '%s' (KEY, KEY@A or KEY@A-B with A <= B)\n%s",
                             v.c_str(), USAGE);
                return 2;
            }
            presses.push_back(p);
        } else if (arg == "--profile") {
            profile = true;
        } else if (arg == "-q" || arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "zemno-run: unknown option %s\n%s", arg.c_str(), USAGE);
            // Status 2 stands for a bad command line; failures to load or write give 1.
            return 2;
        } else if (rom.empty()) {
            rom = arg;
        } else {
            std::fprintf(stderr, "zemno-run: one ROM only\n%s", USAGE);
            return 2;
        }
    }
    if (rom.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    // Declared outside the try block because the rest of main uses the machine, while only its
    // construction is covered by the handlers.
    std::unique_ptr<Motherboard> vostra;
    try {
        vostra = std::make_unique<Motherboard>(rom, boot,
                                           std::array<uint32_t, 4>{0xFFFFFF, 0x999999, 0x555555, 0x000000},
                                           !render, sound, profile, zemno::platform::open_sdl_audio_sink);
    } catch (const zemno::Error &e) {
        // For a Key error, what() is placed in a sentence as the RAM-size code; other errors print
        // it as the whole message.
        if (e.type() == zemno::ErrorType::Key)
            std::fprintf(stderr, "zemno-run: %s: the cartridge header's RAM-size code %s is not supported\n",
                         rom.c_str(), e.what());
        else
            std::fprintf(stderr, "zemno-run: %s: %s\n", rom.c_str(), e.what());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zemno-run: %s: %s\n", rom.c_str(), e.what());
        return 1;
    }
    // Done before the clock starts, so loading does not count towards the speed.
    if (!load_path.empty() && !state_file(*vostra, load_path, false)) {
        std::fprintf(stderr, "zemno-run: could not load the state from %s\n", load_path.c_str());
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    // Frames count from 0 in each run, also after a loaded state, so --press numbers are relative
    // to the start of this run.
    for (long frame = 0; frame < frames; ++frame) {
        for (const Press &p : presses) {
            // Events go out before the tickframe of the same frame. "a@10-20" is down for frames
            // 10 to 19, as the release precedes frame 20. With A equal to B, press and release
            // both come before one tick.
            if (frame == p.from)
                vostra->joypad_event(p.press);
            if (frame == p.to)
                vostra->joypad_event(p.release);
        }
        // A screen written without drawing the other frames is drawn where the
        // machine draws it, at the start of the last frame's vertical blank.
        if (frame == frames - 1 && !render && !screen.empty())
            vostra->disable_renderer = false;
        vostra->tickframe();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Real time is taken as 60 frames per second: 600 frames in 2 s print as 300 and 5.0x. The
    // tests on `seconds` avoid dividing by zero when no time was measured.
    std::printf("%ld frames in %.3f s: %.0f frames per second (%.1fx real time)\n", frames, seconds,
                seconds > 0 ? frames / seconds : 0.0, seconds > 0 ? frames / seconds / 60.0 : 0.0);
    const std::string serial = vostra->getserial();
    // back() needs a non-empty string, which this condition ensures. A newline is added only if
    // the output lacks one, so later messages start on their own line.
    if (!quiet && !serial.empty())
        std::printf("serial output:\n%s%s", serial.c_str(), serial.back() == '\n' ? "" : "\n");
    if (profile)
        print_profile(*vostra);

    // A failed write sets this to 1 without returning, so a screen that cannot be written does not
    // prevent the state from being saved.
    int status = 0;
    if (!screen.empty()) {
        // Zero frames were run: draw the picture the machine holds now.
        if (!render && frames == 0 && vostra->lcd.LCDC.lcd_enable)
            vostra->renderer.render_screen(vostra->lcd);
        if (write_screen(*vostra, screen)) {
            if (!quiet)
                std::printf("screen written to %s\n", screen.c_str());
        } else {
            std::fprintf(stderr, "zemno-run: could not write %s\n", screen.c_str());
            status = 1;
        }
    }
    if (!save_path.empty()) {
        if (state_file(*vostra, save_path, true)) {
            if (!quiet)
                std::printf("state written to %s\n", save_path.c_str());
        } else {
            std::fprintf(stderr, "zemno-run: could not write the state to %s\n", save_path.c_str());
            status = 1;
        }
    }
    // Reached after failed writes too, so the machine is stopped before the status is returned.
    vostra->stop(false);
    return status;
}
