/*
 * Tests the ring buffers behind rewinding: the plain one, one that codes runs of zeros and one
 * that stores the XOR with the state before. A state is recorded by writing its bytes, flushing
 * and calling new_, which adds a boundary; seek_frame then selects a section to read, and commit
 * cuts the history there so that recording can go on. The tests follow boundaries, pointers and
 * raw ring bytes through these steps, first for the single classes and then for all three, where
 * machine states are saved and loaded as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "case_names.hpp"
#include "errors.hpp"
#include "host_recorder.hpp"
#include "plugins/rewind.hpp"
#include "plugins/rewind_buffers.hpp"
#include "rewind_fixture.hpp"
#include "utils.hpp"

using zemno::plugins::BufferLimits;
using zemno::plugins::CompressedFixedAllocBuffers;
using zemno::plugins::DeltaFixedAllocBuffers;
using zemno::plugins::FixedAllocBuffers;
using zemno::plugins::MappedArray;
using namespace rewind_fixture;
namespace rw = zemno::plugins::rewind;

namespace {

// ---- buffer helpers ----------------------------------------------------------------

void put(FixedAllocBuffers &b, const Bytes &bytes) {
    // Goes byte by byte on purpose: write_bytes is a separate path that other tests compare with
    // this one.
    for (uint8_t v : bytes)
        b.write(v);
}

// A state as the Motherboard writes one: the bytes, flush, then the owner's new().
void record(FixedAllocBuffers &b, const Bytes &bytes) {
    // The order matters: flush stores a pending run of zeros, and new_ then closes the section
    // behind it.
    put(b, bytes);
    b.flush();
    b.new_();
}

Bytes take(FixedAllocBuffers &b, size_t n) {
    Bytes out;
    // Does not check for failure, so a read past the section shows up as zeros in the result.
    for (size_t i = 0; i < n; ++i)
        out.push_back(b.read());
    return out;
}

// The stored ring bytes from `from` up to `to`, around the end of the ring.
Bytes raw(const FixedAllocBuffers &b, int64_t from, int64_t to) {
    Bytes out;
    // Compares for inequality because `to` may be smaller than `from` after a wrap: with a ring of
    // 16, from 9 to 0 yields positions 9 to 15. Equal ends give nothing, never the full ring, and
    // `to` must lie inside the ring or the loop would not end.
    for (int64_t p = from; p != to; p = (p + 1) % b.ring_size())
        out.push_back(b.ring_byte(p));
    return out;
}

std::vector<int64_t> boundaries(const FixedAllocBuffers &b) {
    std::vector<int64_t> out;
    // N stored sections have N + 1 boundaries, so a list of one entry means an empty history.
    for (int64_t i = 0; i < b.section_count(); ++i)
        out.push_back(b.sections(i));
    return out;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes whole_ring(const FixedAllocBuffers &b) {
    Bytes out;
    // Visits all positions, including those outside the current sections, so leftovers of dropped
    // states are compared too.
    for (int64_t p = 0; p < b.ring_size(); ++p)
        out.push_back(b.ring_byte(p));
    return out;
}

Bytes counting(size_t n, uint8_t first) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(first + i);
    // The cast wraps at 256, so long sequences may contain a zero; counting(10, 1) gives 1 to 10.
    return out;
}

using Texts = std::vector<std::string>;

Texts report_texts(const HostRecorder &host) {
    Texts out;
    for (const auto &r : host.reports)
        out.push_back(r.context + ": " + r.message);
    return out;
}

std::string reported(const char *context, std::string_view message) {
    return std::string(context) + ": " + std::string(message);
}

} // namespace

// ---- ring buffer -----------------------------------------------------------------------

TEST(MappedMemory, ResetAndReplacementHandThePagesBackToTheSystem) {
    // mincore fails with ENOMEM exactly for addresses that are not mapped.
    auto mapped = [](const void *p) {
        // mincore fills one byte per page, and the length asked for is one page, so a single byte
        // is enough. The address must be the start of a page, which the start of a mapping is.
        unsigned char resident;
        return ::mincore(const_cast<void *>(p), size_t(::sysconf(_SC_PAGESIZE)), &resident) == 0;
    };
    const size_t count = size_t(rw::FIXED_BUFFER_SIZE) / sizeof(int64_t);
    MappedArray<int64_t> ring(count);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring[0], 0);
    EXPECT_EQ(ring[count - 1], 0);
    // Touches the far end, which shows that the full length is writable and not just its first
    // page.
    ring[count - 1] = 7;
    const void *first = ring.get();
    // The new array is mapped before the old one is released by the assignment, so it cannot land
    // on the address in `first` and make the next check misleading.
    ring = MappedArray<int64_t>(4);
    EXPECT_FALSE(mapped(first));
    // Tells "not mapped" from another failure of mincore, such as a misaligned address.
    EXPECT_EQ(errno, ENOMEM);
    const void *second = ring.get();
    ASSERT_TRUE(mapped(second));
    ring.reset();
    EXPECT_FALSE(ring);
    EXPECT_FALSE(mapped(second));
}

TEST(FixedAllocBuffers, NewBufferHoldsNothing) {
    HostRecorder host;
    FixedAllocBuffers b;
    EXPECT_EQ(b.ring_size(), rw::FIXED_BUFFER_SIZE);
    for (int64_t p = 0; p < b.ring_size(); ++p)
        ASSERT_EQ(b.ring_byte(p), rw::FILL_VALUE) << p;
    // One boundary at 0: there is no section to step to in either direction.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0}));
    EXPECT_FALSE(b.seek_frame(-1));
    EXPECT_FALSE(b.seek_frame(1));
    // A read without a section gives 0, marks the buffer as failed and leaves the pointer where it
    // is.
    EXPECT_EQ(b.read(), 0);
    EXPECT_TRUE(b.failed());
    EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_READ, rw::MSG_READ_BEYOND_SECTION)}));
    EXPECT_EQ(b.section_pointer(), 0);
}

TEST(FixedAllocBuffers, StepsBackAndForthBetweenSections) {
    HostRecorder host;
    FixedAllocBuffers b;
    const Bytes first = counting(10, 1), second = counting(20, 100);
    record(b, first);
    record(b, second);
    // The first section is 0 to 10, the second 10 to 30, and recording stands at the last
    // boundary, index 2.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 10, 30}));
    EXPECT_EQ(b.current_section(), 2);
    // A running average that starts at 0: 0.1 * 10 = 1.0 after the first state, then 0.1 * 20 +
    // 0.9 * 1.0 = 2.9.
    EXPECT_EQ(b.avg_section_size(), static_cast<float>(0.1 * 20 + 0.9 * 1.0));

    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(b.current_section(), 1);
    EXPECT_EQ(take(b, 20), second);
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(b.current_section(), 0);
    EXPECT_EQ(take(b, 10), first);
    EXPECT_FALSE(b.seek_frame(-1));
    // Forward from boundary 0 selects the first section again.
    ASSERT_TRUE(b.seek_frame(1));
    EXPECT_EQ(b.current_section(), 1);
    EXPECT_EQ(take(b, 10), first);
    EXPECT_TRUE(host.reports.empty());
}

TEST(FixedAllocBuffers, CommitKeepsTheSelectedSectionAndRecordsAfterIt) {
    FixedAllocBuffers b;
    record(b, counting(10, 1));
    record(b, counting(20, 100));
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 20);
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 10);
    // Commit cuts the list at the current boundary, index 0, and puts the write position there.
    // The state just read is dropped from the history along with the newer one, and the next
    // recording takes its place.
    b.commit();
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0}));
    EXPECT_EQ(b.section_tail(), 0);
    EXPECT_EQ(b.section_head(), 0);
    EXPECT_EQ(b.section_pointer(), 0);
    EXPECT_FALSE(b.positioned());
    record(b, counting(5, 50));
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 5}));
    EXPECT_EQ(raw(b, 0, 5), counting(5, 50));
}

TEST(FixedAllocBuffers, CommitRightAfterNewChangesNothing) {
    FixedAllocBuffers b;
    record(b, counting(10, 1));
    // No seek came before, so there is nothing to cut and the write position stays at 10.
    b.commit();
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 10}));
    EXPECT_EQ(b.section_pointer(), 10);
    EXPECT_EQ(b.current_section(), 1);
}

TEST(FixedAllocBuffers, PartlyReadSectionIsNotCommitted) {
    HostRecorder host;
    FixedAllocBuffers b;
    record(b, counting(10, 1));
    record(b, counting(20, 100));
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 5);
    // Only 5 of 20 bytes have been read. The refusal must leave the read position alone, so the
    // remaining 15 bytes follow from 105 on.
    b.commit();
    EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_COMMIT, rw::MSG_SECTION_NOT_READ)}));
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 10, 30}));
    EXPECT_TRUE(b.positioned());
    EXPECT_EQ(take(b, 15), counting(15, 105));
}

TEST(FixedAllocBuffers, ReadingPastTheSectionYieldsZeroAndIsReportedOnce) {
    HostRecorder host;
    FixedAllocBuffers b;
    record(b, counting(3, 1));
    ASSERT_TRUE(b.seek_frame(-1));
    // The first byte past the end is reported and the second is silent. The pointer stays at the
    // end of the section, 3.
    EXPECT_EQ(take(b, 5), (Bytes{1, 2, 3, 0, 0}));
    EXPECT_TRUE(b.failed());
    EXPECT_EQ(b.section_pointer(), 3);
    EXPECT_EQ(host.reports.size(), 1u);
    // A new read window starts clean.
    ASSERT_TRUE(b.seek_frame(1));
    EXPECT_FALSE(b.failed());
}

TEST(FixedAllocBuffers, WritesIntoAnUncommittedHistoryAreRefused) {
    HostRecorder host;
    FixedAllocBuffers b;
    record(b, counting(10, 1));
    record(b, counting(10, 20));
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 10);
    // After a seek the write position lies inside stored history, so both writes are refused, with
    // one report between them.
    EXPECT_EQ(b.write(7), 0);
    EXPECT_EQ(b.write(8), 0);
    EXPECT_TRUE(b.failed());
    // new_ must not turn the refused writes into a section: boundaries and bytes stay as they
    // were, and reading goes on with the older state.
    b.new_();
    EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_WRITE, rw::MSG_NOT_COMMITTED)}));
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 10, 20}));
    EXPECT_EQ(raw(b, 0, 20), (Bytes(counting(10, 1)) + counting(10, 20)));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 10), counting(10, 1));
    // The first state has now been read to its end, so the commit is accepted and {9, 9}
    // overwrites the ring from position 0.
    b.commit();
    record(b, {9, 9});
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(raw(b, 0, 2), (Bytes{9, 9}));
}

TEST(FixedAllocBuffers, SeekOverSeveralSectionsOrNone) {
    FixedAllocBuffers b;
    for (uint8_t s = 1; s <= 4; ++s)
        record(b, Bytes(3, s));
    // From boundary 4 to boundary 1, which selects the section between boundaries 1 and 2, the
    // second state.
    ASSERT_TRUE(b.seek_frame(-3));
    EXPECT_EQ(b.current_section(), 1);
    EXPECT_EQ(take(b, 3), Bytes(3, 2));
    EXPECT_FALSE(b.seek_frame(-2)); // one older section only: nothing changes
    EXPECT_EQ(b.current_section(), 1);
    // Boundary 1 + 4 would lie behind the last one, 4. A refused seek keeps the selection, so the
    // following step of 3 still starts from 1.
    EXPECT_FALSE(b.seek_frame(4));
    EXPECT_FALSE(b.seek_frame(0));
    // A forward step selects the section that ends at the new boundary, here from 3 to 4, which is
    // the fourth state.
    ASSERT_TRUE(b.seek_frame(3));
    EXPECT_EQ(b.current_section(), 4);
    EXPECT_EQ(take(b, 3), Bytes(3, 4));
    // The smallest value has no positive counterpart in 64 bits, so it must be refused without
    // being negated.
    EXPECT_FALSE(b.seek_frame(INT64_MIN));
}

TEST(FixedAllocBuffers, SectionsWrapAroundTheRing) {
    FixedAllocBuffers b({.ring_size = 64});
    for (uint8_t s = 0; s < 3; ++s)
        record(b, counting(20, static_cast<uint8_t>(20 * s + 1)));
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 20, 40, 60}));
    // The fourth state runs over the end of the ring. Only the byte stored just
    // behind the tail (position 63) drops the oldest section.
    const Bytes fourth = counting(20, 200);
    for (int i = 0; i < 3; ++i)
        b.write(fourth[i]);
    EXPECT_EQ(b.section_count(), 4);
    b.write(fourth[3]);
    EXPECT_EQ(b.section_count(), 3);
    EXPECT_EQ(b.tail_pointer(), 20);
    EXPECT_EQ(b.current_section(), 2);
    put(b, Bytes(fourth.begin() + 4, fourth.end()));
    b.new_();
    // The last section goes from 60 to 16 and is 16 - 60 + 64 = 20 bytes long.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{20, 40, 60, 16}));
    EXPECT_EQ(b.tail_pointer(), b.sections(0));
    // The wrapped section counts its true length in the average.
    float avg = 0;
    // Rounds to float after each state, as the buffer's own average is held, so that the values
    // can be compared exactly.
    for (int i = 0; i < 4; ++i)
        avg = static_cast<float>(0.1 * 20 + 0.9 * avg);
    EXPECT_EQ(b.avg_section_size(), avg);

    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 20), fourth);
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 20), counting(20, 41));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 20), counting(20, 21));
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(FixedAllocBuffers, EmptySectionsAreDroppedWithTheirNeighbour) {
    FixedAllocBuffers b({.ring_size = 32});
    record(b, counting(10, 1));
    b.new_();
    b.new_();
    record(b, counting(10, 20));
    record(b, counting(20, 100));
    // The last state starts at 20 and ends at 40 - 32 = 8. Its byte at position 31, just behind
    // the tail at 0, dropped the first section.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{10, 10, 10, 20, 8}));
    // Position 9 is just behind the three boundaries at 10; storing there must
    // drop all of them, or the next byte would overwrite a kept section.
    record(b, {77, 78, 79});
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{20, 8, 11}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{77, 78, 79}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 20), counting(20, 100));
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(FixedAllocBuffers, StateFillingTheWholeRingIsDropped) {
    HostRecorder host;
    FixedAllocBuffers b({.ring_size = 32});
    record(b, counting(10, 1));
    // The state starts at 10. It first pushes out the older section and would then reach position
    // 9, just behind its own start, where only the state itself is left to drop.
    put(b, counting(40, 50));
    EXPECT_TRUE(b.failed());
    EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_WRITE, rw::MSG_SECTION_FILLS_RING)}));
    // Clears the failure and discards the incomplete state. The older one is already gone, so a
    // single boundary at 10 remains and recording resumes there.
    b.new_();
    EXPECT_FALSE(b.failed());
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{10}));
    EXPECT_EQ(b.section_pointer(), 10);
    record(b, counting(5, 200));
    record(b, counting(6, 210));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 6), counting(6, 210));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 5), counting(5, 200));
    EXPECT_FALSE(b.seek_frame(-1));
    EXPECT_EQ(host.reports.size(), 1u);
}

TEST(FixedAllocBuffers, FullBoundaryListDropsTheOldestSection) {
    // The limit counts boundaries, so 4 of them leave room for three sections.
    FixedAllocBuffers b({.max_sections = 4});
    for (uint8_t s = 1; s <= 5; ++s)
        record(b, Bytes(2, s));
    // Five states of two bytes would give 0, 2, 4, 6, 8, 10. The two oldest boundaries are dropped
    // and the tail moves to 4.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{4, 6, 8, 10}));
    EXPECT_EQ(b.tail_pointer(), 4);
    EXPECT_EQ(b.current_section(), 3);
    for (uint8_t s = 5; s >= 3; --s) {
        ASSERT_TRUE(b.seek_frame(-1));
        EXPECT_EQ(take(b, 2), Bytes(2, s));
    }
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(FixedAllocBuffers, LimitsTooSmallAreRefused) {
    for (BufferLimits limits : {BufferLimits{.ring_size = 8}, BufferLimits{.max_sections = 3}}) {
        try {
            FixedAllocBuffers b(limits);
            // Reached only when the constructor does not throw; without it such a case would pass
            // unnoticed.
            ADD_FAILURE() << "constructed";
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.type(), zemno::ErrorType::Value);
            EXPECT_EQ(e.what(), rw::MSG_BAD_LIMITS);
        }
    }
}

// ---- zero-run code ---------------------------------------------------------------------

struct ZeroRunCase {
    const char *name;
    Bytes state;
    // The coded form: a non-zero byte is stored as it is, and a run of zeros becomes a 0 followed
    // by its length, 1 to 255.
    Bytes stored;
};

// "[0, 3, 7]", or "600 zeros" for a long run of them.
std::string bytes_text(const Bytes &bytes) {
    // Shortens the output only for runs of more than 16 zeros; a long state with other bytes is
    // still printed in full.
    if (bytes.size() > 16 && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        return std::to_string(bytes.size()) + " zeros";
    std::string text = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        text += (i ? ", " : "") + std::to_string(bytes[i]);
    return text + "]";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ZeroRunCase. It replaces the raw dump of the object's memory in failure messages.
void PrintTo(const ZeroRunCase &c, std::ostream *os) {
    *os << c.name << " {state=" << bytes_text(c.state) << ", stored=" << bytes_text(c.stored) << "}";
}

class ZeroRunCode : public ::testing::TestWithParam<ZeroRunCase> {};

TEST_P(ZeroRunCode, StoresPairsAndReadsBackTheState) {
    HostRecorder host;
    const ZeroRunCase &c = GetParam();
    // The byte path and the block path must store the same code; a fresh buffer for each starts
    // both at position 0.
    for (bool block : {false, true}) {
        SCOPED_TRACE(block ? "write_bytes" : "write");
        CompressedFixedAllocBuffers b;
        if (block)
            b.write_bytes(c.state.data(), c.state.size());
        else
            put(b, c.state);
        b.flush();
        EXPECT_EQ(raw(b, 0, b.section_pointer()), c.stored);
        b.flush(); // nothing pending: nothing more
        EXPECT_EQ(b.section_pointer(), static_cast<int64_t>(c.stored.size()));
        b.new_();
        ASSERT_TRUE(b.seek_frame(-1));
        EXPECT_EQ(take(b, c.state.size()), c.state);
        // All stored bytes are used up and no zeros of a run are still owed, so the reader ended
        // exactly where the writer did.
        EXPECT_EQ(b.section_pointer(), b.section_head());
        EXPECT_EQ(b.zeros(), 0u);
    }
    EXPECT_TRUE(host.reports.empty());
}

// A length has to fit one byte, so long runs are split: 600 zeros become 255 + 255 + 90. The cases
// of 255 and 256 zeros mark the edge, where 255 must not leave an extra empty pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroRunCode,
    ::testing::Values(ZeroRunCase{"ZerosBeforeAByte", {0, 0, 0, 7}, {0, 3, 7}},
                      ZeroRunCase{"ExactlyOneFullRun", Bytes(255, 0), {0, 255}},
                      ZeroRunCase{"LongRun", Bytes(600, 0), {0, 255, 0, 255, 0, 90}},
                      ZeroRunCase{"OneMoreThanAFullRun", Bytes(256, 0), {0, 255, 0, 1}},
                      ZeroRunCase{"SingleZerosBetweenBytes", {5, 0, 6, 0, 0}, {5, 0, 1, 6, 0, 2}},
                      ZeroRunCase{"NoZeros", {1, 2, 255}, {1, 2, 255}}, ZeroRunCase{"Nothing", {}, {}}),
    casenames::ByName());

TEST(CompressedFixedAllocBuffers, ZeroRunEndsAtTheSectionEvenAcrossTheRingsEnd) {
    // The second state's trailing run is stored when new() closes it, with its
    // pair split over the end of the ring; the next state starts afresh.
    CompressedFixedAllocBuffers b({.ring_size = 16});
    // No zeros, so the 9 bytes take positions 0 to 8.
    record(b, counting(9, 1));
    put(b, {4, 5, 6, 7, 8, 0, 0, 0});
    b.new_(); // no flush of its own
    EXPECT_EQ(b.sections(1), 0);
    // Five plain bytes lie at 9 to 13 and the pair 0, 3 at 14 and 15. The next position, 16, wraps
    // to 0, which is the boundary checked above.
    EXPECT_EQ(raw(b, 9, 0), (Bytes{4, 5, 6, 7, 8, 0, 3}));
    record(b, {0, 0, 9});
    // The third state is stored as 0, 2, 9 in positions 0 to 2. The first state has been dropped,
    // because its tail at 0 was reached from behind.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{9, 0, 3}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{0, 0, 9}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 8), (Bytes{4, 5, 6, 7, 8, 0, 0, 0}));
    EXPECT_EQ(b.section_pointer(), b.section_head());
}

// ---- delta buffer ----------------------------------------------------------------------

TEST(DeltaFixedAllocBuffers, StatesStepBackFromAKeyFrame) {
    HostRecorder host;
    DeltaFixedAllocBuffers b;
    record(b, {1, 2, 3});
    // The first state is coded against a reference of zeros, so XOR leaves it unchanged.
    EXPECT_EQ(raw(b, 0, 3), (Bytes{1, 2, 3}));
    record(b, {1, 2, 4});
    // {1, 2, 4} XOR {1, 2, 3} is {0, 0, 7}, and the two zeros become the pair 0, 2.
    EXPECT_EQ(raw(b, 3, 6), (Bytes{0, 2, 7}));
    EXPECT_TRUE(b.internal_buffer_dirty());

    // Leaving recording adds a third section that holds the newest state against zeros, and clears
    // the reference. Reading can start from it, since deltas alone only lead from one known state
    // to the next.
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(raw(b, 6, 9), (Bytes{1, 2, 4})); // the key frame
    EXPECT_EQ(b.injected_zero_frame(), 3);
    EXPECT_FALSE(b.internal_buffer_dirty());
    EXPECT_EQ(take(b, 3), (Bytes{1, 2, 4}));
    ASSERT_TRUE(b.seek_frame(-1));
    // XOR works in both directions: {1, 2, 4} with the stored {0, 0, 7} gives {1, 2, 3}.
    EXPECT_EQ(take(b, 3), (Bytes{1, 2, 3}));
    // The oldest section holds the difference from the zeros before recording, so undoing it would
    // give no recorded state.
    EXPECT_FALSE(b.seek_frame(-1));
    ASSERT_TRUE(b.seek_frame(1));
    EXPECT_EQ(take(b, 3), (Bytes{1, 2, 4}));
    // Only the key frame lies ahead; applied to the state it was made from, it would cancel to
    // zeros.
    EXPECT_FALSE(b.seek_frame(1));
    EXPECT_TRUE(host.reports.empty());
}

TEST(DeltaFixedAllocBuffers, CommitAfterARewindCodesAgainstTheLoadedState) {
    DeltaFixedAllocBuffers b;
    record(b, {1, 2, 3});
    record(b, {1, 2, 4});
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 3);
    ASSERT_TRUE(b.seek_frame(-1));
    take(b, 3);
    b.commit();
    // The delta to {1, 2, 4} and the key frame are cut off, while the reference keeps the loaded
    // state {1, 2, 3}.
    EXPECT_EQ(boundaries(b), (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(b.internal_buffer(0), 1);
    EXPECT_EQ(b.internal_buffer(2), 3);
    EXPECT_EQ(b.injected_zero_frame(), 0);
    record(b, {1, 2, 5});
    // {1, 2, 5} XOR {1, 2, 3} is {0, 0, 6}. Against the abandoned {1, 2, 4} the last byte would
    // have been 1.
    EXPECT_EQ(raw(b, 3, 6), (Bytes{0, 2, 6}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{1, 2, 5}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{1, 2, 3}));
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(DeltaFixedAllocBuffers, EmptyAndSingleStateHistories) {
    DeltaFixedAllocBuffers b;
    // An empty history has no state to make a key frame from; the pointer at 0 shows that nothing
    // was written.
    EXPECT_FALSE(b.seek_frame(-1));
    EXPECT_EQ(b.section_pointer(), 0);
    record(b, {9, 0, 8});
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{9, 0, 8}));
    // The single state was read from the key frame, and its own section is the oldest, which
    // cannot be undone.
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(DeltaFixedAllocBuffers, ForwardWhileRecordingWritesNoKeyFrame) {
    DeltaFixedAllocBuffers b;
    record(b, {1, 2, 3});
    const int64_t end = b.section_pointer();
    // A refused step forward must not leave recording mode: the reference stays in use for the
    // next state, and no section is added.
    EXPECT_FALSE(b.seek_frame(1));
    EXPECT_EQ(b.section_pointer(), end);
    EXPECT_TRUE(b.internal_buffer_dirty());
    EXPECT_EQ(b.section_count(), 2);
}

TEST(DeltaFixedAllocBuffers, RefusedCommitKeepsTheKeyFrameUnreadable) {
    HostRecorder host;
    DeltaFixedAllocBuffers b;
    record(b, {1, 2, 3});
    record(b, {1, 2, 4});
    ASSERT_TRUE(b.seek_frame(-1));
    // One byte of three is read, so the commit is refused, yet the key frame stays selected and
    // gives its other two bytes.
    take(b, 1);
    b.commit();
    EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_COMMIT, rw::MSG_SECTION_NOT_READ)}));
    EXPECT_EQ(take(b, 2), (Bytes{2, 4}));
    // Read forwards into the newest state, the key frame would give zeros.
    EXPECT_FALSE(b.seek_frame(1));
    // The section has now been read to the end, so the same call succeeds and the buffer returns
    // to recording.
    b.commit();
    EXPECT_FALSE(b.positioned());
}

TEST(DeltaFixedAllocBuffers, StateLongerThanTheReferenceIsDroppedWithTheHistory) {
    HostRecorder host;
    DeltaFixedAllocBuffers b({.ring_size = 64, .reference_size = 8});
    record(b, {1, 2, 3, 4, 5});
    // The second pass starts from the empty history that the first one left, so it also shows that
    // the buffer can be used again after a failure.
    for (bool block : {false, true}) {
        host.reports.clear();
        const Bytes too_long = counting(12, 30);
        if (block)
            b.write_bytes(too_long.data(), too_long.size());
        else
            put(b, too_long);
        // Stops at the end of the 8-byte reference; the other 4 bytes of the state must not be
        // written behind it.
        EXPECT_EQ(b.internal_pointer(), 8);
        EXPECT_TRUE(b.failed());
        b.flush();
        b.new_();
        EXPECT_EQ(report_texts(host), (Texts{reported(rw::CONTEXT_WRITE, rw::MSG_STATE_TOO_LONG)}));
        // One boundary is left, so the earlier state is gone as well. With the reference back to
        // zeros, the next state is coded like a first one.
        EXPECT_EQ(b.section_count(), 1);
        EXPECT_FALSE(b.internal_buffer_dirty());
        for (int64_t i = 0; i < 8; ++i)
            EXPECT_EQ(b.internal_buffer(i), 0);
        EXPECT_FALSE(b.seek_frame(-1));
    }
    record(b, {6, 6, 6});
    record(b, {7, 6, 7});
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{7, 6, 7}));
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 3), (Bytes{6, 6, 6}));
    EXPECT_FALSE(b.seek_frame(-1));
}

TEST(DeltaFixedAllocBuffers, ReferenceMustFitFourTimesInTheRing) {
    // The smallest ring accepted for a reference of 100. One byte less is refused, and so is a
    // reference of size 0, whatever the ring.
    constexpr int64_t fits = 4 * 100 + rw::MIN_RING_SIZE;
    EXPECT_NO_THROW(DeltaFixedAllocBuffers({.ring_size = fits, .reference_size = 100}));
    for (BufferLimits limits : {BufferLimits{.ring_size = fits - 1, .reference_size = 100},
                                BufferLimits{.reference_size = 0}}) {
        try {
            DeltaFixedAllocBuffers b(limits);
            ADD_FAILURE() << "constructed";
        } catch (const zemno::Error &e) {
            EXPECT_EQ(e.type(), zemno::ErrorType::Value);
            EXPECT_EQ(e.what(), rw::MSG_REFERENCE_TOO_LARGE);
        }
    }
}

TEST(DeltaFixedAllocBuffers, KeyFrameDropsOldSectionsButTheNewestStaysReachable) {
    // Four states of the reference's length is all the ring holds: writing the
    // key frame drops the oldest sections, never the one it starts from.
    DeltaFixedAllocBuffers b({.ring_size = 4 * 8 + rw::MIN_RING_SIZE, .reference_size = 8});
    // A fixed seed and the raw generator output give the same states on each run.
    std::mt19937 random(5);
    std::vector<Bytes> states;
    for (int s = 0; s < 12; ++s) {
        Bytes state(8);
        for (auto &v : state)
            v = static_cast<uint8_t>(random() % 3); // many zeros, many changes
        states.push_back(state);
        record(b, state);
    }
    ASSERT_TRUE(b.seek_frame(-1));
    EXPECT_EQ(take(b, 8), states.back());
    size_t back = 1;
    // The number of states that survive depends on how well they are coded, so the loop goes on
    // until a seek fails. The bound on `back` keeps the index into states from running below 0.
    while (b.seek_frame(-1)) {
        ++back;
        ASSERT_LE(back, states.size());
        EXPECT_EQ(take(b, 8), states[states.size() - back]);
    }
    // The key frame alone would give one state; at least one delta behind it must have survived.
    EXPECT_GE(back, 2u);
}

// ---- all three buffers -----------------------------------------------------------------

namespace {

struct BufferKind {
    const char *name;
    // Returns the base class, so the tests reach the coding of each kind through its virtual
    // methods.
    std::function<std::unique_ptr<FixedAllocBuffers>(const BufferLimits &)> make;
};

void PrintTo(const BufferKind &kind, std::ostream *os) { *os << kind.name; }

template <class T> std::unique_ptr<FixedAllocBuffers> make(const BufferLimits &limits) {
    return std::make_unique<T>(limits);
}

const BufferKind PLAIN{"Plain", make<FixedAllocBuffers>};
const BufferKind ZERO_RUN{"ZeroRun", make<CompressedFixedAllocBuffers>};
const BufferKind DELTA{"Delta", make<DeltaFixedAllocBuffers>};

} // namespace

class EveryBuffer : public ::testing::TestWithParam<BufferKind> {};

TEST_P(EveryBuffer, BlockWritesStoreWhatByteWritesStore) {
    // The reference is exactly as long as the state, the least that the delta buffer can take; the
    // other kinds get the same limits.
    const BufferLimits limits{.ring_size = 4096, .reference_size = 600};
    auto bytewise = GetParam().make(limits), blockwise = GetParam().make(limits);
    std::mt19937 random(11);
    Bytes state(600, 0);
    for (int s = 0; s < 30; ++s) {
        // Sparse changes, runs of zeros and unchanged stretches longer than eight bytes.
        for (int k = 0; k < 40; ++k) {
            const size_t at = random() % state.size();
            const size_t len = 1 + random() % 20;
            const uint8_t v = random() % 4 == 0 ? 0 : static_cast<uint8_t>(random());
            for (size_t i = at; i < std::min(state.size(), at + len); ++i)
                state[i] = v;
        }
        put(*bytewise, state);
        for (size_t at = 0; at < state.size();) {
            // Blocks of 1 to 50 bytes cut runs of zeros and unchanged stretches at arbitrary
            // places, so a run has to be carried over from one block to the next.
            const size_t len = std::min(state.size() - at, size_t{1} + random() % 50);
            blockwise->write_bytes(state.data() + at, len);
            at += len;
        }
        for (auto *b : {bytewise.get(), blockwise.get()}) {
            b->flush();
            b->new_();
        }
        ASSERT_EQ(boundaries(*bytewise), boundaries(*blockwise)) << s;
    }
    EXPECT_GT(bytewise->tail_pointer(), 0) << "the ring should have wrapped";
    // Compared before any seek, because a step back makes the delta buffer write a key frame into
    // one of the two rings.
    EXPECT_EQ(whole_ring(*bytewise), whole_ring(*blockwise));
    ASSERT_TRUE(blockwise->seek_frame(-1));
    EXPECT_EQ(take(*blockwise, state.size()), state);
}

TEST_P(EveryBuffer, StoppedBufferRefusesEverythingSafely) {
    HostRecorder host;
    auto b = GetParam().make({});
    record(*b, {1, 2, 3});
    b->stop();
    EXPECT_TRUE(b->stopped());
    EXPECT_EQ(b->write(1), 0);
    const Bytes block{1, 2};
    // The write before this has already reported the stop, so the block is refused silently; the
    // list below holds one report for writing and one for reading.
    b->write_bytes(block.data(), block.size());
    EXPECT_TRUE(b->failed());
    b->flush();
    b->new_();
    EXPECT_EQ(b->read(), 0);
    // Seeks and the commit are refused without a report, and a second stop has no effect.
    EXPECT_FALSE(b->seek_frame(-1));
    EXPECT_FALSE(b->seek_frame(1));
    b->commit();
    b->stop();
    // With the storage gone the accessors have to answer 0 instead of reaching into it.
    EXPECT_EQ(b->section_count(), 0);
    EXPECT_EQ(b->sections(0), 0);
    EXPECT_EQ(b->ring_byte(0), 0);
    EXPECT_EQ(report_texts(host),
              (Texts{reported(rw::CONTEXT_WRITE, rw::MSG_STOPPED), reported(rw::CONTEXT_READ, rw::MSG_STOPPED)}));

    // A machine saving into or loading from it is refused and stays as it was.
    Folder dir;
    auto vostra = make_vostra(dir, changing_rom(false));
    vostra->tickframe();
    const Bytes before = state_of(*vostra);
    EXPECT_FALSE(vostra->save_state(*b));
    EXPECT_FALSE(vostra->load_state(*b));
    EXPECT_EQ(state_of(*vostra), before);
}

TEST_P(EveryBuffer, MachineStatesReadBackByteForByteAcrossTheWrap) {
    HostRecorder host;
    Folder dir;
    auto vostra = make_vostra(dir, changing_rom(false), "a.gb");
    // A second machine does the loading, so a state that was not restored in full cannot hide
    // behind values the first machine still holds.
    auto reader = make_vostra(dir, changing_rom(false), "b.gb");
    const int64_t length = zemno::plugins::state_length(*vostra);
    ASSERT_GT(length, 0);
    // The smallest ring that the delta buffer accepts for this length, which makes the wrap come
    // as early as possible.
    auto b = GetParam().make({.ring_size = 4 * length + rw::MIN_RING_SIZE, .reference_size = length});

    // Record until the oldest states have fallen out, and a few more.
    std::vector<Bytes> states;
    // Adds 1 only when the tail has left 0, that is, once the oldest state has been dropped; five
    // more frames follow from there on.
    for (int extra = 0; extra < 5; extra += b->tail_pointer() != 0) {
        ASSERT_LT(states.size(), 3000u) << "the ring never filled";
        vostra->tickframe();
        ASSERT_TRUE(vostra->save_state(*b));
        b->new_();
        states.push_back(state_of(*vostra));
    }
    // Each step back reads one section into the other machine, newest first.
    size_t back = 0;
    while (b->seek_frame(-1)) {
        ++back;
        ASSERT_LE(back, states.size());
        ASSERT_TRUE(reader->load_state(*b));
        EXPECT_EQ(b->section_pointer(), b->section_head());
        ASSERT_EQ(state_of(*reader), states[states.size() - back]) << "state " << back << " back";
    }
    // The delta buffer never reads its oldest section backwards.
    const int64_t reachable = b->section_count() - (GetParam().name == std::string("Delta") ? 2 : 1);
    EXPECT_EQ(static_cast<int64_t>(back), reachable);
    EXPECT_GT(back, 1u);
    // Some states must have been dropped, or the test would not have covered the wrap.
    EXPECT_LT(back, states.size());
    EXPECT_TRUE(host.reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, EveryBuffer, ::testing::Values(PLAIN, ZERO_RUN, DELTA), casenames::ByName());

TEST(DeltaFixedAllocBuffers, DefaultReferenceRefusesASixteenBankStateWithoutWritingPastIt) {
    HostRecorder host;
    Folder dir;
    auto vostra = make_vostra(dir, changing_rom(true));
    vostra->tickframe();
    DeltaFixedAllocBuffers b;
    EXPECT_FALSE(vostra->save_state(b));
    // Filling stops exactly at the end of the default reference, although the machine goes on
    // delivering bytes.
    EXPECT_EQ(b.internal_pointer(), rw::FIXED_BUFFER_MIN_ALLOC);
    b.new_();
    EXPECT_EQ(b.section_count(), 1);
    EXPECT_FALSE(b.seek_frame(-1));
    // At least one, since the failed save may add reports of its own; the buffer's refusal has to
    // come first.
    ASSERT_GE(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].context, rw::CONTEXT_WRITE);
    EXPECT_EQ(host.reports[0].message, rw::MSG_STATE_TOO_LONG);
}
