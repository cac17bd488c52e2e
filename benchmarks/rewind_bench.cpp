// Rewind recording cost: frames per second of a cartridge with and without the
// rewind plug-in storing one delta-coded state per frame, the cost of storing
// one state, the coded bytes per frame, and the cost of one rewind step. Runs
// the cartridge once as it is and once declared with 16 RAM banks.
//   rewind_bench [ROM] [frames]    (default ROM: <build>/roms/busy.gb)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/vostra.hpp"
#include "plugins/rewind.hpp"
#include "romkit.hpp"

using namespace zemno;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::array<uint32_t, 4> PALETTE{0xFFFFFF, 0x999999, 0x555555, 0x000000};
constexpr int BLOCK = 250; // frames per timed block; blocks alternate between the modes

class RunningFront : public plugins::RewindFront {
  public:
    bool paused() override { return false; }
    void _pause() override {}
    void set_emulation_speed(int) override {}
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<core::Motherboard> started_vostra(const std::string &rom) {
    // The bundled boot image: it turns the display on, which the busy ROM waits for.
    auto vostra = std::make_unique<core::Motherboard>(rom, std::nullopt, PALETTE, false, false);
    for (int f = 0; f < 120; ++f) // past the boot image and the program's set-up
        vostra->tickframe();
    return vostra;
}

void measure(const char *label, const std::string &rom, int frames) {
    auto plain = started_vostra(rom);
    auto recorded = started_vostra(rom);
    RunningFront front;
    plugins::RewindLogic rewind(recorded.get(), front);
    plugins::DeltaFixedAllocBuffers &buffer = *rewind.rewind_buffer();

    // Alternate blocks of plain frames, recorded frames and bare state stores, so
    // that a busy machine slows all three alike; take the medians per frame.
    std::vector<double> plain_us, recorded_us, store_us;
    int64_t coded_bytes = 0, stored = 0;
    for (int done = 0; done < frames; done += BLOCK) {
        auto start = Clock::now();
        for (int f = 0; f < BLOCK; ++f)
            plain->tickframe();
        plain_us.push_back(seconds_since(start) * 1e6 / BLOCK);

        start = Clock::now();
        for (int f = 0; f < BLOCK; ++f) {
            recorded->tickframe();
            rewind.post_tick();
        }
        recorded_us.push_back(seconds_since(start) * 1e6 / BLOCK);

        double store = 0;
        for (int f = 0; f < BLOCK; ++f) {
            recorded->tickframe();
            start = Clock::now();
            rewind.post_tick();
            store += seconds_since(start);
            const int64_t n = buffer.section_count(), ring = buffer.ring_size();
            coded_bytes += (ring + buffer.sections(n - 1) - buffer.sections(n - 2)) % ring;
            ++stored;
        }
        store_us.push_back(store * 1e6 / BLOCK);
    }

    // Rewind steps: seek one state back and load it, as a held key does.
    const int steps = std::min<int64_t>(300, buffer.section_count() - 2);
    auto start = Clock::now();
    int taken = 0;
    for (; taken < steps && buffer.seek_frame(-1); ++taken)
        recorded->load_state(buffer);
    const double step_us = taken ? seconds_since(start) * 1e6 / taken : 0;

    const double p = median(plain_us), r = median(recorded_us);
    std::printf("%s\n", label);
    std::printf("  state length                  %8lld bytes\n",
                static_cast<long long>(plugins::state_length(*plain)));
    std::printf("  frame without rewind          %8.2f us  (%.0f fps)\n", p, 1e6 / p);
    std::printf("  frame with rewind             %8.2f us  (%.0f fps, %.1f%% fewer)\n", r, 1e6 / r,
                100.0 * (1.0 - p / r));
    std::printf("  storing one state             %8.2f us\n", median(store_us));
    const double per_frame = static_cast<double>(coded_bytes) / static_cast<double>(stored);
    const std::string title = rewind.window_title();
    std::printf("  coded bytes per frame         %8.1f  (title:%s)\n", per_frame, title.c_str());
    std::printf("  states kept                   %8lld  (%.1f s of play)\n",
                static_cast<long long>(buffer.section_count() - 1), (buffer.section_count() - 1) / 60.0);
    std::printf("  one rewind step (seek + load) %8.2f us  (%d steps)\n", step_us, taken);
}

// The same cartridge declared with 16 RAM banks (Tessel5 with RAM), header checksum mended.
std::string with_sixteen_banks(const std::string &rom) {
    std::ifstream in(rom, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    image[0x147] = 0x1A;
    image[0x149] = 0x04;
    image[0x14D] = romkit::header_checksum(image);
    const std::string out = (fs::temp_directory_path() / "zemno_rewind_bench_16banks.gb").string();
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    const std::string rom =
        argc > 1 ? argv[1] : (fs::path(argv[0]).parent_path() / ".." / "roms" / "busy.gb").string();
    const int frames = argc > 2 ? std::atoi(argv[2]) : 6000;
    if (!fs::exists(rom)) {
        std::fprintf(stderr, "ROM not found: %s\n", rom.c_str());
        return 1;
    }
    measure(rom.c_str(), rom, frames);
    const std::string banked = with_sixteen_banks(rom);
    measure("the same, declared with 16 RAM banks", banked, frames);
    fs::remove(banked);
    return 0;
}
