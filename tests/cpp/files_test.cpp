/*
 * Runs the file helpers on real files in temporary folders: reads with a limit, the errors they
 * raise, and replacing a file's content, also through symbolic links. put() and get() prepare and
 * inspect files without the helpers under test, and error_of() turns a raised error into a value
 * to check. Several replace tests also count the folder's entries, because a temporary file left
 * behind would show as one too many.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "case_names.hpp"
#include "errors.hpp"
#include "files.hpp"
#include "temp_dir.hpp"

using namespace zemno::files;
namespace fs = std::filesystem;

namespace {

// The stream is a temporary that closes at the end of the statement, so the bytes can be read by
// the time this returns. Content already in the file is dropped.
void put(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> get(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, which then fails the comparison with OLD
    // or NEW.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

mode_t mode_of(const fs::path &path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    // Drops the file type bits that stat() puts in the same field, leaving a value that compares
    // with plain octal such as 0600.
    return st.st_mode & 07777;
}

// The error `f` raises; fails the test when it raises none.
template <class F> zemno::Error error_of(F &&f) {
    try {
        f();
    } catch (const zemno::Error &e) {
        return e;
    }
    // FAIL() would return without a value and so can't be used here. The test goes on with a
    // placeholder error, and the caller's checks run against that.
    ADD_FAILURE() << "no error raised";
    return zemno::Error(zemno::ErrorType::Generic, "");
}

// The two differ in length and in each byte, so a half-written or merely overwritten file equals
// neither.
const std::vector<uint8_t> OLD{1, 2, 3};
const std::vector<uint8_t> NEW{9, 8, 7, 6};

} // namespace

TEST(ReadFile, HeadStopsAtTheLimit) {
    TempDir dir;
    put(dir / "f", {1, 2, 3, 4, 5});
    EXPECT_EQ(read_file_head(dir.file("f"), 3), (std::vector<uint8_t>{1, 2, 3}));
    // A limit past the end is no error; the five bytes there are come back.
    EXPECT_EQ(read_file_head(dir.file("f"), 100), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(read_file_head(dir.file("f"), 0).empty());
    // A device that never ends is read up to the limit only.
    EXPECT_EQ(read_file_head("/dev/zero", 200000).size(), 200000u);
}

TEST(ReadFile, WholeFileWithASizeLimit) {
    TempDir dir;
    put(dir / "f", {1, 2, 3, 4});
    // The limit is inclusive: four bytes pass with a limit of 4 and are refused with 3.
    EXPECT_EQ(read_file(dir.file("f"), 4).size(), 4u);
    const zemno::Error e = error_of([&] { read_file(dir.file("f"), 3); });
    EXPECT_EQ(e.type(), zemno::ErrorType::Value);
    EXPECT_EQ(std::string(e.what()), "File is larger than 3 bytes: '" + dir.file("f") + "'");
}

struct ReadErrorCase {
    const char *name;
    int errnum;
    zemno::ErrorType type;
};

void PrintTo(const ReadErrorCase &c, std::ostream *os) {
    *os << c.name << " {errnum=" << c.errnum << ", type=ErrorType(" << static_cast<int>(c.type) << ")}";
}

class ReadErrors : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(ReadErrors, CarryErrnoAndPath) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    // The case name is also the file name: "folder" was just created as a directory, and "missing"
    // was not created at all.
    const std::string path = dir.file(GetParam().name);
    const zemno::Error e = error_of([&] { read_file_head(path, 10); });
    EXPECT_EQ(e.errnum(), GetParam().errnum);
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(e.type(), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadErrors,
                         testing::Values(ReadErrorCase{"missing", ENOENT, zemno::ErrorType::FileNotFound},
                                         ReadErrorCase{"folder", EISDIR, zemno::ErrorType::OS}),
                         casenames::ByName());

TEST(ReadFile, PathWithANulNamesNoFile) {
    TempDir dir;
    put(dir / "f", OLD);
    // A C file call stops at the NUL and would open the existing "f", so the whole string has to
    // be checked first. The NUL is built by count because a "\0" literal would append nothing.
    const zemno::Error e = error_of([&] { read_file_head(dir.file("f") + std::string(1, '\0') + "x", 10); });
    EXPECT_EQ(e.type(), zemno::ErrorType::Value);
    EXPECT_STREQ(e.what(), MSG_EMBEDDED_NUL);
    EXPECT_FALSE(file_exists(dir.file("f") + std::string(1, '\0')));
    EXPECT_TRUE(file_exists(dir.file("f")));
}

TEST(ReplaceFile, WritesANewFileWithTheUmaskMode) {
    TempDir dir;
    // The umask belongs to the whole process, so it is set to a known value and put back before
    // the checks. 0666 without the bits of 022 gives the 0644 expected below.
    const mode_t mask = ::umask(022);
    replace_file(dir.file("new"), NEW.data(), NEW.size());
    ::umask(mask);
    EXPECT_EQ(get(dir / "new"), NEW);
    EXPECT_EQ(mode_of(dir / "new"), 0644u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, KeepsThePermissionBitsOfTheOldFile) {
    TempDir dir;
    put(dir / "f", OLD);
    // Under a umask of 022 a new file would get 0644, so finding 0600 afterwards shows that the
    // old bits were carried over.
    fs::permissions(dir / "f", fs::perms::owner_read | fs::perms::owner_write);
    replace_file(dir.file("f"), [](zemno::utils::IntIOInterface &f) {
        for (uint8_t b : NEW)
            f.write(b);
    });
    EXPECT_EQ(get(dir / "f"), NEW);
    EXPECT_EQ(mode_of(dir / "f"), 0600u);
}

struct LinkCase {
    const char *name;
    const char *link_text; // what the link at "save" holds; "real" is the file behind it
};

void PrintTo(const LinkCase &c, std::ostream *os) {
    *os << c.name << " {link_text=\"" << c.link_text << "\"}";
}

class ReplaceThroughLink : public testing::TestWithParam<LinkCase> {};

// "save" links to "real" directly or through "hop", itself a link to sub/real.

TEST_P(ReplaceThroughLink, WritesTheTargetAndKeepsTheLink) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    put(dir / "sub" / "real", OLD);
    // A relative link is resolved from the folder that holds it, not from the working directory,
    // so "sub/real" is found beside "hop".
    fs::create_symlink("sub/real", dir / "hop");
    // "abs" is only a marker: the absolute path isn't known until the temporary folder exists.
    fs::create_symlink(GetParam().link_text == std::string("abs") ? (dir / "sub" / "real").string()
                                                                  : GetParam().link_text,
                       dir / "save");
    replace_file(dir.file("save"), NEW.data(), NEW.size());
    EXPECT_TRUE(fs::is_symlink(dir / "save"));
    EXPECT_EQ(get(dir / "sub" / "real"), NEW);
    // Only "real" may be left in the target's folder. The links are in the folder above and aren't
    // counted.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, ReplaceThroughLink,
                         testing::Values(LinkCase{"Relative", "sub/real"}, LinkCase{"Absolute", "abs"},
                                         LinkCase{"Chained", "hop"}),
                         casenames::ByName());

TEST(ReplaceFile, DanglingLinkCreatesItsTarget) {
    TempDir dir;
    fs::create_symlink("later", dir / "save");
    // The target "later" doesn't exist yet; the write has to create it and leave the link in
    // place.
    replace_file(dir.file("save"), NEW.data(), NEW.size());
    EXPECT_TRUE(fs::is_symlink(dir / "save"));
    EXPECT_EQ(get(dir / "later"), NEW);
}

TEST(ReplaceFile, LinkLoopIsRefused) {
    TempDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    // "a" leads to "b" and back to "a", so no target is ever reached. The error names the path the
    // caller gave, not a link further along.
    const zemno::Error e = error_of([&] { replace_file(dir.file("a"), NEW.data(), NEW.size()); });
    EXPECT_EQ(e.errnum(), ELOOP);
    EXPECT_EQ(e.path(), dir.file("a"));
}

// The blocks with the failing writer and the full disk share one "f", and the checks at the end
// cover all blocks together: the old bytes and a single folder entry.
TEST(ReplaceFile, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    put(dir / "f", OLD);
    {
        SCOPED_TRACE("writer raises");
        const zemno::Error e = error_of([&] {
            replace_file(dir.file("f"), [](zemno::utils::IntIOInterface &f) {
                f.write(0xAA);
                // Raised after one byte was written, so there is partial output that must not
                // reach "f".
                zemno::raise(zemno::ErrorType::Runtime, "stop");
            });
        });
        EXPECT_STREQ(e.what(), "stop");
    }
    {
        SCOPED_TRACE("disk full");
        // 100000 bytes against a limit of 1000 make the write itself fail, with EFBIG.
        const std::vector<uint8_t> big(100000, 0x55);
        FileSizeLimit full(1000);
        const zemno::Error e = error_of([&] { replace_file(dir.file("f"), big.data(), big.size()); });
        EXPECT_EQ(e.errnum(), EFBIG);
        EXPECT_EQ(e.path(), dir.file("f"));
        // The message must speak of the caller's file and not of a temporary name.
        EXPECT_EQ(std::string(e.what()).find(".tmp"), std::string::npos);
    }
    {
        SCOPED_TRACE("folder missing");
        const std::string path = dir.file("gone/f");
        const zemno::Error e = error_of([&] { replace_file(path, NEW.data(), NEW.size()); });
        EXPECT_EQ(e.errnum(), ENOENT);
        EXPECT_EQ(e.path(), path);
    }
    EXPECT_EQ(get(dir / "f"), OLD);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, AFolderInTheWayIsNotReplaced) {
    TempDir dir;
    fs::create_directory(dir / "f");
    const zemno::Error e = error_of([&] { replace_file(dir.file("f"), NEW.data(), NEW.size()); });
    EXPECT_EQ(e.errnum(), EISDIR);
    EXPECT_TRUE(fs::is_directory(dir / "f"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}
