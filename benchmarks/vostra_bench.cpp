// What a save state costs the Motherboard: a save and a load into a stream
// over a fixed buffer (as the rewind buffers are), and the part of a load that
// is the redraw from fresh tile caches. Prints microseconds per operation.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/vostra.hpp"
#include "romkit.hpp"

using zemno::core::Motherboard;

namespace {

// A stream over a buffer allocated once: writes fill it, reads replay it.
class FixedStream : public zemno::utils::IntIOInterface {
  public:
    explicit FixedStream(size_t capacity) : data_(capacity) {}
    int64_t write(uint8_t byte) override {
        if (pos_ >= data_.size()) {
            failed_ = true;
            return 0;
        }
        data_[pos_++] = byte;
        end_ = pos_;
        return 1;
    }
    uint8_t read() override {
        if (pos_ >= end_) {
            failed_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    int peek() override { return pos_ < end_ ? data_[pos_] : -1; }
    bool failed() override { return failed_; }
    void restart() noexcept { pos_ = 0; }
    size_t size() const noexcept { return end_; }

  private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0, end_ = 0;
    bool failed_ = false;
};

template <class F> double microseconds(int n, F &&body) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        body();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / n;
}

void run(const char *name, uint8_t cart_type, uint8_t ram_size, int n) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zemno_bench_" + std::to_string(::getpid()) + ".gb"))
            .string();
    romkit::RomLayout layout;
    layout.cart_type = cart_type;
    layout.ram_size = ram_size;
    layout.code = {0x3E, 0x91, 0xE0, 0x40, 0x18, 0xFE}; // display on, then spin
    romkit::write_rom(path, layout);
    Motherboard vostra(path, std::string("zemno_fast"), {0xFFFFFF, 0x999999, 0x555555, 0x000000}, false, false);
    std::filesystem::remove(path);
    for (int f = 0; f < 10; ++f)
        vostra.tickframe();

    FixedStream stream(1 << 18);
    const double save = microseconds(n, [&] {
        stream.restart();
        vostra.save_state(stream);
    });
    const double load = microseconds(n, [&] {
        stream.restart();
        vostra.load_state(stream);
    });
    const double redraw = microseconds(n, [&] {
        vostra.renderer.clearcache = true;
        vostra.renderer.render_screen(vostra.lcd);
    });
    std::printf("%-34s %6zu bytes  save %7.1f us  load %7.1f us (redraw %6.1f us of it)\n", name,
                stream.size(), save, load, redraw);
}

} // namespace

int main(int argc, char **argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    run("ROM only, one RAM bank", 0x00, 0x00, n);
    run("Tessel5, 16 RAM banks", 0x1B, 0x04, n);
    run("Tessel3 with clock, 4 RAM banks", 0x10, 0x03, n);
}
