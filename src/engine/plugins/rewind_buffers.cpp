/*
 * Keeps a history of machine states in a memory-mapped ring and drops the oldest when room runs
 * out. A state passes through three layers: the delta layer XORs it with a reference copy of the
 * state before, the compressed layer shortens runs of zeros to pairs, and the ring stores the
 * bytes between recorded boundaries. Writes fill the open section and new_() closes it;
 * seek_frame() selects a section to read, after which commit() must cut off the newer history
 * before writing resumes. A refused write marks the section as failed, and the next close, seek or
 * commit settles that first.
 */
#include "plugins/rewind_buffers.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include <sys/mman.h>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::plugins {

using namespace rewind;

namespace {

// Raises and catches on the spot: the host reports the exception being handled, and the noexcept
// callers must not let one out.
void report(const char *context, std::string_view message) noexcept {
    try {
        raise(ErrorType::Generic, std::string(message));
    } catch (...) {
        host::report_current_exception(context);
    }
}

// memcpy reads eight bytes from any address, where a cast pointer would need alignment. Both sides
// are loaded alike, so the byte order does not affect a test for equality.
uint64_t load64(const uint8_t *p) noexcept {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

// ---- MappedMemory -----------------------------------------------------------------

MappedMemory::MappedMemory(size_t bytes) : size_(bytes ? bytes : 1) {
    // size_ is at least 1 because mmap refuses a length of 0. Anonymous pages start out as zeros.
    void *p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    data_ = p;
    // Fresh pages cost a fault each; a ring is filled at once, so large pages
    // make that a few faults (where the system offers them; a hint only).
    ::madvise(p, size_, MADV_HUGEPAGE);
}

void MappedMemory::reset() noexcept {
    // data_ is null after the first call, so a second one unmaps nothing.
    if (data_)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

// ---- FixedAllocBuffers ------------------------------------------------------------

FixedAllocBuffers::FixedAllocBuffers(const BufferLimits &limits)
    : ring_size_(limits.ring_size), max_sections_(limits.max_sections) {
    if (ring_size_ < MIN_RING_SIZE || max_sections_ < MIN_SECTIONS)
        raise(ErrorType::Value, std::string(MSG_BAD_LIMITS));
    buffer_ = MappedArray<uint8_t>(static_cast<size_t>(ring_size_));
    std::memset(buffer_.get(), static_cast<int>(FILL_VALUE), static_cast<size_t>(ring_size_));
    bounds_ = MappedArray<int64_t>(static_cast<size_t>(max_sections_));
    // The first section starts at position 0; each close adds the boundary where the next one
    // starts.
    bounds_[0] = 0;
}

int64_t FixedAllocBuffers::write(uint8_t value) noexcept {
    if (!writable()) [[unlikely]]
        return refuse_write();
    return ring_write(value) ? 1 : 0;
}

void FixedAllocBuffers::write_bytes(const uint8_t *data, size_t length) noexcept {
    if (!accept_block(length))
        return;
    for (size_t i = 0; i < length; ++i)
        if (!ring_write(data[i]))
            return;
}

uint8_t FixedAllocBuffers::read() noexcept {
    uint8_t value;
    ring_read(value);
    return value;
}

// Looks at the next byte without moving and without a report. -1 stands for the end of the section
// or a stopped buffer, which keeps it apart from the byte values 0 to 255.
int FixedAllocBuffers::peek() noexcept {
    return buffer_ && section_pointer_ != section_head_ ? buffer_[section_pointer_] : -1;
}

bool FixedAllocBuffers::ring_read(uint8_t &value) noexcept {
    if (!buffer_ || section_pointer_ == section_head_) [[unlikely]] {
        value = refuse_read();
        return false;
    }
    value = buffer_[section_pointer_];
    // The ring wraps: with a size of 1000, position 999 is followed by 0.
    if (++section_pointer_ == ring_size_)
        section_pointer_ = 0;
    return true;
}

uint8_t FixedAllocBuffers::refuse_read() noexcept {
    // Once per read window: the loader reads on to the end of its block before it looks at failed().
    if (!read_failed_) {
        read_failed_ = true;
        report(CONTEXT_READ, buffer_ ? MSG_READ_BEYOND_SECTION : MSG_STOPPED);
    }
    return 0;
}

// An empty block is turned away without a report, so it does not mark the section as failed even
// when writing is not allowed.
bool FixedAllocBuffers::accept_block(size_t length) noexcept {
    if (length == 0)
        return false;
    if (!writable()) {
        refuse_write();
        return false;
    }
    return true;
}

// Only the first refusal in a section is reported; the flag then keeps later ones silent until the
// failed section is settled. The returned 0 is the number of bytes stored.
int64_t FixedAllocBuffers::refuse_write(std::string_view reason) noexcept {
    if (!section_failed_) {
        section_failed_ = true;
        if (reason.empty())
            reason = buffer_ ? MSG_NOT_COMMITTED : MSG_STOPPED;
        report(CONTEXT_WRITE, reason);
    }
    return 0;
}

bool FixedAllocBuffers::make_room(int64_t next) noexcept {
    // An empty section shares its boundary with the next one: drop until the tail moves.
    while (next == tail_pointer_) {
        // With boundaries 10, 10 and 25 and next at 10, the first drop leaves the tail at 10 and
        // the second moves it to 25. A count of 1 leaves just the section being written, which
        // cannot make room for itself.
        if (count_ <= 1) {
            refuse_write(MSG_SECTION_FILLS_RING);
            return false;
        }
        drop_oldest();
    }
    return true;
}

void FixedAllocBuffers::drop_oldest() noexcept {
    first_ = (first_ + 1) % max_sections_;
    --count_;
    // Section indices count from the oldest boundary, so losing that one shifts the index down to
    // keep it on the same boundary.
    --current_section_;
    tail_pointer_ = bounds_[first_];
}

void FixedAllocBuffers::push_boundary(int64_t position) noexcept {
    bounds_[(first_ + count_) % max_sections_] = position;
    ++count_;
}

void FixedAllocBuffers::settle_failed_state() noexcept {
    if (!buffer_ || !section_failed_)
        return;
    if (positioned_)
        section_failed_ = false; // the refused writes stored nothing
    else
        discard_state();
}

// Empties the open section by moving its head and the pointer back to its start; the boundaries of
// closed sections stay.
void FixedAllocBuffers::discard_state() noexcept {
    section_pointer_ = section_head_ = section_tail_;
    section_failed_ = false;
}

// Keeps only the newest boundary. Without a wrap, a first_ of 2 and a count_ of 3 become 4 and 1.
void FixedAllocBuffers::forget_history() noexcept {
    first_ = (first_ + count_ - 1) % max_sections_;
    count_ = 1;
    current_section_ = 0;
    tail_pointer_ = bounds_[first_];
}

// A positioned buffer is not ready, so new_() cannot close a section that was selected for
// reading. A failed section is settled here and not closed either.
bool FixedAllocBuffers::ready_to_close() noexcept {
    if (!buffer_)
        return false;
    if (section_failed_) {
        settle_failed_state();
        return false;
    }
    return !positioned_;
}

bool FixedAllocBuffers::close_state() noexcept {
    // The flush comes before the test because storing the pending zeros can itself run out of room
    // and fail the section.
    flush();
    if (section_failed_) {
        discard_state();
        return false;
    }
    close_section();
    return true;
}

// When the boundary table is full, the oldest section is given up to free a slot for the push.
void FixedAllocBuffers::close_section() noexcept {
    if (count_ == max_sections_)
        drop_oldest();
    push_boundary(section_pointer_);
    ++current_section_;
    // The modulo covers a section that wraps: in a ring of 1000, a tail of 990 and a head of 15
    // give 25 bytes. It must be taken before section_tail_ moves on.
    const int64_t size = (ring_size_ + section_head_ - section_tail_) % ring_size_;
    section_tail_ = section_pointer_;
    // A moving average: 100 so far and a new section of 200 give 110.
    avg_section_size_ =
        static_cast<float>(0.1 * static_cast<double>(size) + 0.9 * static_cast<double>(avg_section_size_));
    read_failed_ = false;
}

void FixedAllocBuffers::new_() noexcept {
    if (ready_to_close())
        close_state();
}

// current_section_ names a boundary, and a step crosses the section beside it. From boundary 3,
// one step back selects the bytes from sections(2) to sections(3) and makes 2 current; one step
// forward then selects the same bytes again. A longer step selects just the last section it
// crosses.
bool FixedAllocBuffers::step_sections(int64_t frames) noexcept {
    if (!buffer_ || frames == 0)
        return false;
    // Negating as unsigned also works for the lowest int64_t, which has no positive counterpart.
    const uint64_t steps = frames < 0 ? 0 - static_cast<uint64_t>(frames) : static_cast<uint64_t>(frames);
    const int64_t older = current_section_, newer = count_ - 1 - current_section_;
    const uint64_t room = static_cast<uint64_t>(frames < 0 ? older : newer);
    // Refused before any field changes, so the position stays as it was.
    if (steps > room)
        return false;
    const int64_t n = static_cast<int64_t>(steps);
    int64_t tail, head;
    if (frames < 0) {
        head = sections(current_section_ - n + 1);
        current_section_ -= n;
        tail = sections(current_section_);
    } else {
        tail = sections(current_section_ + n - 1);
        current_section_ += n;
        head = sections(current_section_);
    }
    section_tail_ = section_pointer_ = tail;
    section_head_ = head;
    positioned_ = true;
    read_failed_ = false;
    restart_coder();
    return true;
}

bool FixedAllocBuffers::seek_frame(int64_t frames) noexcept {
    settle_failed_state();
    return step_sections(frames);
}

// Ends a rewind by keeping the boundaries up to the current one and writing on from there. With
// count_ 6 and current_section_ 3, boundaries 0 to 3 remain and the next state overwrites what
// followed them.
bool FixedAllocBuffers::cut_after_selected() noexcept {
    if (!buffer_)
        return false;
    settle_failed_state();
    // A section read only in part leaves the loaded state, and the delta layer's reference, half
    // old and half new, so recording does not go on from it.
    if (section_head_ != section_pointer_) {
        report(CONTEXT_COMMIT, MSG_SECTION_NOT_READ);
        return false;
    }
    count_ = current_section_ + 1;
    section_tail_ = section_head_ = section_pointer_ = sections(current_section_);
    positioned_ = false;
    read_failed_ = false;
    restart_coder();
    return true;
}

void FixedAllocBuffers::commit() noexcept { cut_after_selected(); }

// The empty buffer_ is what later calls test: reads and writes are refused as stopped, while seeks
// and commits return at once.
void FixedAllocBuffers::stop() noexcept {
    buffer_.reset();
    bounds_.reset();
    first_ = count_ = 0;
    current_section_ = tail_pointer_ = section_head_ = section_tail_ = section_pointer_ = 0;
    positioned_ = section_failed_ = read_failed_ = false;
    restart_coder();
}

// ---- CompressedFixedAllocBuffers --------------------------------------------------

int64_t CompressedFixedAllocBuffers::write(uint8_t value) noexcept {
    if (!writable()) [[unlikely]]
        return refuse_write();
    // Zeros only raise the count, so 1 is returned before anything reaches the ring. For a run at
    // the end of a state, a lack of room shows up at the flush.
    if (value == 0) {
        ++zeros_;
        return 1;
    }
    return emit(value) ? 1 : 0;
}

void CompressedFixedAllocBuffers::write_bytes(const uint8_t *data, size_t length) noexcept {
    if (!accept_block(length))
        return;
    for (size_t i = 0; i < length; ++i) {
        if (data[i] == 0)
            ++zeros_;
        else if (!emit(data[i]))
            return;
    }
}

bool CompressedFixedAllocBuffers::flush_zeros() noexcept {
    // With a longest run of 255, 600 zeros become the pairs 0 255, 0 255 and 0 90. When a write
    // fails the count is left standing, and discard_state() clears it.
    for (; zeros_ >= MAX_ZERO_RUN; zeros_ -= MAX_ZERO_RUN)
        if (!ring_write(0) || !ring_write(static_cast<uint8_t>(MAX_ZERO_RUN)))
            return false;
    if (zeros_ != 0) {
        if (!ring_write(0) || !ring_write(static_cast<uint8_t>(zeros_)))
            return false;
        zeros_ = 0;
    }
    return true;
}

void CompressedFixedAllocBuffers::flush() noexcept {
    // While positioned `zeros_` counts the zeros still to be read, not ones to store.
    if (writable())
        flush_zeros();
}

// One stored pair answers several calls: 0 5 returns 0 now and leaves zeros_ at 4 for the next
// four. A failed ring_read also yields 0, so the caller has to look at the failure flag to tell
// them apart.
uint8_t CompressedFixedAllocBuffers::decode() noexcept {
    if (zeros_ > 0) {
        --zeros_;
        return 0;
    }
    uint8_t byte;
    if (!ring_read(byte) || byte != 0)
        return byte;
    uint8_t count;
    if (!ring_read(count))
        return 0;
    // Stored counts are 1 to 255; a 0 would wrap the counter, so it stands for one zero.
    zeros_ = count != 0 ? count - 1u : 0;
    return 0;
}

uint8_t CompressedFixedAllocBuffers::read() noexcept { return decode(); }

// A zero-run mark decodes to 0 first, like a pending run.
int CompressedFixedAllocBuffers::peek() noexcept { return zeros_ > 0 ? 0 : FixedAllocBuffers::peek(); }

void CompressedFixedAllocBuffers::discard_state() noexcept {
    FixedAllocBuffers::discard_state();
    // The pending zeros belong to the dropped state; left in place, they would be stored at the
    // start of the next one.
    zeros_ = 0;
}

// ---- DeltaFixedAllocBuffers -------------------------------------------------------

DeltaFixedAllocBuffers::DeltaFixedAllocBuffers(const BufferLimits &limits)
    : CompressedFixedAllocBuffers(limits), reference_size_(limits.reference_size) {
    // A coded state takes at most twice its length, so a key frame and the newest
    // section always fit together and a rewind can always start.
    if (reference_size_ < 1 || reference_size_ > (ring_size() - MIN_RING_SIZE) / 4)
        raise(ErrorType::Value, std::string(MSG_REFERENCE_TOO_LARGE));
    // The mapped zeros stand in for a state before the first, so the first section holds the first
    // state itself.
    internal_buffer_ = MappedArray<uint8_t>(static_cast<size_t>(reference_size_));
}

// Stores the difference from the same byte of the state before: 0x0F followed by 0x0C is stored as
// 0x03, and an unchanged byte counts as a zero. The reference takes the new value only once the
// difference was accepted.
int64_t DeltaFixedAllocBuffers::write(uint8_t value) noexcept {
    if (!writable()) [[unlikely]]
        return refuse_write();
    if (internal_pointer_ >= reference_size_) [[unlikely]]
        return refuse_write(MSG_STATE_TOO_LONG);
    // Tells seek_frame() that the reference has changed since the last key frame, so the next step
    // back stores a new one first.
    internal_buffer_dirty_ = true;
    uint8_t &reference = internal_buffer_[internal_pointer_++];
    if (reference == value) {
        ++zeros_;
        return 1;
    }
    if (!emit(reference ^ value))
        return 0;
    reference = value;
    return 1;
}

void DeltaFixedAllocBuffers::write_bytes(const uint8_t *data, size_t length) noexcept {
    if (!accept_block(length))
        return;
    // internal_pointer_ stays within reference_size_, so this is not negative. Of a block that is
    // too long, the part that fits is still coded; the refusal below then has the whole state
    // dropped at the close.
    const size_t room = static_cast<size_t>(reference_size_ - internal_pointer_);
    const size_t n = std::min(length, room);
    if (n != 0)
        internal_buffer_dirty_ = true;
    uint8_t *reference = internal_buffer_.get() + internal_pointer_;
    size_t i = 0;
    while (i < n) {
        // Unchanged stretches only lengthen the zero run: compare eight bytes at a time.
        const size_t start = i;
        while (i + 8 <= n && load64(reference + i) == load64(data + i))
            i += 8;
        while (i < n && reference[i] == data[i])
            ++i;
        // If 11 bytes are equal, the first loop covers 8 and the second 3, and the run grows by
        // 11.
        zeros_ += i - start;
        if (i == n)
            break;
        if (!emit(reference[i] ^ data[i])) {
            internal_pointer_ += static_cast<int64_t>(i);
            return;
        }
        reference[i] = data[i];
        ++i;
    }
    internal_pointer_ += static_cast<int64_t>(n);
    if (n < length)
        refuse_write(MSG_STATE_TOO_LONG);
}

uint8_t DeltaFixedAllocBuffers::read() noexcept {
    if (internal_pointer_ >= reference_size_) [[unlikely]]
        return refuse_read();
    // XOR works both ways: the same difference turns the newer state into the older on a step back
    // and the older into the newer on a step forward. The result replaces the reference, ready for
    // the neighbouring section.
    const uint8_t value = internal_buffer_[internal_pointer_] ^ decode();
    internal_buffer_[internal_pointer_++] = value;
    return value;
}

int DeltaFixedAllocBuffers::peek() noexcept {
    if (internal_pointer_ >= reference_size_) return -1;
    const int coded = CompressedFixedAllocBuffers::peek();
    return coded < 0 ? -1 : internal_buffer_[internal_pointer_] ^ coded;
}

void DeltaFixedAllocBuffers::new_() noexcept {
    if (!ready_to_close())
        return;
    // The length of the state is kept so that a key frame covers just the bytes in use.
    prev_internal_pointer_ = internal_pointer_;
    internal_pointer_ = 0;
    close_state();
}

void DeltaFixedAllocBuffers::commit() noexcept {
    // A refused commit leaves the key frame guard in place.
    if (!cut_after_selected())
        return;
    internal_pointer_ = 0;
    // With 0 the forward guard in seek_frame() compares against -1, which no section index
    // reaches.
    injected_zero_frame_ = 0;
}

// Stores the newest state as its difference from zeros and clears the reference: a byte of 7 is
// coded as 7 and becomes 0. The first step back reads this key frame, gets 0 ^ 7 = 7 and so
// restores the newest state, to which the older differences can then be applied.
void DeltaFixedAllocBuffers::flush_internal_buffer() noexcept {
    if (!writable())
        return;
    for (int64_t i = 0; i < prev_internal_pointer_; ++i) {
        uint8_t &reference = internal_buffer_[i];
        if (reference == 0)
            ++zeros_;
        else if (!emit(reference))
            break;
        reference = 0;
    }
    internal_buffer_dirty_ = false;
    // The ring's close: internal_pointer and prev_internal_pointer keep their values.
    if (close_state())
        injected_zero_frame_ = current_section_;
}

// Moves one section per call, so -5 acts like -1: every difference has to be applied to the
// reference in turn, and skipping one would give a wrong state.
bool DeltaFixedAllocBuffers::seek_frame(int64_t frames) noexcept {
    if (stopped())
        return false;
    settle_failed_state();
    if (frames < 0) {
        // One key frame serves a whole rewind, because storing it clears the flag and only writing
        // sets it again.
        if (internal_buffer_dirty_)
            flush_internal_buffer();
        internal_pointer_ = 0;
        // Read backwards, the first section would turn the oldest state into zeros.
        if (base_frame_ == current_section_ - 1)
            return false;
        return step_sections(-1);
    }
    internal_pointer_ = 0;
    // Read forwards, the key frame would turn the newest state into zeros.
    if (current_section_ == injected_zero_frame_ - 1)
        return false;
    return step_sections(1);
}

void DeltaFixedAllocBuffers::discard_state() noexcept {
    CompressedFixedAllocBuffers::discard_state();
    // Part of the state is already in the reference, which no longer matches the
    // newest recorded state: decoding older sections from it would be wrong.
    forget_history();
    // With a cleared reference the next state is stored in full, as the first one was.
    std::memset(internal_buffer_.get(), 0, static_cast<size_t>(reference_size_));
    internal_pointer_ = prev_internal_pointer_ = 0;
    internal_buffer_dirty_ = false;
    injected_zero_frame_ = 0;
}

void DeltaFixedAllocBuffers::stop() noexcept {
    CompressedFixedAllocBuffers::stop();
    internal_buffer_.reset();
    // A reference_size_ of 0 makes read() refuse and peek() return -1 before either touches the
    // unmapped reference.
    reference_size_ = internal_pointer_ = prev_internal_pointer_ = 0;
    internal_buffer_dirty_ = false;
    injected_zero_frame_ = 0;
}

} // namespace zemno::plugins
