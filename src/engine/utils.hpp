#pragma once
// The save-state byte stream with its contract and state version, and the
// tile colour decoder. The window events are in utils_events.hpp.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::utils {

// Save-state format version, written as the first byte of every machine state.
inline constexpr uint8_t STATE_VERSION = 9;

// Colour number 0..3 of one pixel of a tile row; pass bit 7 - x for pixel x.
constexpr uint8_t color_code(uint8_t byte1, uint8_t byte2, unsigned offset) noexcept {
    return static_cast<uint8_t>((((byte2 >> offset) & 1u) << 1) | ((byte1 >> offset) & 1u));
}

// Byte stream that state blocks are written to and read from.
// 16-bit values travel low byte first through the stream's own read/write.
class IntIOInterface {
  public:
    virtual ~IntIOInterface() = default;
    virtual int64_t write(uint8_t byte) = 0;
    virtual uint8_t read() = 0;
    // True once a read ran past the end of the data or a write could not be stored.
    virtual bool failed() { return false; }
    virtual void flush() {}
    virtual uint16_t read_16bit() {
        uint16_t low = read();
        uint16_t high = read();
        return static_cast<uint16_t>(low | (high << 8));
    }
    // A run of bytes, as that many write() calls; streams over memory override it
    // to take a block at once, which keeps saving a whole state cheap.
    virtual void write_bytes(const uint8_t *data, size_t length) {
        for (size_t i = 0; i < length; ++i)
            write(data[i]);
    }
    void write_16bit(uint16_t value) {
        write(static_cast<uint8_t>(value & 0xFF));
        write(static_cast<uint8_t>(value >> 8));
    }
    // The next byte without consuming it; -1 at the end of the data, and from
    // a stream that cannot look ahead. Used only for optional trailing records.
    virtual int peek() { return -1; }
};

// ---- the save-state contract ----------------------------------------------
// Every device with a block in the machine state has, in stream order:
//   bool save_state(IntIOInterface &f) noexcept;          writes its block;
//   bool parse_state(IntIOInterface &f, int v) noexcept;  reads a version-v block into
//       scratch of its own and checks it, changing nothing the machine sees;
//   void commit_state(int v) noexcept;                     applies the parsed block;
//   bool load_state(IntIOInterface &f, int v) noexcept;   parse_state, then commit_state.
// The first three report a failure under the device's own context and return
// false; they are built on save_block and parse_block below. Neither path allocates.

inline constexpr const char *MSG_STATE_WRITE_FAILED = "The stream did not take the whole state block";
inline constexpr const char *MSG_STATE_TRUNCATED = "The state block is truncated";

// Runs `write` (the block's writes); false, reported under `context`, when the
// stream raised or did not take every byte.
template <class Write> bool save_block(IntIOInterface &f, const char *context, Write &&write) noexcept {
    try {
        write();
    } catch (...) {
        host::report_current_exception(context);
        return false;
    }
    if (f.failed()) {
        host::report(context, ErrorType::OS, MSG_STATE_WRITE_FAILED);
        return false;
    }
    return true;
}

// Runs `read` (the block's reads into scratch, which may raise a zemno::Error
// for a block that does not fit); false, reported under `context`, when it
// raised or the stream ran out.
template <class Read> bool parse_block(IntIOInterface &f, const char *context, Read &&read) noexcept {
    try {
        read();
    } catch (...) {
        host::report_current_exception(context);
        return false;
    }
    if (f.failed()) {
        host::report(context, ErrorType::Value, MSG_STATE_TRUNCATED);
        return false;
    }
    return true;
}

// A stream over memory: writes append, reads consume from the front.
class MemoryIO : public IntIOInterface {
  public:
    MemoryIO() = default;
    explicit MemoryIO(std::vector<uint8_t> data) : data_(std::move(data)) {}
    int64_t write(uint8_t byte) override {
        data_.push_back(byte);
        return 1;
    }
    uint8_t read() override {
        if (pos_ >= data_.size()) {
            failed_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    bool failed() override { return failed_; }
    int peek() override { return pos_ < data_.size() ? data_[pos_] : -1; }
    const std::vector<uint8_t> &data() const noexcept { return data_; }
    size_t position() const noexcept { return pos_; }
    void rewind() noexcept {
        pos_ = 0;
        failed_ = false;
    }

  private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// A stream over a C file opened by the caller (binary mode); the caller closes it.
class FileIO : public IntIOInterface {
  public:
    explicit FileIO(std::FILE *file) : file_(file) {}
    int64_t write(uint8_t byte) override {
        if (std::fputc(byte, file_) == EOF) {
            failed_ = true;
            return 0;
        }
        return 1;
    }
    uint8_t read() override {
        int c = std::fgetc(file_);
        if (c == EOF) {
            failed_ = true;
            return 0;
        }
        return static_cast<uint8_t>(c);
    }
    bool failed() override { return failed_; }
    void flush() override {
        if (std::fflush(file_) != 0) failed_ = true;
    }
    int peek() override {
        const int c = std::fgetc(file_);
        return c == EOF ? -1 : std::ungetc(c, file_);
    }

  private:
    std::FILE *file_;
    bool failed_ = false;
};

} // namespace zemno::utils
