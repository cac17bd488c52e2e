/*
 * Checks the bit order of color_code, the byte streams' handling of 16-bit values and of reads
 * past the end, and the path of log lines and guarded errors to the host. The stream tests write
 * or preload bytes and read them back in the same order. The Host tests put a HostRecorder in
 * place first and then compare what it collected.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "errors.hpp"
#include "host_recorder.hpp"
#include "utils.hpp"

using namespace zemno::utils;

TEST(ColorCode, FirstByteIsLowBit) {
    EXPECT_EQ(color_code(0x00, 0x00, 7), 0);
    EXPECT_EQ(color_code(0x80, 0x00, 7), 1);
    EXPECT_EQ(color_code(0x00, 0x80, 7), 2);
    EXPECT_EQ(color_code(0x80, 0x80, 7), 3);
    // Bit 2 is set in both 0x3C and 0x7E, giving 3; bit 6 is set only in 0x7E, the second byte,
    // giving 2.
    EXPECT_EQ(color_code(0x3C, 0x7E, 2), 3);
    EXPECT_EQ(color_code(0x3C, 0x7E, 6), 2);
}

// A stream that only implements the single-byte operations, as the rewind buffers do.
class ByteLog : public IntIOInterface {
  public:
    int64_t write(uint8_t b) override {
        bytes.push_back(b);
        return 1;
    }
    // Unchecked, so a test must not read more bytes than it has written.
    uint8_t read() override { return bytes[pos++]; }
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

TEST(IntIOInterface, SixteenBitGoesThroughSingleBytes) {
    ByteLog s;
    s.write_16bit(0xBEEF);
    ASSERT_EQ(s.bytes, (std::vector<uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(s.read_16bit(), 0xBEEF);
}

TEST(MemoryIO, ReadPastEndIsDetected) {
    MemoryIO m({1, 2});
    EXPECT_EQ(m.read(), 1);
    EXPECT_EQ(m.read(), 2);
    // Taking the last byte is not yet a failure; only the next read is, and it yields 0.
    EXPECT_FALSE(m.failed());
    EXPECT_EQ(m.read(), 0);
    EXPECT_TRUE(m.failed());
}

TEST(FileIO, RoundTripAndShortFile) {
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    FileIO out(f);
    for (int i = 0; i < 10000; ++i) out.write(static_cast<uint8_t>(i * 7));
    // Must come before the rewind, so that the second FileIO finds all 10000 bytes.
    out.flush();
    std::rewind(f);
    FileIO in(f);
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(in.read(), static_cast<uint8_t>(i * 7));
    EXPECT_FALSE(in.failed());
    in.read();
    EXPECT_TRUE(in.failed());
    std::fclose(f);
}

TEST(Host, LoggerAndGuardReachTheBridge) {
    HostRecorder rec;
    zemno::Logger log("zemno.test");
    log.info("Cartridge type: 0x%0.2x - %s, %s", 0x0f, "Tessel3", "Battery");
    ASSERT_EQ(rec.logs.size(), 1u);
    EXPECT_EQ(rec.logs[0].logger, "zemno.test");
    EXPECT_EQ(rec.logs[0].level, zemno::host::INFO);
    EXPECT_EQ(rec.logs[0].message, "Cartridge type: 0x0f - Tessel3, Battery");

    ZEMNO_GUARD("zemno.test.Thing.op", zemno::raise(zemno::ErrorType::Value, "bad value"));
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].context, "zemno.test.Thing.op");
    EXPECT_EQ(rec.reports[0].message, "bad value");
}

TEST(Host, LongMessagesAreNotCut) {
    HostRecorder rec;
    std::string big(2000, 'x');
    zemno::host::logf("zemno.test", zemno::host::DEBUG, "%s!", big.c_str());
    ASSERT_EQ(rec.logs.size(), 1u);
    EXPECT_EQ(rec.logs[0].message, big + "!");
}
