#include "framework/utils/JsonKeyUtil.h"
#include "framework/utils/MapUtil.h"
#include "framework/utils/NumberText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

using Kind = MapUtil::Kind;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Decoded JSON from its text (as the application gets it from a response).
QJsonValue json(const char *text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_FALSE(document.isNull()) << text;
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// The map {"x": value}, for values that JSON text cannot carry (NaN, infinities).
QJsonValue mapOf(const QJsonValue &value)
{
    return QJsonObject{{QStringLiteral("x"), value}};
}

// A value and its kind of number, so 1 and 1.5 and "1" never compare equal by accident.
std::string describe(const QJsonValue &value)
{
    if (value.isDouble()) {
        if (NumberText::isInteger(value))
            return "int " + std::to_string(value.toInteger());
        return "real " + NumberText::realText(value.toDouble()).toStdString();
    }
    if (value.isString())
        return "text \"" + value.toString().toStdString() + "\"";
    if (value.isUndefined())
        return "undefined";
    QJsonArray wrapper{value};
    return QJsonDocument(wrapper).toJson(QJsonDocument::Compact).toStdString();
}

struct GetRow {
    const char *name;
    QJsonValue map;
    const char *key;
    Kind kind;
    QJsonValue defaultValue;
    QJsonValue expected;
};

void PrintTo(const GetRow &row, std::ostream *os)
{
    *os << row.name;
}

class MapUtilGetTest : public testing::TestWithParam<GetRow> {
};

TEST_P(MapUtilGetTest, ReadsTheWantedKind)
{
    const GetRow &row = GetParam();
    EXPECT_EQ(describe(MapUtil::get(row.map, QString::fromUtf8(row.key), row.kind,
                                    row.defaultValue)),
              describe(row.expected));
}

const QJsonValue kDefault = QStringLiteral("DEFAULT");

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MapUtilGetTest,
    testing::Values(
        GetRow{"dotted_path_reads_text_7_as_integer", json(R"({"a":{"b":"7"}})"), "a.b",
               Kind::Integer, -1, 7},
        GetRow{"whole_dotted_key_first", json(R"({"a.b":1,"a":{"b":2}})"), "a.b", Kind::Integer,
               -1, 1},
        GetRow{"null_map_gives_default", QJsonValue(QJsonValue::Null), "a", Kind::Integer, 5, 5},
        GetRow{"null_entry_as_boolean_is_false_even_with_default_true", json(R"({"x":null})"),
               "x", Kind::Boolean, true, false},
        // Text that is no number is no error: the default comes back.
        GetRow{"text_abc_as_integer_gives_default", json(R"({"x":"abc"})"), "x", Kind::Integer, 5,
               5}),
    [](const testing::TestParamInfo<GetRow> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ConversionTable, MapUtilGetTest,
    testing::Values(
        // Not a map, missing keys.
        GetRow{"array_argument", json("[1,2]"), "0", Kind::Integer, kDefault, kDefault},
        GetRow{"text_argument", QJsonValue("x"), "x", Kind::Text, kDefault, kDefault},
        GetRow{"missing_key", json(R"({"y":1})"), "x", Kind::Integer, kDefault, kDefault},
        // Map and list.
        GetRow{"map_as_map", json(R"({"x":{"k":1}})"), "x", Kind::Map, kDefault,
               json(R"({"k":1})")},
        GetRow{"list_as_map", json(R"({"x":[1]})"), "x", Kind::Map, kDefault, kDefault},
        GetRow{"list_as_list", json(R"({"x":[1,"a"]})"), "x", Kind::List, kDefault,
               json(R"([1,"a"])")},
        GetRow{"map_as_list", json(R"({"x":{}})"), "x", Kind::List, kDefault, kDefault},
        GetRow{"null_as_map", json(R"({"x":null})"), "x", Kind::Map, kDefault, kDefault},
        // Boolean.
        GetRow{"true_as_boolean", json(R"({"x":true})"), "x", Kind::Boolean, kDefault, true},
        GetRow{"false_as_boolean", json(R"({"x":false})"), "x", Kind::Boolean, kDefault, false},
        GetRow{"zero_as_boolean", json(R"({"x":0})"), "x", Kind::Boolean, kDefault, true},
        GetRow{"text_false_as_boolean", json(R"({"x":"false"})"), "x", Kind::Boolean, kDefault,
               true},
        GetRow{"empty_text_as_boolean", json(R"({"x":""})"), "x", Kind::Boolean, kDefault, true},
        GetRow{"list_as_boolean", json(R"({"x":[]})"), "x", Kind::Boolean, kDefault, true},
        // Integer.
        GetRow{"integer_as_integer", json(R"({"x":12})"), "x", Kind::Integer, kDefault, 12},
        GetRow{"big_integer_exact", json(R"({"x":9007199254740993})"), "x", Kind::Integer,
               kDefault, qint64(9007199254740993LL)},
        GetRow{"true_as_integer", json(R"({"x":true})"), "x", Kind::Integer, kDefault, 1},
        GetRow{"false_as_integer", json(R"({"x":false})"), "x", Kind::Integer, kDefault, 0},
        GetRow{"real_truncated", json(R"({"x":1.9})"), "x", Kind::Integer, kDefault, 1},
        GetRow{"negative_real_truncated_toward_zero", json(R"({"x":-1.9})"), "x", Kind::Integer,
               kDefault, -1},
        GetRow{"text_integer", json(R"({"x":"-12"})"), "x", Kind::Integer, kDefault, -12},
        GetRow{"text_integer_plus", json(R"({"x":"+12"})"), "x", Kind::Integer, kDefault, 12},
        GetRow{"text_max", json(R"({"x":"9223372036854775807"})"), "x", Kind::Integer, kDefault,
               kMax},
        GetRow{"text_min", json(R"({"x":"-9223372036854775808"})"), "x", Kind::Integer,
               kDefault, kMin},
        GetRow{"text_out_of_range", json(R"({"x":"9223372036854775808"})"), "x", Kind::Integer,
               kDefault, kDefault},
        GetRow{"text_real_as_integer", json(R"({"x":"1.5"})"), "x", Kind::Integer, kDefault,
               kDefault},
        GetRow{"text_hex_as_integer", json(R"({"x":"0x10"})"), "x", Kind::Integer, kDefault,
               kDefault},
        GetRow{"text_with_space_as_integer", json(R"({"x":" 12"})"), "x", Kind::Integer,
               kDefault, kDefault},
        GetRow{"empty_text_as_integer", json(R"({"x":""})"), "x", Kind::Integer, kDefault,
               kDefault},
        GetRow{"null_as_integer", json(R"({"x":null})"), "x", Kind::Integer, kDefault, kDefault},
        GetRow{"map_as_integer", json(R"({"x":{}})"), "x", Kind::Integer, kDefault, kDefault},
        // Numbers no integer can hold are no error either.
        GetRow{"nan_as_integer", mapOf(kNaN), "x", Kind::Integer, kDefault, kDefault},
        GetRow{"infinity_as_integer", mapOf(kInf), "x", Kind::Integer, kDefault, kDefault},
        GetRow{"huge_real_as_integer", json(R"({"x":1e300})"), "x", Kind::Integer, kDefault,
               kDefault},
        GetRow{"real_2_pow_63_as_integer", json(R"({"x":9223372036854775808.0})"), "x",
               Kind::Integer, kDefault, kDefault},
        // Real.
        GetRow{"real_as_real", json(R"({"x":1.5})"), "x", Kind::Real, kDefault, 1.5},
        GetRow{"integer_as_real", json(R"({"x":2})"), "x", Kind::Real, kDefault, 2.0},
        GetRow{"big_integer_as_nearest_real", json(R"({"x":9007199254740993})"), "x", Kind::Real,
               kDefault, 9007199254740992.0},
        GetRow{"true_as_real", json(R"({"x":true})"), "x", Kind::Real, kDefault, 1.0},
        GetRow{"text_as_real", json(R"({"x":"-1.25e2"})"), "x", Kind::Real, kDefault, -125.0},
        GetRow{"text_fraction_as_real", json(R"({"x":".5"})"), "x", Kind::Real, kDefault, 0.5},
        GetRow{"text_bad_as_real", json(R"({"x":"1.2.3"})"), "x", Kind::Real, kDefault,
               kDefault},
        GetRow{"text_overflow_as_real", json(R"({"x":"1e999"})"), "x", Kind::Real, kDefault,
               kDefault},
        GetRow{"text_nan_as_real", json(R"({"x":"NaN"})"), "x", Kind::Real, kDefault, kDefault},
        GetRow{"null_as_real", json(R"({"x":null})"), "x", Kind::Real, kDefault, kDefault},
        // Number.
        GetRow{"integer_as_number", json(R"({"x":12})"), "x", Kind::Number, kDefault, 12},
        GetRow{"real_as_number", json(R"({"x":1.5})"), "x", Kind::Number, kDefault, 1.5},
        GetRow{"false_as_number", json(R"({"x":false})"), "x", Kind::Number, kDefault, 0},
        GetRow{"text_integer_as_number", json(R"({"x":"12"})"), "x", Kind::Number, kDefault, 12},
        GetRow{"text_real_as_number", json(R"({"x":"1.5"})"), "x", Kind::Number, kDefault, 1.5},
        GetRow{"text_beyond_int64_as_number", json(R"({"x":"99999999999999999999"})"), "x",
               Kind::Number, kDefault, 1e20},
        GetRow{"text_bad_as_number", json(R"({"x":"12abc"})"), "x", Kind::Number, kDefault,
               kDefault},
        GetRow{"list_as_number", json(R"({"x":[]})"), "x", Kind::Number, kDefault, kDefault},
        // Text.
        GetRow{"text_as_text", json(R"({"x":"s"})"), "x", Kind::Text, kDefault, "s"},
        GetRow{"true_as_text", json(R"({"x":true})"), "x", Kind::Text, kDefault, "true"},
        GetRow{"false_as_text", json(R"({"x":false})"), "x", Kind::Text, kDefault, "false"},
        GetRow{"integer_as_text", json(R"({"x":-12})"), "x", Kind::Text, kDefault, "-12"},
        GetRow{"real_as_text", json(R"({"x":0.1})"), "x", Kind::Text, kDefault, "0.1"},
        // Decoded JSON keeps "1.0" as the integer 1 (QJsonValue), so it reads as "1".
        GetRow{"whole_real_in_json_is_an_integer", json(R"({"x":1.0})"), "x", Kind::Text,
               kDefault, "1"},
        GetRow{"big_real_as_text", json(R"({"x":1e20})"), "x", Kind::Text, kDefault, "1e+20"},
        GetRow{"nan_as_text", mapOf(kNaN), "x", Kind::Text, kDefault, "nan"},
        GetRow{"null_as_text", json(R"({"x":null})"), "x", Kind::Text, kDefault, kDefault},
        GetRow{"map_as_text", json(R"({"x":{}})"), "x", Kind::Text, kDefault, kDefault},
        // Paths.
        GetRow{"three_steps", json(R"({"a":{"b":{"c":true}}})"), "a.b.c", Kind::Boolean,
               kDefault, true},
        GetRow{"missing_step_gives_default", json(R"({"a":{"b":1}})"), "a.x.c", Kind::Integer,
               kDefault, kDefault},
        GetRow{"non_map_step_gives_default", json(R"({"a":5})"), "a.b", Kind::Integer, kDefault,
               kDefault},
        GetRow{"empty_part", json(R"({"a":{"":{"b":3}}})"), "a..b", Kind::Integer, kDefault, 3},
        GetRow{"path_to_map", json(R"({"a":{"b":{"c":1}}})"), "a.b", Kind::Map, kDefault,
               json(R"({"c":1})")}),
    [](const testing::TestParamInfo<GetRow> &info) { return std::string(info.param.name); });

struct NonnullRow {
    const char *name;
    Kind kind;
    QJsonValue expected;
};

void PrintTo(const NonnullRow &row, std::ostream *os)
{
    *os << row.name;
}

class MapUtilGetNonnullTest : public testing::TestWithParam<NonnullRow> {
};

TEST_P(MapUtilGetNonnullTest, AMissingKeyGivesTheDefaultOfTheKind)
{
    const NonnullRow &row = GetParam();
    const QJsonValue got = MapUtil::getNonnull(json(R"({"y":1})"), "x", row.kind);
    EXPECT_EQ(describe(got), describe(row.expected));
    EXPECT_EQ(got.type(), row.expected.type());
}

INSTANTIATE_TEST_SUITE_P(
    Table, MapUtilGetNonnullTest,
    testing::Values(NonnullRow{"map", Kind::Map, QJsonObject()},
                    NonnullRow{"list", Kind::List, QJsonArray()},
                    NonnullRow{"boolean", Kind::Boolean, false},
                    NonnullRow{"integer", Kind::Integer, 0},
                    // getNonnull of a missing key with kind real number gives 0.0.
                    NonnullRow{"real", Kind::Real, 0.0},
                    NonnullRow{"number", Kind::Number, 0},
                    NonnullRow{"text", Kind::Text, QString()}),
    [](const testing::TestParamInfo<NonnullRow> &info) { return std::string(info.param.name); });

TEST(MapUtilTest, GetNonnullStillReadsAPresentValue)
{
    EXPECT_EQ(MapUtil::getNonnull(json(R"({"x":"3"})"), "x", Kind::Integer).toInteger(), 3);
    EXPECT_EQ(MapUtil::getNonnull(json(R"({"x":"abc"})"), "x", Kind::Integer).toInteger(), 0);
}

// JsonKeyUtil.

struct StringRow {
    const char *name;
    QJsonValue value;
    std::optional<QString> expected;
};

void PrintTo(const StringRow &row, std::ostream *os)
{
    *os << row.name;
}

class JsonKeyUtilStringTest : public testing::TestWithParam<StringRow> {
};

TEST_P(JsonKeyUtilStringTest, Converts)
{
    EXPECT_EQ(JsonKeyUtil::stringFormat(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonKeyUtilStringTest,
    testing::Values(StringRow{"true_gives_1", true, QStringLiteral("1")},
                    StringRow{"false_gives_0", false, QStringLiteral("0")},
                    StringRow{"integer_12", 12, QStringLiteral("12")},
                    StringRow{"list_gives_null", QJsonArray{1}, std::nullopt},
                    StringRow{"map_gives_null", QJsonObject(), std::nullopt},
                    StringRow{"null_gives_null", QJsonValue(QJsonValue::Null), std::nullopt},
                    StringRow{"undefined_gives_null", QJsonValue(QJsonValue::Undefined),
                              std::nullopt},
                    StringRow{"text_unchanged", QStringLiteral("abc"), QStringLiteral("abc")},
                    StringRow{"real_shortest", 0.1, QStringLiteral("0.1")},
                    StringRow{"min_integer", kMin, QStringLiteral("-9223372036854775808")}),
    [](const testing::TestParamInfo<StringRow> &info) { return std::string(info.param.name); });

struct IntRow {
    const char *name;
    QJsonValue value;
    std::optional<qint64> expected;
};

void PrintTo(const IntRow &row, std::ostream *os)
{
    *os << row.name;
}

class JsonKeyUtilIntTest : public testing::TestWithParam<IntRow> {
};

TEST_P(JsonKeyUtilIntTest, Converts)
{
    EXPECT_EQ(JsonKeyUtil::intFormat(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonKeyUtilIntTest,
    testing::Values(IntRow{"text_12", QStringLiteral("12"), 12},
                    IntRow{"real_1_9", 1.9, 1},
                    IntRow{"real_minus_1_9", -1.9, -1},
                    IntRow{"false_gives_0", false, 0},
                    IntRow{"true_gives_1", true, 1},
                    IntRow{"integer_unchanged", qint64(9007199254740993LL), 9007199254740993LL},
                    IntRow{"null_gives_null", QJsonValue(QJsonValue::Null), std::nullopt},
                    IntRow{"list_gives_null", QJsonArray(), std::nullopt},
                    // Text that is no integer and numbers no integer can hold give nothing, not
                    // an error.
                    IntRow{"text_abc_gives_null", QStringLiteral("abc"), std::nullopt},
                    IntRow{"text_real_gives_null", QStringLiteral("1.5"), std::nullopt},
                    IntRow{"text_out_of_range_gives_null", QStringLiteral("9223372036854775808"),
                           std::nullopt},
                    IntRow{"text_min", QStringLiteral("-9223372036854775808"), kMin},
                    IntRow{"nan_gives_null", kNaN, std::nullopt},
                    IntRow{"infinity_gives_null", -kInf, std::nullopt},
                    IntRow{"huge_real_gives_null", 1e300, std::nullopt}),
    [](const testing::TestParamInfo<IntRow> &info) { return std::string(info.param.name); });

// NumberText.

TEST(NumberTextTest, RealTextIsTheShortestRoundTripWithWholeValuesEndingInPointZero)
{
    const struct {
        double value;
        const char *text;
    } rows[] = {{1.0, "1.0"},     {1.5, "1.5"},         {0.1, "0.1"},       {-0.0, "-0.0"},
                {100.0, "100.0"}, {1e20, "1e+20"},      {1e-7, "1e-07"},    {kInf, "inf"},
                {-kInf, "-inf"},  {kNaN, "nan"},        {1.0 / 3, "0.3333333333333333"},
                {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}};
    for (const auto &row : rows) {
        EXPECT_EQ(NumberText::realText(row.value).toStdString(), row.text);
        if (std::isfinite(row.value)) {
            EXPECT_EQ(NumberText::parseReal(NumberText::realText(row.value)), row.value)
                << row.text;
        }
    }
}

TEST(NumberTextTest, ParsesIntegersStrictly)
{
    const struct {
        const char *text;
        std::optional<qint64> value;
    } rows[] = {{"0", 0},           {"-0", 0},           {"007", 7},        {"+5", 5},
                {"-5", -5},         {"", std::nullopt},  {"-", std::nullopt}, {"+", std::nullopt},
                {"1 ", std::nullopt}, {" 1", std::nullopt}, {"1_000", std::nullopt},
                {"1e3", std::nullopt}, {"--1", std::nullopt}, {"9223372036854775807", kMax},
                {"-9223372036854775808", kMin}, {"9223372036854775808", std::nullopt},
                {"-9223372036854775809", std::nullopt}, {"99999999999999999999999", std::nullopt}};
    for (const auto &row : rows)
        EXPECT_EQ(NumberText::parseInteger(QString::fromUtf8(row.text)), row.value) << row.text;
    // Digits of other scripts are not decimal digits here.
    EXPECT_EQ(NumberText::parseInteger(QStringLiteral("\u0661\u0662")), std::nullopt);
}

TEST(NumberTextTest, ParsesRealsStrictly)
{
    const struct {
        const char *text;
        std::optional<double> value;
    } rows[] = {{"1", 1.0},     {"-1.5", -1.5},    {".5", 0.5},          {"5.", 5.0},
                {"1e3", 1000.0}, {"1E-3", 0.001},  {"+2.5e+1", 25.0},    {"", std::nullopt},
                {".", std::nullopt}, {"e3", std::nullopt}, {"1e", std::nullopt},
                {"1e+", std::nullopt}, {"NaN", std::nullopt}, {"Infinity", std::nullopt},
                {"inf", std::nullopt}, {"0x1p3", std::nullopt}, {" 1", std::nullopt},
                {"1,5", std::nullopt}, {"1e999", std::nullopt}, {"-1e999", std::nullopt},
                {"1e-999", 0.0}};
    for (const auto &row : rows)
        EXPECT_EQ(NumberText::parseReal(QString::fromUtf8(row.text)), row.value) << row.text;
}

TEST(NumberTextTest, TruncatesOnlyWhatFits)
{
    const struct {
        double value;
        std::optional<qint64> whole;
    } rows[] = {{1.9, 1},
                {-1.9, -1},
                {-0.0, 0},
                {kNaN, std::nullopt},
                {kInf, std::nullopt},
                {-kInf, std::nullopt},
                {9223372036854775808.0, std::nullopt},
                {-9223372036854775808.0, kMin},
                {-9223372036854777856.0, std::nullopt},
                {9223372036854774784.0, 9223372036854774784LL}};
    for (const auto &row : rows)
        EXPECT_EQ(NumberText::truncate(row.value), row.whole) << row.value;
}

} // namespace
