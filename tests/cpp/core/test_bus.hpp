#pragma once
// A flat 64 KiB bus for running the CPU in tests and benchmarks; it can record
// every access in order.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
    bool operator==(const Access &) const = default;
};

inline Access R(uint16_t address, uint8_t value) { return {false, address, value}; }
inline Access W(uint16_t address, uint8_t value) { return {true, address, value}; }

// RECORD = false gives the plain bus the benchmark runs on.
template <bool RECORD> class BasicTestBus {
  public:
    // Inline like the production bus; recording stays out of the fast path.
    [[gnu::always_inline]] uint8_t getitem(uint16_t address) noexcept {
        if (RECORD && recording) [[unlikely]]
            note(false, address, memory[address]);
        return memory[address];
    }
    [[gnu::always_inline]] void setitem(uint16_t address, uint8_t value) noexcept {
        if (RECORD && recording) [[unlikely]]
            note(true, address, value);
        memory[address] = value;
    }

    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) memory[address++] = b;
    }
    // Starts a fresh access log.
    void record() {
        log.clear();
        recording = true;
    }

    std::array<uint8_t, 0x10000> memory{};
    bool recording = false;
    std::vector<Access> log;

  private:
    [[gnu::noinline]] void note(bool write, uint16_t address, uint8_t value) noexcept {
        log.push_back({write, address, value});
    }
};

using TestBus = BasicTestBus<true>;
using FlatBus = BasicTestBus<false>;
