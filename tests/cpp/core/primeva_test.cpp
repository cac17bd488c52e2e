/*
 * Checks the three sources of the 256-byte boot image: a built-in stub picked by name, a file, and
 * a default file when no path is given. The file tests write an image to disk or name a missing
 * one, construct a Primeva from the path, then read the bytes back through getitem or compare the
 * type and exact text of the thrown error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "case_names.hpp"
#include "core/primeva.hpp"
#include "errors.hpp"
#include "temp_dir.hpp"

using zemno::core::Primeva;

TEST(Primeva, FastStubNeedsNoFile) {
    Primeva p{std::string(zemno::core::primeva::FAST)};
    EXPECT_EQ(p.getitem(0x00), 0x31);
    EXPECT_EQ(p.getitem(0x03), 0xC3);
    EXPECT_EQ(p.getitem(0x06), 0x00);
    EXPECT_EQ(p.getitem(0xFB), 0x00);
    EXPECT_EQ(p.getitem(0xFC), 0x3E);
    EXPECT_EQ(p.getitem(0xFF), 0x50);
}

struct SizeCase {
    size_t size;
    // Compared only when the load throws, so it has no effect in the row whose message is empty.
    zemno::ErrorType type;
    const char *message;
};

void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << c.size << " bytes {type=ErrorType(" << static_cast<int>(c.type) << "), message=\"" << c.message
        << "\"}";
}

class PrimevaFile : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PrimevaFile, OnlyExactly256BytesLoad) {
    TempDir dir;
    const auto path = dir / "boot.bin";
    {
        // The inner scope closes the stream, and so flushes it, before Primeva opens the file.
        // Since 7 is odd, i * 7 modulo 256 differs for all 256 offsets (37 gives 259, stored as
        // 3), so a shifted or swapped byte shows up.
        std::ofstream f(path, std::ios::binary);
        for (size_t i = 0; i < GetParam().size; ++i)
            f.put(static_cast<char>(i * 7));
    }
    try {
        Primeva p{path.string()};
        // An empty message marks the size that must load: arriving here with 0, 255 or 257 bytes
        // fails, as does a throw with 256.
        EXPECT_STREQ(GetParam().message, "");
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(p.getitem(i), static_cast<uint8_t>(i * 7));
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), GetParam().type);
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PrimevaFile,
    ::testing::Values(SizeCase{256, zemno::ErrorType::Index, ""},
                      SizeCase{0, zemno::ErrorType::Index,
                               "not enough values found during array assignment, expected 256, got 0"},
                      SizeCase{255, zemno::ErrorType::Index,
                               "not enough values found during array assignment, expected 256, got 255"},
                      SizeCase{257, zemno::ErrorType::Index,
                               "too many values found during array assignment, expected 256"}),
    [](const auto &info) { return "Bytes" + std::to_string(info.param.size); });

TEST(Primeva, MissingFileIsAFileNotFoundError) {
    try {
        Primeva p{std::string("/nonexistent/boot.bin")};
        FAIL();
    } catch (const zemno::Error &e) {
        EXPECT_EQ(e.type(), zemno::ErrorType::FileNotFound);
        EXPECT_STREQ(e.what(), "[Errno 2] No such file or directory: '/nonexistent/boot.bin'");
    }
}

TEST(Primeva, DefaultIsBesideTheCoreModules) {
    const std::string path = Primeva::default_path();
    // Only the end of the path is compared, because the directory before it depends on where the
    // build lies.
    EXPECT_TRUE(path.ends_with("/core/primeva.bin")) << path;
    // The build puts the project's own image there.
    Primeva p{std::nullopt};
    EXPECT_EQ(p.getitem(0x00), 0x31); // LD SP, d16
    EXPECT_EQ(p.getitem(0xFE), 0xE0); // LDH (0x50), A
    EXPECT_EQ(p.getitem(0xFF), 0x50);
}
