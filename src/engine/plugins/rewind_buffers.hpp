#pragma once
// The rewind history's buffers: whole machine states, one section each, in a
// ring of memory allocated once; plain, zero-run coded, or as zero-run coded
// XOR differences from the neighbouring state.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "utils.hpp"

namespace zemno::plugins {

namespace rewind {

// Capacity of the ring in bytes.
inline constexpr int64_t FIXED_BUFFER_SIZE = 8 * 1024 * 1024;
// Smallest reference area of the delta buffer.
inline constexpr int64_t FIXED_BUFFER_MIN_ALLOC = 65536;
// Every byte of a new ring holds this value.
inline constexpr int64_t FILL_VALUE = 123;
// Boundaries a ring keeps at most. Even an unchanged state of the smallest
// machine codes to more than 64 bytes, so the ring's bytes run out first.
inline constexpr int64_t MAX_SECTIONS = FIXED_BUFFER_SIZE / 64;
// A zero run is stored as (0, count) pairs of at most this many zeros.
inline constexpr uint64_t MAX_ZERO_RUN = 255;
// Smallest ring and boundary list a buffer accepts.
inline constexpr int64_t MIN_RING_SIZE = 16;
inline constexpr int64_t MIN_SECTIONS = 4;

inline constexpr const char *CONTEXT_WRITE = "zemno.plugins.rewind.FixedAllocBuffers.write";
inline constexpr const char *CONTEXT_READ = "zemno.plugins.rewind.FixedAllocBuffers.read";
inline constexpr const char *CONTEXT_COMMIT = "zemno.plugins.rewind.FixedAllocBuffers.commit";

inline constexpr std::string_view MSG_READ_BEYOND_SECTION = "Read beyond section";
inline constexpr std::string_view MSG_SECTION_NOT_READ =
    "Section wasn't read to finish. This would likely be unintentional";
inline constexpr std::string_view MSG_STOPPED = "The buffer was stopped";
inline constexpr std::string_view MSG_NOT_COMMITTED =
    "The buffer is positioned on a rewound state; commit before writing a state";
inline constexpr std::string_view MSG_SECTION_FILLS_RING = "The state does not fit the ring and is dropped";
inline constexpr std::string_view MSG_STATE_TOO_LONG =
    "The state is longer than the delta buffer's reference area; it is dropped with the history before it";
inline constexpr std::string_view MSG_BAD_LIMITS = "A ring needs at least 16 bytes and 4 sections";
inline constexpr std::string_view MSG_REFERENCE_TOO_LARGE =
    "The ring must hold four times the delta buffer's reference area";

} // namespace rewind

// Sizes of a buffer, fixed at construction. Scripts always get the defaults.
struct BufferLimits {
    int64_t ring_size = rewind::FIXED_BUFFER_SIZE;
    int64_t max_sections = rewind::MAX_SECTIONS;
    // The delta buffer's reference area: the longest state it takes.
    int64_t reference_size = rewind::FIXED_BUFFER_MIN_ALLOC;
};

// Pages mapped from the system for one buffer and unmapped again by reset()
// or the destructor. The C library keeps a freed block of a ring's size for
// reuse, so a process that makes and stops many rings would keep growing.
class MappedMemory {
  public:
    MappedMemory() noexcept = default;
    // At least `bytes` bytes of zeros; std::bad_alloc when the system refuses.
    explicit MappedMemory(size_t bytes);
    ~MappedMemory() { reset(); }
    MappedMemory(MappedMemory &&other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    MappedMemory &operator=(MappedMemory &&other) noexcept {
        if (this != &other) {
            reset();
            std::swap(data_, other.data_);
            std::swap(size_, other.size_);
        }
        return *this;
    }
    void *data() const noexcept { return data_; }
    void reset() noexcept;

  private:
    void *data_ = nullptr;
    size_t size_ = 0;
};

// An array of `count` zero-filled T in mapped memory.
template <class T> class MappedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

  public:
    MappedArray() noexcept = default;
    explicit MappedArray(size_t count)
        : memory_(count <= SIZE_MAX / sizeof(T) ? count * sizeof(T) : throw std::bad_alloc()) {}
    T *get() const noexcept { return static_cast<T *>(memory_.data()); }
    T &operator[](size_t i) const noexcept { return get()[i]; }
    explicit operator bool() const noexcept { return get() != nullptr; }
    void reset() noexcept { memory_.reset(); }

  private:
    MappedMemory memory_;
};

// A byte stream over one ring that keeps the most recent states written into
// it, one section per state. Recording: write a state, then new(). Stepping:
// seek_frame(-1 or +1), read the selected section to its end. Resuming:
// commit(), which drops the sections after the selected one. A full ring drops
// its oldest section. Nothing is allocated after construction.
//
// A write that cannot be stored (stopped, positioned on a rewound state, a
// state that does not fit) makes the whole state fail: failed() turns true,
// the rest of it is ignored and new() drops it, so the history only ever holds
// whole states.
class FixedAllocBuffers : public utils::IntIOInterface {
  public:
    FixedAllocBuffers() : FixedAllocBuffers(BufferLimits{}) {}
    // Raises ErrorType::Value for limits below MIN_RING_SIZE and MIN_SECTIONS.
    explicit FixedAllocBuffers(const BufferLimits &limits);
    FixedAllocBuffers(const FixedAllocBuffers &) = delete;
    FixedAllocBuffers &operator=(const FixedAllocBuffers &) = delete;

    // The stream; write returns 1, or 0 when the byte was not stored.
    int64_t write(uint8_t value) noexcept override;
    uint8_t read() noexcept override;
    // The next byte read() would give, or -1 at the end of the section.
    int peek() noexcept override;
    bool failed() noexcept override { return section_failed_ || read_failed_; }
    void flush() noexcept override {}
    void write_bytes(const uint8_t *data, size_t length) noexcept override;

    // Closes the section just written (`new` to scripts).
    virtual void new_() noexcept;
    // Keeps the sections up to the selected one and records after them.
    virtual void commit() noexcept;
    // Selects the section `frames` steps back (negative) or forward for reading.
    virtual bool seek_frame(int64_t frames) noexcept;
    // Releases the memory; every later operation is refused. Safe to repeat.
    virtual void stop() noexcept;

    // The boundary list, oldest first, and the positions, as read-only fields.
    int64_t section_count() const noexcept { return count_; }
    int64_t sections(int64_t index) const noexcept {
        return bounds_ ? bounds_[(first_ + index) % max_sections_] : 0;
    }
    int64_t current_section() const noexcept { return current_section_; }
    int64_t tail_pointer() const noexcept { return tail_pointer_; }
    int64_t section_head() const noexcept { return section_head_; }
    int64_t section_tail() const noexcept { return section_tail_; }
    int64_t section_pointer() const noexcept { return section_pointer_; }
    float avg_section_size() const noexcept { return avg_section_size_; }
    int64_t ring_size() const noexcept { return ring_size_; }
    int64_t max_sections() const noexcept { return max_sections_; }
    uint8_t ring_byte(int64_t position) const noexcept {
        return buffer_ ? buffer_[position % ring_size_] : 0;
    }
    // True between a successful seek_frame and the commit that ends it.
    bool positioned() const noexcept { return positioned_; }
    bool stopped() const noexcept { return !buffer_; }

  protected:
    bool writable() const noexcept { return buffer_ && !positioned_ && !section_failed_; }
    // Stores one byte at the write position, dropping the oldest sections when
    // the ring is full; false (the state failed) when the section alone fills it.
    bool ring_write(uint8_t value) noexcept {
        int64_t next = section_pointer_ + 1;
        if (next == ring_size_)
            next = 0;
        if (next == tail_pointer_) [[unlikely]]
            if (!make_room(next))
                return false;
        buffer_[section_pointer_] = value;
        section_pointer_ = section_head_ = next;
        return true;
    }
    // The next byte of the read window; false (reported) at its end.
    bool ring_read(uint8_t &value) noexcept;
    // Marks the state being written as failed, reporting why once; returns 0.
    int64_t refuse_write(std::string_view reason = {}) noexcept;
    // The start of write_bytes: false when there is nothing to store (refused or empty).
    bool accept_block(size_t length) noexcept;
    // Marks the read window as overrun, reporting it once; returns 0.
    uint8_t refuse_read() noexcept;
    // The shared beginning of new(): false when nothing is to be closed.
    bool ready_to_close() noexcept;
    // Flushes the coder and closes the section, or drops a state that failed on the way.
    bool close_state() noexcept;
    // Appends the write position as a boundary and updates the moving average.
    void close_section() noexcept;
    // Steps `frames` sections in one go, or changes nothing and returns false.
    bool step_sections(int64_t frames) noexcept;
    // The commit of the ring; false (reported) when the window was not read to its end.
    bool cut_after_selected() noexcept;
    // Drops a failed state before new(), seek_frame() or commit() act.
    void settle_failed_state() noexcept;
    // Throws away the state being written.
    virtual void discard_state() noexcept;
    // Forgets any half-coded run when a read window or a section starts afresh.
    virtual void restart_coder() noexcept {}
    // Keeps only the newest boundary: the history becomes empty.
    void forget_history() noexcept;

  private:
    bool make_room(int64_t next) noexcept;
    void drop_oldest() noexcept;
    void push_boundary(int64_t position) noexcept;

    MappedArray<uint8_t> buffer_;
    // The boundaries: a ring of max_sections_ entries, count_ of them from first_.
    MappedArray<int64_t> bounds_;
    int64_t ring_size_;
    int64_t max_sections_;
    int64_t first_ = 0;
    int64_t count_ = 1;

  protected:
    int64_t current_section_ = 0;
    int64_t tail_pointer_ = 0;
    int64_t section_head_ = 0;
    int64_t section_tail_ = 0;
    int64_t section_pointer_ = 0;
    float avg_section_size_ = 0.0f;
    bool positioned_ = false;
    bool section_failed_ = false;
    bool read_failed_ = false;
};

// Runs of zero bytes are stored as (0, count) pairs of at most MAX_ZERO_RUN
// zeros; other bytes as themselves. flush() writes the pending run, so a run
// never crosses a boundary.
class CompressedFixedAllocBuffers : public FixedAllocBuffers {
  public:
    CompressedFixedAllocBuffers() : CompressedFixedAllocBuffers(BufferLimits{}) {}
    explicit CompressedFixedAllocBuffers(const BufferLimits &limits) : FixedAllocBuffers(limits) {}

    int64_t write(uint8_t value) noexcept override;
    uint8_t read() noexcept override;
    int peek() noexcept override;
    void flush() noexcept override;
    void write_bytes(const uint8_t *data, size_t length) noexcept override;

    // While writing the zeros not yet stored; while reading those still to return.
    uint64_t zeros() const noexcept { return zeros_; }

  protected:
    // Stores a non-zero byte after the pending run.
    bool emit(uint8_t value) noexcept { return flush_zeros() && ring_write(value); }
    bool flush_zeros() noexcept;
    // One byte of the zero-run code; false at the end of the window.
    uint8_t decode() noexcept;
    void discard_state() noexcept override;
    void restart_coder() noexcept override { zeros_ = 0; }

    uint64_t zeros_ = 0;
};

// Each state is stored as its XOR with the state before it, zero-run coded, so
// unchanged bytes cost almost nothing. The reference area holds the state last
// written or read. When rewinding starts, the reference is written out as a key
// frame, from which stepping back rebuilds the states one by one.
class DeltaFixedAllocBuffers : public CompressedFixedAllocBuffers {
  public:
    DeltaFixedAllocBuffers() : DeltaFixedAllocBuffers(BufferLimits{}) {}
    // Raises ErrorType::Value also when the ring cannot hold four states of
    // `limits.reference_size` bytes.
    explicit DeltaFixedAllocBuffers(const BufferLimits &limits);

    int64_t write(uint8_t value) noexcept override;
    uint8_t read() noexcept override;
    int peek() noexcept override;
    void write_bytes(const uint8_t *data, size_t length) noexcept override;
    void new_() noexcept override;
    void commit() noexcept override;
    // Moves at most one section: back for frames < 0, forward otherwise.
    bool seek_frame(int64_t frames) noexcept override;
    void stop() noexcept override;
    // Writes the reference as a key frame section and clears it.
    virtual void flush_internal_buffer() noexcept;

    int64_t internal_pointer() const noexcept { return internal_pointer_; }
    int64_t prev_internal_pointer() const noexcept { return prev_internal_pointer_; }
    int64_t reference_size() const noexcept { return reference_size_; }
    uint8_t internal_buffer(int64_t offset) const noexcept {
        return internal_buffer_ && offset < reference_size_ ? internal_buffer_[offset] : 0;
    }
    bool internal_buffer_dirty() const noexcept { return internal_buffer_dirty_; }
    int64_t base_frame() const noexcept { return base_frame_; }
    int64_t injected_zero_frame() const noexcept { return injected_zero_frame_; }

  protected:
    // Also drops the history: the reference no longer matches its newest state.
    void discard_state() noexcept override;

  private:
    int64_t internal_pointer_ = 0;
    int64_t prev_internal_pointer_ = 0;
    int64_t reference_size_;
    MappedArray<uint8_t> internal_buffer_;
    bool internal_buffer_dirty_ = false;
    int64_t base_frame_ = 0;
    int64_t injected_zero_frame_ = 0;
};

} // namespace zemno::plugins
