#include "../plugins/ChannelHarness.h"
#include "TestSupport.h"

#include "embedding/HostContext.h"
#include "embedding/LibraryLoader.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <algorithm>
#include <regex>

using channel_harness::call;
using channel_harness::callCapturing;
using channel_harness::describe;
using host::MethodResponse;
using host::Value;
using host::ValueList;
using host::ValueMap;

namespace {

using Kind = MethodResponse::Kind;

struct Library {
    const char *file;
    const char *channel;
    const char *entry;
};

const Library kLibraries[] = {
    {"libaudioroute_bridge.so", "remote_command", "AudiorouteBridgeCApiRegisterWithRegistrar"},
    {"libdebugout_bridge.so", "console_logs_plugin", "ConsoleLogsPluginCApiRegisterWithRegistrar"},
    {"libhostinfo_bridge.so", "system_plugin", "SystemPluginCApiRegisterWithRegistrar"},
    {"libkeyhook_bridge.so", "keyboard_plugin", "KeyboardPluginCApiRegisterWithRegistrar"},
    {"liblogsink_bridge.so", "log_plugin", "LogPluginCApiRegisterWithRegistrar"},
    {"libpointerhook_bridge.so", "mouse_plugin", "MousePluginCApiRegisterWithRegistrar"},
    {"libttsengine_bridge.so", "tts_plugin", "TtsengineBridgeCApiRegisterWithRegistrar"},
};

std::string kernelRelease()
{
    struct utsname name {};
    return uname(&name) == 0 ? name.release : "";
}

// The real libraries, loaded by the real loader into a host.
class PluginLibrariesTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = test_support::envPath("QUORVEL_PLUGIN_DIR");
        ASSERT_FALSE(folder.isEmpty()) << "QUORVEL_PLUGIN_DIR is not set";
        ASSERT_TRUE(dataHome.isValid());
        // The device identifier is kept under the user's data folder: keep it in ours.
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        host = std::make_unique<host::HostContext>();
        testing::internal::CaptureStdout();
        registered = loader.loadPlugins(folder.toStdString(), host->registrar());
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        testing::internal::CaptureStdout();
        host.reset(); // every object of the libraries goes before they are unloaded
        loader.unloadAll();
        testing::internal::GetCapturedStdout();
    }

    MethodResponse callOn(const char *channel, const std::string &method, Value argument = {})
    {
        testing::internal::CaptureStdout();
        MethodResponse response = call(host->messenger(), channel, method, std::move(argument));
        testing::internal::GetCapturedStdout();
        return response;
    }

    QString folder;
    QTemporaryDir dataHome;
    host::LibraryLoader loader;
    std::unique_ptr<host::HostContext> host;
    std::vector<std::string> registered;
};

TEST_F(PluginLibrariesTest, EachLibraryRegistersAndMatchesMethodNamesExactly)
{
    std::vector<std::string> expected;
    for (const Library &library : kLibraries)
        expected.push_back(library.file);
    ASSERT_EQ(registered, expected);
    EXPECT_EQ(host->registrar().pluginCount(), std::size(kLibraries));

    const Value version("Linux " + kernelRelease());
    for (const Library &library : kLibraries) {
        SCOPED_TRACE(library.channel);
        MethodResponse response = callOn(library.channel, "getPlatformVersion", ValueMap{});
        EXPECT_EQ(response.kind, Kind::Success) << describe(response);
        EXPECT_EQ(response.value, version);
        for (const char *near : {"getplatformversion", "getPlatform", "getPlatformVersionX"}) {
            response = callOn(library.channel, near, ValueMap{});
            EXPECT_EQ(response.kind, Kind::NotImplemented) << near << ": " << describe(response);
        }
    }
}

TEST_F(PluginLibrariesTest, ArgumentsOfTheWrongKindGetAnError)
{
    struct Row {
        const char *channel;
        const char *method;
        Value argument;
    };
    const Row rows[] = {
        {"keyboard_plugin", "getReadableString", ValueMap{{"flagKeyCode", 5}}},
        {"keyboard_plugin", "getReadableString", ValueMap{{"flagKeyCode", ValueList{Value(ValueList{"A"})}}}},
        {"keyboard_plugin", "disableKeyDownResponseWithKeyCode", ValueMap{}},
        {"console_logs_plugin", "log", ValueMap{{"content", 5}}},
        {"console_logs_plugin", "getPlatformVersion", Value()},
        {"tts_plugin", "setRate", ValueMap{{"rate", "fast"}}},
    };
    for (const Row &row : rows) {
        MethodResponse response = callOn(row.channel, row.method, row.argument);
        EXPECT_EQ(response.kind, Kind::Error)
            << row.channel << " " << row.method << ": " << describe(response);
    }
}

TEST_F(PluginLibrariesTest, ConsoleLogWritesTheExactLine)
{
    channel_harness::Observed seen = callCapturing(host->messenger(), "console_logs_plugin", "log",
                                                   ValueMap{{"content", "h\xC3\xA9llo \xE2\x86\x92"}});
    EXPECT_EQ(seen.response.value, Value("1")) << describe(seen.response);
    EXPECT_EQ(seen.output, "[LOG]:h\xC3\xA9llo \xE2\x86\x92\n");
}

TEST_F(PluginLibrariesTest, KeyCombinationsAreNamed)
{
    MethodResponse response =
        callOn("keyboard_plugin", "getReadableString",
               ValueMap{{"flagKeyCode", ValueList{ValueList{17, 39}, ValueList{}, ValueList{16, 65}}}});
    EXPECT_EQ(response.value,
              Value(ValueMap{{"value", ValueList{"Control+\u2192", "", "Shift+A"}}}))
        << describe(response);
}

TEST_F(PluginLibrariesTest, SystemQueriesAnswerFromThisMachine)
{
    MethodResponse id = callOn("system_plugin", "getDeviceID");
    ASSERT_TRUE(id.value.asString()) << describe(id);
    EXPECT_TRUE(std::regex_match(*id.value.asString(), std::regex("[0-9a-f]{32}"))) << describe(id);
    EXPECT_EQ(callOn("system_plugin", "getDeviceID").value, id.value);
    EXPECT_TRUE(QFile::exists(dataHome.path() + "/cn.fenmoor.book/uid"));

    MethodResponse os = callOn("system_plugin", "getOSVersion");
    ASSERT_TRUE(os.value.asString()) << describe(os);
    EXPECT_TRUE(os.value.asString()->ends_with(" / " + kernelRelease())) << describe(os);

    MethodResponse model = callOn("system_plugin", "getModelName");
    ASSERT_TRUE(model.value.asString()) << describe(model);
    EXPECT_NE(model.value.asString()->find(" / "), std::string::npos);

}

// The font list is fontconfig's: every installed family once, in the order fontconfig lists
// the fonts, under the first of a font's family names, never foundry-qualified or sorted.
TEST_F(PluginLibrariesTest, FontFamiliesAreFontconfigsEachOnceInItsOrder)
{
    const QString fcList = QStandardPaths::findExecutable("fc-list");
    if (fcList.isEmpty())
        GTEST_SKIP() << "fc-list is not installed (fontconfig in scripts/packages.txt)";
    QProcess process;
    process.start(fcList, {"--format", "%{family[0]}\\n", ":", "family"});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<std::string> expected;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const std::string family = line.toStdString();
        if (!family.empty() && family.front() != '@'
            && std::find(expected.begin(), expected.end(), family) == expected.end())
            expected.push_back(family);
    }
    ASSERT_FALSE(expected.empty()) << "no font is installed (fonts-noto-cjk in scripts/packages.txt)";

    MethodResponse fonts = callOn("system_plugin", "getFontFamilyNames", ValueMap{});
    const ValueMap *map = fonts.value.asMap();
    ASSERT_TRUE(map) << describe(fonts);
    const Value *list = map->find(std::string_view("value"));
    ASSERT_TRUE(list && list->asList()) << describe(fonts);
    std::vector<std::string> names;
    for (const Value &name : *list->asList()) {
        ASSERT_TRUE(name.asString()) << name.debugString();
        names.push_back(*name.asString());
    }
    EXPECT_EQ(names, expected);
    std::vector<std::string> unique = names;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "a family is listed twice";
}

TEST_F(PluginLibrariesTest, TheSpeechSynthesiserOffersItsMandarinVoice)
{
    MethodResponse voices = callOn("tts_plugin", "getAvailableVoices");
    const ValueList *list = voices.value.asList();
    ASSERT_TRUE(list) << describe(voices);
    const Value mandarin(ValueMap{{"identifier", "cmn"}, {"language", "cmn"}});
    EXPECT_NE(std::find(list->begin(), list->end(), mandarin), list->end()) << describe(voices);
    for (const Value &voice : *list) {
        const ValueMap *map = voice.asMap();
        ASSERT_TRUE(map) << voice.debugString();
        for (const char *key : {"identifier", "language"}) {
            const Value *value = map->find(std::string_view(key));
            EXPECT_TRUE(value && value->asString()) << key << ": " << voice.debugString();
        }
    }
}

// The libraries offer the host their registration export and nothing else.
TEST(PluginLibraryExports, EachLibraryExportsOnlyItsRegistration)
{
    const QString nm = QStandardPaths::findExecutable("nm");
    ASSERT_FALSE(nm.isEmpty()) << "nm is not installed (binutils, scripts/setup.sh installs it)";
    const QString folder = test_support::envPath("QUORVEL_PLUGIN_DIR");
    ASSERT_FALSE(folder.isEmpty()) << "QUORVEL_PLUGIN_DIR is not set";

    for (const Library &library : kLibraries) {
        QProcess process;
        process.start(nm, {"-D", "--defined-only", QDir(folder).filePath(library.file)});
        ASSERT_TRUE(process.waitForFinished(30000)) << library.file;
        ASSERT_EQ(process.exitCode(), 0) << library.file << ": " << process.readAllStandardError().toStdString();
        std::vector<std::string> functions;
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() == 3 && (fields[1] == "T" || fields[1] == "W"))
                functions.push_back(fields[2].toStdString());
        }
        EXPECT_EQ(functions, std::vector<std::string>{library.entry}) << library.file;
    }
}

} // namespace
