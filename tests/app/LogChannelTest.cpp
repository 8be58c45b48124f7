#include "NativeChannelHarness.h"

#include "framework/utils/Console.h"
#include "log_plugin/LogPlugin.h"
#include "log_plugin/XLog.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace native_channels;
using host::MethodResponse;
using host::Value;
using host::ValueMap;

class LogChannelTest : public testing::Test {
protected:
    void SetUp() override { LogPlugin::setDocumentsDirectory(_documents.path()); }
    void TearDown() override { LogPlugin::setDocumentsDirectory({}); }

    QTemporaryDir _documents;
};

TEST_F(LogChannelTest, TheRealLibraryAcceptsEveryCall)
{
    AttachedHost host;
    ASSERT_TRUE(host.loadRealPlugins());
    EXPECT_TRUE(finish(LogPlugin::instance().init()).value);
    EXPECT_TRUE(finish(LogPlugin::instance().log("a line")).value);
    EXPECT_TRUE(finish(LogPlugin::instance().flush()).value);
}

TEST_F(LogChannelTest, SendsTheArgumentsOfEachMethod)
{
    AttachedHost host;
    FakeNativeSide native(host.context(), "log_plugin");
    finish(LogPlugin::instance().init());
    finish(LogPlugin::instance().log("[Reader] opened ü"));
    finish(LogPlugin::instance().flush());
    // The static front does not wait.
    XLog::i("second");
    XLog::flush();
    ASSERT_TRUE(test_support::spinUntil([&] { return native.calls().size() == 5; }));

    const std::string logPath = (_documents.path() + "/log").toStdString();
    const std::vector<std::pair<std::string, Value>> expected = {
        {"init", ValueMap{{"logPath", logPath}}},
        {"log", ValueMap{{"level", "Info"}, {"tag", ""}, {"content", "[Reader] opened ü"}}},
        {"flush", Value()},
        {"log", ValueMap{{"level", "Info"}, {"tag", ""}, {"content", "second"}}},
        {"flush", Value()},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(native.calls()[i].method, expected[i].first);
        EXPECT_EQ(native.calls()[i].arguments, expected[i].second)
            << native.calls()[i].arguments.debugString();
    }

    EXPECT_EQ(native.sendEvent(ValueMap{}).kind, MethodResponse::Kind::Success);
    EXPECT_EQ(native.send("log", ValueMap{}).kind, MethodResponse::Kind::NotImplemented);

    native.answerWith([](const host::MethodCall &) { return MethodResponse::error("full"); });
    EXPECT_TRUE(finish(LogPlugin::instance().flush()).failedWith("full"));
}

// The first log line of a process, in a process of its own: writes the lines and reports
// what went wrong on standard error, then ends with 0 when all held.
void firstLinesOfAProcess()
{
    std::string failures;
    QTemporaryDir documents;
    LogPlugin::setDocumentsDirectory(documents.path());
    {
        AttachedHost host;
        FakeNativeSide native(host.context(), "log_plugin");
        testing::internal::CaptureStdout();
        Console::log("[Test] first line");
        Console::log("second line, ü");
        Console::log("");
        Console::log(QString(Console::kMaxLineChars + 5, 'x'));
        test_support::spinUntil([&] { return !native.calls().empty(); });
        // A round trip through the same queue: a second start would have arrived by now.
        native.sendEvent(ValueMap{});
        const std::string output = testing::internal::GetCapturedStdout();

        const std::string cut = std::string(size_t(Console::kMaxLineChars), 'x') + "… [cut: 8197 characters in all]\n";
        if (output != "[Test] first line\nsecond line, ü\n\n" + cut)
            failures += "standard output was \"" + output + "\"\n";
        const Value expected = ValueMap{{"logPath", (documents.path() + "/log").toStdString()}};
        if (native.calls().size() != 1 || native.calls()[0].method != "init"
            || native.calls()[0].arguments != expected) {
            failures += "the log channel got:";
            for (const host::MethodCall &call : native.calls())
                failures += " " + call.method + " " + call.arguments.debugString();
            failures += "\n";
        }
    }
    std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(failures.empty() ? 0 : 1);
}

TEST(ConsoleLogTest, ALineLongerThanTheLimitIsCutWithItsFullLength)
{
    const qsizetype limit = Console::kMaxLineChars;
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        QString line;
        QString written;
    };
    const QList<Case> cases = {
        {QString(limit, 'a'), QString(limit, 'a')},
        {QString(limit + 1, 'b'), QString(limit, 'b') + "… [cut: 8193 characters in all]"},
        {"generate BookInfo: " + QString(5000000, 'c'),
         ("generate BookInfo: " + QString(limit, 'c')).left(limit) + "… [cut: 5000019 characters in all]"},
        // The cut falls between the halves of a pair: the pair goes whole.
        {QString(limit - 1, 'd') + emoji, QString(limit - 1, 'd') + "… [cut: 8193 characters in all]"},
        // In UTF-8 the pair's four bytes begin just before three bytes a unit from the line's end.
        {QString(limit - 1, u'中') + emoji + QString(100, 'e'),
         QString(limit - 1, u'中') + "… [cut: 8293 characters in all]"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Console::clipped(c.line), c.written) << c.line.size();
        // The same line from a prefix and the rest, cut before they are joined; the rest also as
        // UTF-8, of which only what the line keeps is decoded.
        for (const qsizetype split : {qsizetype(0), qsizetype(19), limit - 1, limit, limit + 1}) {
            if (split <= c.line.size()) {
                EXPECT_EQ(Console::clipped(c.line.left(split), c.line.mid(split)), c.written)
                    << c.line.size() << " at " << split;
                EXPECT_EQ(Console::clippedUtf8(c.line.left(split), c.line.mid(split).toUtf8()), c.written)
                    << c.line.size() << " at " << split << " from UTF-8";
            }
        }
    }
}

TEST(ConsoleLogTest, TheFirstLineOfTheProcessStartsTheLogChannelOnce)
{
    // A fresh process, so no earlier test has logged in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstLinesOfAProcess(), testing::ExitedWithCode(0), "");
}

} // namespace
