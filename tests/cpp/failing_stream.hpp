#pragma once
// A memory stream that breaks after `room` operations (reads and writes
// together): it either flags the failure, as a full disk does, or raises, as
// a script's file object may.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "errors.hpp"
#include "utils.hpp"

class FailingStream : public zemno::utils::MemoryIO {
  public:
    enum Failure { FLAG, RAISE };
    static constexpr const char *MSG_WRITE = "disk full";
    static constexpr const char *MSG_READ = "stream gone";

    explicit FailingStream(size_t room, Failure failure = FLAG, std::vector<uint8_t> data = {})
        : MemoryIO(std::move(data)), room_(room), failure_(failure) {}

    int64_t write(uint8_t byte) override {
        if (!take()) {
            if (failure_ == RAISE)
                zemno::raise(zemno::ErrorType::OS, MSG_WRITE);
            broken_ = true;
            return 0;
        }
        return MemoryIO::write(byte);
    }
    uint8_t read() override {
        if (!take()) {
            if (failure_ == RAISE)
                zemno::raise(zemno::ErrorType::OS, MSG_READ);
            broken_ = true;
            return 0;
        }
        return MemoryIO::read();
    }
    bool failed() override { return broken_ || MemoryIO::failed(); }

  private:
    bool take() {
        if (room_ == 0)
            return false;
        --room_;
        return true;
    }
    size_t room_;
    Failure failure_;
    bool broken_ = false;
};
