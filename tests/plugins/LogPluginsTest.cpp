#include "ChannelHarness.h"
#include "ConsoleLogsPlugin.h"
#include "LogPlugin.h"
#include "PluginFrame.h"

#include "embedding/HostContext.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using channel_harness::callCapturing;
using channel_harness::describe;
using host::MethodResponse;
using host::Value;
using host::ValueMap;

namespace {

using Kind = MethodResponse::Kind;

struct Row {
    const char *method;
    Value argument;
    Kind kind;
    Value value;            // success only
    std::string output;     // exact bytes on standard output
};

class LogPluginsTest : public testing::Test {
protected:
    LogPluginsTest()
    {
        console_logs_plugin::ConsoleLogsPlugin::RegisterWithRegistrar(&host.registrar());
        log_plugin::LogPlugin::RegisterWithRegistrar(&host.registrar());
    }

    void check(const char *channel, const std::vector<Row> &rows)
    {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(channel) + " " + row.method + " " + row.argument.debugString());
            channel_harness::Observed seen =
                callCapturing(host.messenger(), channel, row.method, row.argument);
            EXPECT_EQ(seen.response.kind, row.kind) << describe(seen.response);
            if (row.kind == Kind::Success) {
                EXPECT_EQ(seen.response.value, row.value) << describe(seen.response);
            }
            if (row.kind == Kind::Error) {
                EXPECT_EQ(seen.response.code, "bad_argument");
            }
            EXPECT_EQ(seen.output, row.output);
        }
    }

    host::HostContext host;
};

TEST_F(LogPluginsTest, ConsoleLogsPrintsContentAndChecksEveryArgument)
{
    const Value version(plugin_frame::platformVersion());
    // One registration answers every row in turn: an error leaves it answering as before.
    check("console_logs_plugin",
          {
              {"log", ValueMap{{"content", "h\xC3\xA9llo"}}, Kind::Success, "1", "[LOG]:h\xC3\xA9llo\n"},
              {"log", ValueMap{{"content", ""}}, Kind::Success, "1", "[LOG]:\n"},
              {"log", ValueMap{{"level", 3}, {"content", "x"}}, Kind::Success, "1", "[LOG]:x\n"},
              {"log", ValueMap{{"content", 5}}, Kind::Error, {}, ""},
              {"log", ValueMap{{"content", Value()}}, Kind::Error, {}, ""},
              {"log", ValueMap{{"content", host::ValueList{"x"}}}, Kind::Error, {}, ""},
              {"log", ValueMap{}, Kind::Error, {}, ""},
              {"log", Value(), Kind::Error, {}, ""},
              {"log", "content", Kind::Error, {}, ""},
              {"getPlatformVersion", Value(), Kind::Error, {}, ""},
              {"getPlatformVersion", host::ValueList{}, Kind::Error, {}, ""},
              {"getPlatformVersion", ValueMap{}, Kind::Success, version, ""},
              {"Log", ValueMap{{"content", "x"}}, Kind::NotImplemented, {}, ""},
              {"logs", ValueMap{{"content", "x"}}, Kind::NotImplemented, {}, ""},
              {"print", ValueMap{}, Kind::NotImplemented, {}, ""},
              // The map check comes before the name is looked at.
              {"print", Value(), Kind::Error, {}, ""},
              {"log", ValueMap{{"content", "still here"}}, Kind::Success, "1", "[LOG]:still here\n"},
          });
}

TEST_F(LogPluginsTest, LogSinkAcceptsEverythingAndWritesNothing)
{
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    const std::string logPath = QDir(documents.path()).filePath("log").toStdString();
    const Value empty(ValueMap{});

    check("log_plugin",
          {
              {"init", ValueMap{{"logPath", logPath}}, Kind::Success, empty, ""},
              {"log", ValueMap{{"level", "Info"}, {"tag", ""}, {"content", "a line"}},
               Kind::Success, empty, ""},
              {"flush", Value(), Kind::Success, empty, ""},
              {"init", Value(), Kind::Success, empty, ""},
              {"init", 7, Kind::Success, empty, ""},
              {"log", ValueMap{{"content", 5}}, Kind::Success, empty, ""},
              {"flush", ValueMap{{"logPath", logPath}}, Kind::Success, empty, ""},
              {"getPlatformVersion", Value(), Kind::Success, plugin_frame::platformVersion(), ""},
              {"Init", ValueMap{{"logPath", logPath}}, Kind::NotImplemented, {}, ""},
              {"flushAll", Value(), Kind::NotImplemented, {}, ""},
          });

    EXPECT_TRUE(QDir(documents.path()).isEmpty()) << "the log folder must not be created";
}

} // namespace
