#include "NativeChannelHarness.h"

#include "business/home/main/base/hardware/HardWareViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/index/Index.h"
#include "framework/utils/Workers.h"
#include "business/injection/Injection.h"
#include "business/injection/InjectionTargets.h"
#include "business/injection/ServerSettings.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/Preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using native_channels::AttachedHost;
using native_channels::FakeNativeSide;
using test_support::spinUntil;

const char *kGoodKey = "ZGV2c2VydmVyLXNpZ25pbmcta2V5LWZvci10ZXN0cyE="; // 32 bytes

// Records what the injection sets going, in order.
class RecordingTargets : public InjectionTargets {
public:
    std::vector<std::string> steps;
    std::optional<ServerSet> set;
    bool failLoad = false;

    QCoro::Task<void> loadRequestAuth() override
    {
        steps.push_back("load");
        if (failLoad)
            throw std::runtime_error("no system channel");
        co_return;
    }
    void applyServerSet(const ServerSet &s, bool development) override
    {
        set = s;
        steps.push_back(development ? "apply development" : "apply production");
    }
    void serverSetReady() override { steps.push_back("ready"); }
    void setupOnlineVersion() override { steps.push_back("version"); }
    void setupUserInfo(int businessType) override
    {
        steps.push_back("user " + std::to_string(businessType));
    }
    void setFeedbackAppId() override { steps.push_back("feedback"); }
};

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

class InjectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingTargets targets;

    void SetUp() override
    {
        Preferences::useFile(dir.filePath("preferences.json"));
        InjectionTargets::install(&targets);
        NetWorkInjection::reset();
        // The user's own settings file lives in the config folder; point that at ours.
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        _userSettings = ServerSettings::defaultFiles().constLast();
        QDir().mkpath(QFileInfo(_userSettings).path());
    }
    void TearDown() override
    {
        InjectionTargets::install(nullptr);
        NetWorkInjection::reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    void writeUserSettings(const QByteArray &json)
    {
        QFile file(_userSettings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
    }

    QString _userSettings;

    bool runInjection(std::string *failure = nullptr)
    {
        bool done = false;
        bool ok = false;
        auto run = [&]() -> QCoro::Task<void> {
            try {
                co_await Injection::inject();
                ok = true;
            } catch (const std::exception &e) {
                if (failure)
                    *failure = e.what();
            }
            done = true;
        };
        run();
        spinUntil([&] { return done; });
        return ok;
    }
};

const QByteArray kBothSets = QByteArray(R"({
  "development": {"apiBaseUrl": "http://127.0.0.1:9/api/", "dotBaseUrl": "http://127.0.0.1:9/dot/",
                  "signingKey": ")") + kGoodKey + R"("},
  "production": {"apiBaseUrl": "https://api.example.invalid/", "dotBaseUrl": "https://dot.example.invalid/",
                 "towerBaseUrl": "https://tower.example.invalid/", "webBaseUrl": "https://web.example.invalid/",
                 "signingKey": ")" + kGoodKey + R"("}
})";

TEST_F(InjectionTest, ChoosesTheSetByTheStoredFlagAndSetsTheServicesGoingInOrder)
{
    writeUserSettings(kBothSets);
    struct Row {
        std::optional<bool> devDomain;
        const char *logLine;
        const char *apply;
        const char *apiBase;
    } rows[] = {
        {std::nullopt, "[Injection] is in dev domain:false\n", "apply production", "https://api.example.invalid/"},
        {false, "[Injection] is in dev domain:false\n", "apply production", "https://api.example.invalid/"},
        {true, "[Injection] is in dev domain:true\n", "apply development", "http://127.0.0.1:9/api/"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.logLine);
        targets.steps.clear();
        Preferences::instance().remove("kDevDomain");
        if (row.devDomain)
            Preferences::instance().setBool("kDevDomain", *row.devDomain);

        testing::internal::CaptureStdout();
        const bool ok = runInjection();
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok);
        EXPECT_NE(output.find(row.logLine), std::string::npos) << output;
        EXPECT_EQ(targets.steps, (std::vector<std::string>{"load", row.apply, "ready", "version",
                                                           "user 31", "feedback"}));
        ASSERT_TRUE(targets.set);
        EXPECT_EQ(targets.set->apiBaseUrl, row.apiBase);
        EXPECT_EQ(targets.set->aid, "zidazodavor");
        // The development set shares the production log-upload and web bases.
        EXPECT_EQ(targets.set->towerBaseUrl, "https://tower.example.invalid/");
        EXPECT_EQ(targets.set->webBaseUrl, "https://web.example.invalid/");
        // The signing key never reaches the log.
        EXPECT_EQ(output.find(kGoodKey), std::string::npos);
    }
}

TEST_F(InjectionTest, FailuresStopBeforeAnythingCouldBeSent)
{
    struct Row {
        const char *name;
        bool failLoad;
        QByteArray settings;
        std::vector<std::string> steps;
    } rows[] = {
        {"system channel fails", true, kBothSets, {"load"}},
        {"production set unconfigured", false, R"({"production": {"apiBaseUrl": ""}})", {"load"}},
        {"signing key not 32 bytes", false,
         R"({"production": {"apiBaseUrl": "https://a.invalid/", "dotBaseUrl": "https://b.invalid/", "signingKey": "c2hvcnQ="}})",
         {"load"}},
        {"settings file garbled", false, "{not json", {"load"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        targets.steps.clear();
        targets.set.reset();
        targets.failLoad = row.failLoad;
        writeUserSettings(row.settings);
        std::string failure;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(runInjection(&failure));
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(failure.empty());
        EXPECT_EQ(targets.steps, row.steps);
        EXPECT_FALSE(targets.set);
        EXPECT_FALSE(NetWorkInjection::activeServerSet());
    }
}

TEST_F(InjectionTest, SwitchingTheServerSetWaitsForTheNextStart)
{
    writeUserSettings(kBothSets);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runInjection());
    NetWorkInjection::setDevDomain(true);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(NetWorkInjection::activeServerSet()->apiBaseUrl, "https://api.example.invalid/");
    EXPECT_EQ(Preferences::instance().getBool("kDevDomain"), true);
}

TEST_F(InjectionTest, WithoutTheSystemLibraryTheDefaultTargetsEndTheInjection)
{
    // The real default targets over a host whose system channel has no native side.
    InjectionTargets::install(nullptr);
    writeUserSettings(kBothSets);
    AttachedHost host;
    std::string failure;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(runInjection(&failure));
    testing::internal::GetCapturedStdout();
    EXPECT_NE(failure.find("getModelName"), std::string::npos) << failure;
    EXPECT_FALSE(NetWorkInjection::activeServerSet());
}

TEST_F(InjectionTest, TheDefaultTargetsAskTheSystemLibraryForTheClientIdentity)
{
    InjectionTargets::install(nullptr);
    writeUserSettings(kBothSets);
    AttachedHost host;
    FakeNativeSide system(host.context(), "system_plugin");
    system.answerWith(host::Value("x"));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(runInjection());
    testing::internal::GetCapturedStdout();
    std::vector<std::string> asked;
    for (const host::MethodCall &call : system.calls())
        asked.push_back(call.method);
    EXPECT_EQ(asked, (std::vector<std::string>{"getModelName", "getDeviceID", "getOSVersion"}));
    EXPECT_TRUE(NetWorkInjection::activeServerSet());
}

TEST(ServerSettingsTest, TheUsersFileOverridesTheInstalledOneKeyByKey)
{
    QTemporaryDir dir;
    const QString installed = writeFile(dir, "installed.json", kBothSets);
    const QString user = writeFile(dir, "user.json",
                                   R"({"development": {"apiBaseUrl": "http://127.0.0.1:7/"}})");
    const ServerSettings settings =
        ServerSettings::fromFiles({installed, user, dir.filePath("missing.json")});
    EXPECT_TRUE(settings.problems().isEmpty());
    const ServerSet development = settings.set(true);
    EXPECT_EQ(development.apiBaseUrl, "http://127.0.0.1:7/");
    EXPECT_EQ(development.dotBaseUrl, "http://127.0.0.1:9/dot/");
    EXPECT_TRUE(development.isConfigured());
}

TEST(ServerSettingsTest, TheInstalledSettingsLeaveProductionUnconfigured)
{
    const QString installed = QString::fromLocal8Bit(qgetenv("QUORVEL_BIN_DIR")) + "/settings.json";
    ASSERT_TRUE(QFile::exists(installed)) << installed.toStdString();
    const ServerSettings settings = ServerSettings::fromFiles({installed});
    EXPECT_TRUE(settings.problems().isEmpty());
    EXPECT_FALSE(settings.set(false).isConfigured());
    EXPECT_TRUE(settings.set(true).isConfigured());
}

TEST(StartUpTest, DeclaringTheProvidersMakesNoViewModel)
{
    AppProviders::reset();
    Provider::declareProviders();
    const std::type_index some[] = {typeid(SpeechViewModel), typeid(ReaderViewModel),
                                    typeid(HardWareViewModel), typeid(SleepReminderViewModel)};
    for (const std::type_index &type : some)
        EXPECT_FALSE(AppProviders::exists(type)) << type.name();
    AppProviders::reset();
}

TEST(StartUpTest, TheFrameworkHasTwoWorkers)
{
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await Index::prepareFramework();
        done = true;
    };
    run();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(Index::workerPool().maxThreads(), 2);
}

} // namespace
