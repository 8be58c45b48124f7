#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DateUtil.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(DateUtilTest, ConvertTo13DigitsUnixTimestamp)
{
    const struct {
        qint64 value;
        qint64 expected;
    } rows[] = {
        {1700000000LL, 1700000000000LL}, // 10 digits (seconds) times 1000
        {1700000000123LL, 1700000000123LL}, // 13 digits unchanged
        {1700000000123456LL, 1700000000123LL}, // 16 digits (microseconds) cut to 13
        {0, 0},
        {5, 5000000000000LL},
        {-5, -500000000000LL}, // the "-" counts as a character of the text
        {std::numeric_limits<qint64>::max(), 9223372036854LL},
        {std::numeric_limits<qint64>::min(), -922337203685LL},
    };
    for (const auto &row : rows)
        EXPECT_EQ(DateUtil::convertTo13DigitsUnixTimestamp(row.value), row.expected) << row.value;
}

TEST(DateUtilTest, NowComesFromTheTimeSource)
{
    VirtualTimeSource time(1234567890123);
    EXPECT_EQ(DateUtil::getNowDateMs(), 1234567890123);
    time.advance(7);
    EXPECT_EQ(DateUtil::getNowDateMs(), 1234567890130);
}

} // namespace
