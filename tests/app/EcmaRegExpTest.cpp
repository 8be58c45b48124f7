#include "framework/utils/EcmaRegExp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Status = EcmaRegExp::Status;
using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

// One row of the fixture that a real ECMAScript engine answered (data/regex/make_fixture.js).
struct EcmaCase {
    std::string name;
    QString pattern;
    EcmaRegExp::Options options;
    QString subject;
    // None: the engine threw a SyntaxError.
    std::optional<Spans> expected;
};

std::vector<EcmaCase> loadCases()
{
    const QString path =
        QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("data/regex/ecma_cases.json"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<EcmaCase> cases;
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject row = value.toObject();
        const QString flags = row.value(QStringLiteral("flags")).toString();
        EcmaCase c;
        c.name = row.value(QStringLiteral("name")).toString().toStdString();
        c.pattern = row.value(QStringLiteral("pattern")).toString();
        c.options.multiline = flags.contains(u'm');
        c.options.ignoreCase = flags.contains(u'i');
        c.subject = row.value(QStringLiteral("subject")).toString();
        const QJsonValue expected = row.value(QStringLiteral("expected"));
        if (expected.isArray()) {
            Spans spans;
            for (const QJsonValue &span : expected.toArray())
                spans.emplace_back(span[0].toInteger(), span[1].toInteger());
            c.expected = std::move(spans);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

const std::vector<EcmaCase> &cases()
{
    static const std::vector<EcmaCase> all = loadCases();
    return all;
}

Spans walk(const EcmaRegExp &expression, QStringView subject, Status *status = nullptr,
           qsizetype maxMatches = -1)
{
    Spans spans;
    const Status result = expression.forEachMatch(
        subject,
        [&](const EcmaRegExp::Match &match) {
            spans.emplace_back(match.start, match.length);
            return true;
        },
        maxMatches);
    if (status)
        *status = result;
    return spans;
}

// The same walk made of single searches, as a caller of `match` would make it.
Spans walkBySearches(const EcmaRegExp &expression, QStringView subject)
{
    Spans spans;
    for (qsizetype from = 0; from <= subject.size();) {
        const auto match = expression.match(subject, from);
        if (!match)
            break;
        spans.emplace_back(match->start, match->length);
        from = match->length > 0 ? match->end() : match->end() + 1;
    }
    return spans;
}

std::string describe(const Spans &spans)
{
    std::string text;
    for (const auto &[start, length] : spans)
        text.append("[").append(std::to_string(start)).append(",").append(std::to_string(length))
            .append("]");
    return text.empty() ? "none" : text;
}

void PrintTo(const EcmaCase &c, std::ostream *out)
{
    *out << c.name << " /" << c.pattern.toStdString() << "/";
}

class EcmaRegExpCase : public testing::TestWithParam<EcmaCase> {};

TEST_P(EcmaRegExpCase, AnswersAsEcmaScript)
{
    const EcmaCase &c = GetParam();
    const EcmaRegExp expression(c.pattern, c.options);
    if (!c.expected) {
        EXPECT_FALSE(expression.isValid()) << c.pattern.toStdString();
        EXPECT_FALSE(expression.errorString().isEmpty());
        EXPECT_FALSE(expression.errorString().contains(u'\n'));
        return;
    }
    ASSERT_TRUE(expression.isValid()) << expression.errorString().toStdString();
    Status status = Status::stopped;
    EXPECT_EQ(describe(walk(expression, c.subject, &status)), describe(*c.expected));
    EXPECT_EQ(status, Status::ok);
    EXPECT_EQ(describe(walkBySearches(expression, c.subject)), describe(*c.expected));
    EXPECT_EQ(expression.lastStatus(), Status::ok);
}

INSTANTIATE_TEST_SUITE_P(EcmaRegExp, EcmaRegExpCase, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<EcmaCase> &info) {
                             return info.param.name;
                         });

TEST(EcmaRegExpFixture, IsLoaded)
{
    EXPECT_GE(cases().size(), 150u);
}

// Valid ECMAScript that PCRE2 cannot run is refused like a syntax error, with the reason.
TEST(EcmaRegExp, ReportsWhatItCannotRun)
{
    const struct {
        QString pattern;
        QString reason;
    } rows[] = {
        {QStringLiteral("(?<=a+)b"), QStringLiteral("lookbehind of variable length")},
        {QStringLiteral("(?<=a{1,3})b"), QStringLiteral("lookbehind of variable length")},
        {QStringLiteral("a{65536}"), QStringLiteral("repeat counts above 65535")},
        {QStringLiteral("a{0,100000}"), QStringLiteral("repeat counts above 65535")},
        {QStringLiteral("(?:(?:(?:a{1000}){1000}){1000})"), QStringLiteral("too large")},
        {QString(300, u'(') + QString(300, u')'), QStringLiteral("nest too deeply")},
        {QString(100'000, u'a'), QStringLiteral("too large")},
    };
    for (const auto &row : rows) {
        const EcmaRegExp expression(row.pattern);
        EXPECT_FALSE(expression.isValid()) << row.pattern.left(40).toStdString();
        EXPECT_TRUE(expression.errorString().contains(row.reason))
            << expression.errorString().toStdString();
        EXPECT_EQ(expression.match(QStringLiteral("aaab")), std::nullopt);
    }
}

TEST(EcmaRegExp, NamesTheFaultAndWhere)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("ab("), QStringLiteral("unterminated group at offset 2")},
        {QStringLiteral("a)"), QStringLiteral("unmatched ')' at offset 1")},
        {QStringLiteral("x[b-a]"), QStringLiteral("range out of order in character class at offset 2")},
        {QStringLiteral("a{2,1}"), QStringLiteral("numbers out of order in {} quantifier at offset 1")},
        {QStringLiteral("a|*"), QStringLiteral("nothing to repeat at offset 2")},
        {QStringLiteral("(?<n>a)(?<n>b)"), QStringLiteral("duplicate capture group name at offset 7")},
        {QStringLiteral("(?<n>a)\\k<m>"), QStringLiteral("invalid named reference at offset 7")},
        {QStringLiteral("[a"), QStringLiteral("unterminated character class at offset 0")},
        {QStringLiteral("a\\"), QStringLiteral("\\ at end of pattern at offset 1")},
    };
    for (const auto &[pattern, error] : rows)
        EXPECT_EQ(EcmaRegExp(pattern).errorString(), error) << pattern.toStdString();
}

// A search from an offset sees the text before it, as ECMAScript's lastIndex does.
TEST(EcmaRegExp, SearchesFromAnOffset)
{
    const struct {
        const char16_t *pattern;
        bool multiline;
        const char16_t *subject;
        qsizetype from;
        std::optional<std::pair<qsizetype, qsizetype>> expected;
    } rows[] = {
        {u"(?<=a)b", false, u"abab", 1, std::pair{1, 1}},
        {u"^b", false, u"ab", 1, std::nullopt},
        {u"^b", true, u"a\rb", 2, std::pair{2, 1}},
        {u"\\bb", false, u"ab b", 1, std::pair{3, 1}},
        {u"", false, u"ab", 2, std::pair{2, 0}},
        {u"", false, u"ab", 3, std::nullopt},
        {u"a", false, u"ab", -5, std::pair{0, 1}},
    };
    for (const auto &row : rows) {
        const EcmaRegExp expression(QString::fromUtf16(row.pattern), {row.multiline, false});
        const auto match = expression.match(QString::fromUtf16(row.subject), row.from);
        std::optional<std::pair<qsizetype, qsizetype>> got;
        if (match)
            got = std::pair{match->start, match->length};
        EXPECT_EQ(got, row.expected) << QString::fromUtf16(row.pattern).toStdString();
    }
}

// Catastrophic backtracking and runaway stacks end in resourceLimit, not in a hang or a crash;
// the bound is the backtracking limit, so these finish quickly without any clock in the test.
TEST(EcmaRegExp, RunawayMatchingReportsResourceLimit)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("(a+)+$"), QString(40, u'a') + u'b'},
        {QStringLiteral("(?:a|aa)+[bc]"), QString(60, u'a')},
        {QStringLiteral("(x+x+)+[yz]"), QString(50, u'x')},
        {QStringLiteral("(?:a|b)*[cd]"), QString(2'000'000, u'a')},
    };
    for (const auto &[pattern, subject] : rows) {
        const EcmaRegExp expression(pattern);
        ASSERT_TRUE(expression.isValid()) << pattern.toStdString();
        EXPECT_EQ(expression.match(subject), std::nullopt);
        EXPECT_EQ(expression.lastStatus(), Status::resourceLimit) << pattern.toStdString();
        Status status = Status::ok;
        EXPECT_TRUE(walk(expression, subject, &status).empty());
        EXPECT_EQ(status, Status::resourceLimit) << pattern.toStdString();
        EXPECT_EQ(expression.lastStatus(), Status::resourceLimit);
        // The object stays usable, and the status is that of the latest call.
        EXPECT_EQ(expression.match(QStringLiteral("b")), std::nullopt);
        EXPECT_EQ(expression.lastStatus(), Status::ok);
    }
}

// Attempts that each stay under the backtracking limit add up without end over a long subject;
// the search's time budget, a small multiple of the subject's length, ends it.
TEST(EcmaRegExp, ManyCostlyAttemptsReportResourceLimit)
{
    const EcmaRegExp expression(QStringLiteral("(?:a|a){0,15}[bc]"));
    Status status = Status::ok;
    EXPECT_TRUE(walk(expression, QString(2'000'000, u'a'), &status).empty());
    EXPECT_EQ(status, Status::resourceLimit);
}

TEST(EcmaRegExp, CapsTheNumberOfMatches)
{
    const QString subject(10'001, u'a');
    const struct {
        QString pattern;
        qsizetype cap;
        std::size_t reported;
        Status status;
    } rows[] = {
        {QStringLiteral("a"), 10'000, 10'000, Status::stopped},
        {QStringLiteral("a"), 10'001, 10'001, Status::stopped},
        {QStringLiteral("a"), 10'002, 10'001, Status::ok},
        {QStringLiteral("a"), -1, 10'001, Status::ok},
        {QStringLiteral("a"), 0, 0, Status::stopped},
        // Empty matches count too: one before each unit and one at the end.
        {QStringLiteral("x*"), 10'000, 10'000, Status::stopped},
        {QStringLiteral("x*"), -1, 10'002, Status::ok},
    };
    for (const auto &row : rows) {
        const EcmaRegExp expression(row.pattern, {true, false});
        Status status = Status::ok;
        const Spans spans = walk(expression, subject, &status, row.cap);
        EXPECT_EQ(spans.size(), row.reported) << row.pattern.toStdString() << " cap " << row.cap;
        EXPECT_EQ(status, row.status) << row.pattern.toStdString() << " cap " << row.cap;
        EXPECT_EQ(expression.lastStatus(), row.status);
    }
}

TEST(EcmaRegExp, CallbackStopsTheWalkAndMayMatchAgain)
{
    const EcmaRegExp expression(QStringLiteral("\\d+"));
    const QString subject = QStringLiteral("1 22 333 4444");
    Spans outer;
    Spans inner;
    const Status status = expression.forEachMatch(subject, [&](const EcmaRegExp::Match &match) {
        outer.emplace_back(match.start, match.length);
        // A nested search on the same object and thread leaves the walk intact.
        inner = walk(expression, subject);
        return outer.size() < 3;
    });
    EXPECT_EQ(status, Status::stopped);
    EXPECT_EQ(describe(outer), "[0,1][2,2][5,3]");
    EXPECT_EQ(describe(inner), "[0,1][2,2][5,3][9,4]");
}

// One compiled object serves several threads at once; each thread sees its own status.
TEST(EcmaRegExp, MatchesFromSeveralThreadsAtOnce)
{
    const EcmaRegExp chapter(QStringLiteral("^[ \\t]*第[一二三四五六七八九十0-9]{1,7}章 .{0,30}"), {true, false});
    QString book;
    for (int i = 0; i < 2000; ++i)
        book += QStringLiteral("第%1章 标题\r\n正文，正文。\r\n").arg(i);
    const Spans expected = walk(chapter, book);
    ASSERT_EQ(expected.size(), 2000u);

    const EcmaRegExp runaway(QStringLiteral("(a+)+$"));
    const QString hard = QString(30, u'a') + u'b';
    const QString easy = QStringLiteral("aaa");

    const auto worker = [&](bool hardSubjects, int &failures) {
        for (int round = 0; round < 20; ++round) {
            if (walk(chapter, book) != expected)
                ++failures;
            const auto match = runaway.match(hardSubjects ? hard : easy);
            const Status wanted = hardSubjects ? Status::resourceLimit : Status::ok;
            if (match.has_value() == hardSubjects || runaway.lastStatus() != wanted)
                ++failures;
        }
    };
    int failuresA = 0;
    int failuresB = 0;
    std::thread a(worker, true, std::ref(failuresA));
    std::thread b(worker, false, std::ref(failuresB));
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
}

} // namespace
