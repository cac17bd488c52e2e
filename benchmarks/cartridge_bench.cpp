// Cartridge access costs: the Motherboard's fast ROM path, the virtual
// getitem/setitem, and bank switching. Prints nanoseconds per access.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/cartridge/stavrin.hpp"
#include "core/cartridge/tessel1.hpp"
#include "core/cartridge/tessel3.hpp"
#include "core/cartridge/tessel5.hpp"
#include "romkit.hpp"

using namespace zemno::core::cartridge;

namespace {

// Times loops of N cartridge accesses on one Tessel5, then on a Tessel1 and a Tessel3. measure
// runs a loop once, divides the elapsed time by N and prints one bit of the loop's result. The
// Tessel5 cases share one cartridge, so their order matters: a bank is selected and RAM enabled
// before the loops that rely on it.
constexpr int N = 50'000'000;

template <class F> void measure(const char *name, F &&body) {
    auto start = std::chrono::steady_clock::now();
    unsigned sink = body();
    // Dividing by N holds only while the body makes exactly N accesses; a body with another count
    // would print a wrong figure.
    double ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / N;
    // Printing a bit of sink makes the sum observable, so the compiler cannot drop the loop that
    // computes it.
    std::printf("%-44s %6.2f ns/access  (%u)\n", name, ns, sink & 1);
}

template <class T> std::unique_ptr<BaseMBC> make(uint8_t type, size_t banks) {
    romkit::RomLayout layout;
    layout.cart_type = type;
    layout.rom_banks = banks;
    // No battery file is read: the path names a folder that does not exist.
    return std::make_unique<T>("/nonexistent/bench.gb", make_rombanks(romkit::build_rom(layout)), 4, type, true,
                               false, false);
}

} // namespace

int main() {
    auto cart = make<Tessel5>(0x19, 64);
    BaseMBC *mbc = cart.get();
    mbc->setitem(0x2000, 5);

    measure("rom_high[] direct (Motherboard fast path)", [&] {
        // The sum may pass 32 bits (N bytes of 255 add up to 12.75 billion); unsigned arithmetic
        // wraps, which is harmless for a sink.
        unsigned s = 0;
        for (int i = 0; i < N; ++i)
            s += mbc->rom_high[i & 0x3FFF];
        return s;
    });
    measure("getitem 0x4000-0x7FFF (virtual)", [&] {
        unsigned s = 0;
        for (int i = 0; i < N; ++i)
            s += mbc->getitem(static_cast<uint16_t>(0x4000 | (i & 0x3FFF)));
        return s;
    });
    // The RAM enable command has to come before both RAM loops, which are meant to time enabled
    // RAM.
    mbc->setitem(0x0000, 0x0A);
    measure("getitem 0xA000-0xBFFF RAM (virtual)", [&] {
        unsigned s = 0;
        for (int i = 0; i < N; ++i)
            s += mbc->getitem(static_cast<uint16_t>(0xA000 | (i & 0x1FFF)));
        return s;
    });
    measure("setitem 0xA000-0xBFFF RAM (virtual)", [&] {
        for (int i = 0; i < N; ++i)
            mbc->setitem(static_cast<uint16_t>(0xA000 | (i & 0x1FFF)), static_cast<uint8_t>(i));
        return 0u;
    });
    measure("Tessel5 setitem bank switch", [&] {
        for (int i = 0; i < N; ++i)
            mbc->setitem(0x2000, static_cast<uint8_t>(i));
        // Returning the selected bank ties the printed result to the writes.
        return static_cast<unsigned>(mbc->rombank_selected);
    });
    auto t1 = make<Tessel1>(0x01, 64);
    measure("Tessel1 setitem bank switch", [&] {
        for (int i = 0; i < N; ++i)
            t1->setitem(0x2000, static_cast<uint8_t>(i));
        return static_cast<unsigned>(t1->rombank_selected);
    });
    measure("Tessel1 getitem 0x4000-0x7FFF (virtual)", [&] {
        unsigned s = 0;
        for (int i = 0; i < N; ++i)
            s += t1->getitem(static_cast<uint16_t>(0x4000 | (i & 0x3FFF)));
        return s;
    });
    auto t3 = make<Tessel3>(0x13, 64);
    measure("Tessel3 setitem bank switch", [&] {
        for (int i = 0; i < N; ++i)
            t3->setitem(0x2000, static_cast<uint8_t>(i));
        return static_cast<unsigned>(t3->rombank_selected);
    });
    return 0;
}
