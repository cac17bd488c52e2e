#pragma once
// The save-state stream for scripts: a trampoline so that Python classes can be
// streams, and IntIOWrapper, which adapts a Python file-like object.
#include "common.hpp"

#include <vector>

#include "utils.hpp"

namespace zemno::bind {

class PyIntIOInterface : public Trampoline<utils::IntIOInterface> {
  public:
    int64_t write(uint8_t byte) override { return nb::cast<int64_t>(pure("write")(byte)); }
    uint8_t read() override { return nb::cast<uint8_t>(pure("read")()); }
    bool failed() override {
        if (Override method = script_override("failed")) return nb::cast<bool>(method());
        return IntIOInterface::failed();
    }
    void flush() override {
        if (Override method = script_override("flush")) return void(method());
        IntIOInterface::flush();
    }
    uint16_t read_16bit() override {
        if (Override method = script_override("read_16bit")) return nb::cast<uint16_t>(method());
        return IntIOInterface::read_16bit();
    }
    int peek() override {
        if (Override method = script_override("peek")) return nb::cast<int>(method());
        return IntIOInterface::peek();
    }

  private:
    // A script's version of an operation that has no C++ body.
    Override pure(const char *name) const;
};

// A buffered stream over a Python file-like object: bytes move to and from
// the object in blocks, so a whole machine state costs a few Python calls.
// The object's position ends where the stream stopped (before a write, on
// flush and at the end): from a seekable object blocks are read ahead and the
// surplus is given back by seeking; from one that cannot seek (a pipe, a
// socket) no byte beyond those consumed is taken: its own look-ahead (`peek`)
// serves the blocks, and without one it is read a byte at a time.
class IntIOWrapper : public utils::IntIOInterface {
  public:
    static constexpr size_t BLOCK = 1 << 16;

    explicit IntIOWrapper(nb::object file) : file_(std::move(file)) {}
    ~IntIOWrapper() override;

    int64_t write(uint8_t byte) override {
        if (in_pos_ < in_.size()) give_back_reads();
        out_.push_back(byte);
        if (out_.size() >= BLOCK) flush_writes();
        return 1;
    }
    uint8_t read() override {
        if (in_pos_ >= in_.size() && !refill()) {
            failed_ = true;
            return 0;
        }
        return in_[in_pos_++];
    }
    bool failed() override { return failed_; }
    int peek() override {
        if (in_pos_ >= in_.size() && !refill()) return -1;
        return in_[in_pos_];
    }
    void flush() override;

    nb::object file() const { return file_; }

  private:
    enum class Reading { Unknown, Seek, Peek, Single };

    void flush_writes();
    bool refill();
    Reading reading();
    // Takes the bytes consumed from the object's look-ahead out of the object.
    void consume_peeked();
    void give_back_reads();

    nb::object file_;
    std::vector<uint8_t> out_;
    // Bytes read (Seek, Single) or looked at (Peek) and not yet consumed from in_pos_ on.
    std::vector<uint8_t> in_;
    size_t in_pos_ = 0;
    Reading reading_ = Reading::Unknown;
    bool failed_ = false;
};

} // namespace zemno::bind
