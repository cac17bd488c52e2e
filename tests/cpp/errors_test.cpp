/*
 * Checks what an engine error carries for the different ways of making it: the type, errno, path,
 * key and undecodable bytes, next to the text that what() gives. The last test passes errors to
 * the host bridge instead of raising them and reads them back from a HostRecorder, which has to
 * exist before the first report.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "errors.hpp"
#include "host.hpp"
#include "host_recorder.hpp"

using zemno::Error;
using zemno::ErrorType;

TEST(Error, FileErrorsCarryErrnoAndPath) {
    const Error missing = Error::os(ENOENT, "/x/game.gb");
    EXPECT_EQ(missing.type(), ErrorType::FileNotFound);
    EXPECT_EQ(missing.errnum(), ENOENT);
    EXPECT_EQ(missing.path(), "/x/game.gb");
    EXPECT_STREQ(missing.what(), "[Errno 2] No such file or directory: '/x/game.gb'");
    // ENOENT gets a type of its own, while EISDIR falls under the general OS type.
    EXPECT_EQ(Error::os(EISDIR, "/x").type(), ErrorType::OS);
    EXPECT_FALSE(missing.key());

    const Error plain(ErrorType::Value, "bad");
    EXPECT_EQ(plain.errnum(), 0);
    EXPECT_TRUE(plain.path().empty());
    EXPECT_FALSE(plain.key());
}

TEST(Error, MissingKeyCarriesTheKey) {
    const Error e = Error::missing_key(5);
    EXPECT_EQ(e.type(), ErrorType::Key);
    EXPECT_EQ(e.key(), 5);
    EXPECT_STREQ(e.what(), "5");
}

TEST(Error, BytesBeyondAsciiCarryTheBytesAndTheDecodersMessage) {
    // The position in the message counts from zero: 'a' is 0, 'b' is 1, so the 0xFF byte is at 2.
    const Error e = Error::not_ascii("ab\xFF");
    EXPECT_EQ(e.type(), ErrorType::Value);
    EXPECT_EQ(e.undecodable(), "ab\xFF");
    EXPECT_STREQ(e.what(), "'ascii' codec can't decode byte 0xff in position 2: ordinal not in range(128)");
    EXPECT_TRUE(Error(ErrorType::Value, "bad").undecodable().empty());
}

TEST(Host, ReportWithoutThrowingKeepsTheWholeError) {
    HostRecorder rec;
    zemno::host::report("zemno.test.Thing.stop", Error::os(ENOSPC, "/x/game.gb.ram"));
    zemno::host::report("zemno.test.Thing.setitem", ErrorType::NotImplemented, "");
    // A fatal check, because the lines below index both reports.
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports[0].context, "zemno.test.Thing.stop");
    EXPECT_EQ(rec.reports[0].errnum, ENOSPC);
    EXPECT_EQ(rec.reports[0].path, "/x/game.gb.ram");
    EXPECT_EQ(rec.reports[1].context, "zemno.test.Thing.setitem");
    EXPECT_EQ(rec.reports[1].message, "");
}
