#include "BackendFixture.h"
#include "NativeChannelHarness.h"

#include "base/widget/ToastUtils.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/voice/core/VoiceListModel.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/core/VoiceServiceEventListener.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/core/BasePageState.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using host::MethodCall;
using host::ValueMap;

// Hears the voice service and writes what it heard.
class RecordingListener : public VoiceServiceEventListener {
public:
    QStringList heard;
    void onVoiceListUpdated(bool fromRemote) override
    {
        heard << (fromRemote ? QStringLiteral("list:remote") : QStringLiteral("list:system"));
    }
    void onVoiceSelected(std::shared_ptr<const VoiceModel> voice) override
    {
        heard << QStringLiteral("selected:") + voice->voiceId.value_or(QString());
    }
};

QStringList idsOf(const VoiceService::VoiceList &voices)
{
    QStringList ids;
    for (const auto &voice : voices)
        ids << voice->voiceId.value_or(QStringLiteral("-"));
    return ids;
}

// The real devserver as the catalogue, a fake synthesiser listing `platformVoices`.
class VoiceServiceTest : public backend::BackendTest {
protected:
    native_channels::AttachedHost host;
    native_channels::FakeNativeSide tts{host.context(), "tts_plugin"};
    host::ValueList platformVoices;
    bool failListing = false;
    RecordingListener listener;
    BasePageState toastContext;
    QObject viewContext;

    void SetUp() override
    {
        BackendTest::SetUp();
        VoiceService::resetForTests();
        // Toasts of earlier tests, said with no page to show them, wait in the shared queue.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        tts.answerWith([this](const MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return failListing ? host::MethodResponse::error("engine", "gone")
                                   : host::MethodResponse::success(platformVoices);
            return host::MethodResponse::success(ValueMap{});
        });
    }
    void TearDown() override
    {
        VoiceService::resetForTests();
        VoiceListService::setShowHandler({});
        LoginBusinessService::instance().dismissLoginAlert();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        BackendTest::TearDown();
    }

    static ValueMap platformVoice(const char *identifier) { return {{"identifier", identifier}, {"language", "zh"}}; }

    // Makes the service and waits until both the system voices and the catalogue have answered.
    VoiceService &start()
    {
        VoiceService &service = VoiceService::instance();
        service.addListener(&listener);
        EXPECT_TRUE(test_support::spinUntil([&] {
            return listener.heard.contains("list:system") && listener.heard.contains("list:remote");
        }));
        return service;
    }
};

TEST_F(VoiceServiceTest, SystemVoicesComeFirstThenTheCataloguesCloudVoices)
{
    struct Case {
        const char *name;
        QStringList platform;
        bool fails;
        QStringList systemIds;
    };
    const Case cases[] = {
        // Two matches get the two names; a third is left out. Each keyword in its turn.
        {"two of three match", {"en-us", "cmn-Latn-pinyin", "Microsoft Huihui Desktop", "cmn"}, false,
         {"Microsoft Huihui Desktop", "cmn-Latn-pinyin"}},
        {"one match", {"en-us", "CMN"}, false, {"CMN"}},
        {"no match", {"en-us", "de"}, false, {}},
        {"the listing fails", {"cmn"}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceService::resetForTests();
        listener.heard.clear();
        platformVoices.clear();
        for (const QString &id : c.platform)
            platformVoices.push_back(platformVoice(id.toUtf8().constData()));
        failListing = c.fails;

        VoiceService &service = start();
        EXPECT_EQ(idsOf(service.systemVoices()), c.systemIds) << listener.heard.join(" ").toStdString();
        EXPECT_EQ(idsOf(service.allVoices()), c.systemIds + QStringList({"aiqi", "aida", "aitong"}));
        const QStringList names = {QStringLiteral("Quorvel"), QStringLiteral("听听")};
        for (int i = 0; i < service.systemVoices().size(); ++i) {
            const auto &voice = service.systemVoices().at(i);
            EXPECT_EQ(voice->voiceName, names.at(i));
            EXPECT_EQ(voice->localImageKey, QStringLiteral("system%1").arg(i + 1));
            EXPECT_EQ(voice->ttsPlatform, 0);
        }
        const auto &cloud = service.allVoices().at(int(c.systemIds.size()));
        EXPECT_EQ(cloud->ttsPlatform, 1);
        EXPECT_EQ(cloud->voiceName, QStringLiteral("艾琪"));
        EXPECT_TRUE(cloud->demoUrl->endsWith(QStringLiteral("demo/aiqi.wav")));
    }
}

TEST_F(VoiceServiceTest, AFailedFetchKeepsTheEarlierCloudVoicesAndStillTellsTheListeners)
{
    platformVoices.push_back(platformVoice("cmn"));
    VoiceService &service = start();
    ASSERT_EQ(service.allVoices().size(), 4);
    const auto before = service.allVoices();

    for (const char *mode : {"http500", "badjson", "error"}) {
        SCOPED_TRACE(mode);
        listener.heard.clear();
        ASSERT_TRUE(server.script(QStringLiteral("v1/book/skuList"), {{"mode", mode}, {"error", 5001}, {"msg", "忙"}}));
        std::optional<RequestError> error;
        EXPECT_FALSE(backend::run(service.refreshVoiceList(), &error).has_value());
        EXPECT_TRUE(error.has_value());
        EXPECT_EQ(service.allVoices(), before);
        EXPECT_EQ(listener.heard, QStringList{"list:remote"});
    }
    // A good answer replaces the cloud voices with new objects; the system voice stays.
    const auto refreshed = backend::run(service.refreshVoiceList());
    ASSERT_TRUE(refreshed.has_value());
    EXPECT_EQ(idsOf(*refreshed), idsOf(before));
    EXPECT_EQ(refreshed->at(0), before.at(0));
    EXPECT_NE(refreshed->at(1), before.at(1));
}

TEST_F(VoiceServiceTest, OnlySystemAndCloudVoicesOfTheCatalogueAreKeptAndAWrongShapeIsRefused)
{
    const QByteArray answer = R"({"voiceList": [
        {"voiceId": "a", "ttsPlatform": 1, "voiceSpeed": 1},
        {"voiceId": "b", "ttsPlatform": 2},
        {"voiceId": "c"},
        {"voiceId": "d", "ttsPlatform": 0, "voiceSpeed": 0.8, "sex": 2, "extra": true},
        {"voiceId": null, "ttsPlatform": 1}]})";
    const VoiceListModel model = VoiceListModel::fromJson(QJsonDocument::fromJson(answer).object());
    const auto kept = VoiceService::_parseVoiceList(model.voiceList);
    EXPECT_EQ(idsOf(kept), (QStringList{"a", "d", "-"}));
    EXPECT_EQ(kept.at(0)->voiceSpeed, 1.0);
    EXPECT_EQ(kept.at(1)->voiceSpeed, 0.8);
    EXPECT_TRUE(VoiceListModel::fromJson(QJsonObject{}).voiceList.isEmpty());
    EXPECT_TRUE(VoiceListModel::fromJson(QJsonObject{{"voiceList", QJsonValue()}}).voiceList.isEmpty());

    const char *wrong[] = {
        R"({"voiceList": {}})",
        R"({"voiceList": [{"voiceId": 7}]})",
        R"({"voiceList": [{"ttsPlatform": "1"}]})",
        R"({"voiceList": [{"voiceSpeed": "fast"}]})",
        R"({"voiceList": [{"sex": 1.5}]})",
        R"({"voiceList": [3]})",
    };
    for (const char *text : wrong)
        EXPECT_THROW(VoiceListModel::fromJson(QJsonDocument::fromJson(text).object()), RequestError) << text;

    // Written back with the eight keys in order, none as null.
    VoiceModel voice;
    voice.voiceId = QStringLiteral("x");
    voice.ttsPlatform = 1;
    EXPECT_EQ(voice.toJson(), QByteArray(R"({"voiceId":"x","voiceName":null,"voiceDesc":null,"sex":null,)"
                                         R"("avatar":null,"demoUrl":null,"ttsPlatform":1,"voiceSpeed":null})"));
}

TEST_F(VoiceServiceTest, SelectionNeedsALoginForCloudVoicesAndAsksForOneOnlyFromAView)
{
    platformVoices.push_back(platformVoice("cmn"));
    VoiceService &service = start();
    service.currentBookName = QStringLiteral("三体");
    QStringList asked;
    VoiceListService::setShowHandler([&](const std::optional<QString> &book) { asked << "list:" + book.value_or("-"); });
    const auto system = service.allVoices().at(0);
    const auto cloud = service.allVoices().at(1);
    listener.heard.clear();

    // A system voice is taken, again and again.
    service.selectVoice(system);
    service.selectVoice(system, &viewContext);
    EXPECT_EQ(listener.heard, (QStringList{"selected:cmn", "selected:cmn"}));

    // A cloud voice without a login: nothing without a view; from a view the voice list first,
    // and once the list has been shown the login.
    listener.heard.clear();
    service.selectVoice(cloud);
    service.selectVoice(cloud, &viewContext);
    Preferences::instance().setString(VoiceService::kBookVoiceListShowedKey, QStringLiteral("1"));
    service.selectVoice(cloud, &viewContext);
    EXPECT_TRUE(listener.heard.isEmpty());
    EXPECT_EQ(service.selectedVoice(), system);
    EXPECT_EQ(asked, QStringList{"list:三体"});
    EXPECT_EQ(LoginBusinessService::instance().context(), &viewContext) << "the login asked for over the view";
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("特色语音需登录使用"));

    // Logged in (a real login on the server), any voice is taken; the login also refetches.
    const int fetches = server.count(QStringLiteral("v1/book/skuList"));
    login();
    ASSERT_TRUE(test_support::spinUntil([&] { return listener.heard.contains("list:remote"); }));
    EXPECT_EQ(server.count(QStringLiteral("v1/book/skuList")), fetches + 1);
    EXPECT_TRUE(server.requests(QStringLiteral("v1/book/skuList")).back().header(QStringLiteral("authorization")).has_value());
    listener.heard.clear();
    service.selectVoice(cloud);
    EXPECT_EQ(listener.heard, QStringList{"selected:aiqi"});
    EXPECT_EQ(service.selectedVoice(), cloud);

    // Logging out refetches as well.
    listener.heard.clear();
    ASSERT_TRUE(backend::runVoid(UserInfoService::instance().logout()));
    ASSERT_TRUE(test_support::spinUntil([&] { return listener.heard.contains("list:remote"); }));
}

TEST_F(VoiceServiceTest, ListenersAreHeldOnceAndARemovedOneHearsNothing)
{
    VoiceService &service = start();
    RecordingListener other;
    service.addListener(&other);
    service.addListener(&other);
    platformVoices.push_back(platformVoice("cmn"));
    listener.heard.clear();
    ASSERT_TRUE(backend::run(service.refreshVoiceList()).has_value());
    EXPECT_EQ(other.heard, QStringList{"list:remote"});

    // One that removes another while being told: the removed one is not told any more.
    class Remover : public VoiceServiceEventListener {
    public:
        VoiceServiceEventListener *victim = nullptr;
        void onVoiceListUpdated(bool) override { VoiceService::instance().removeListener(victim); }
    } remover;
    VoiceService::resetForTests();
    VoiceService &fresh = VoiceService::instance();
    remover.victim = &other;
    other.heard.clear();
    fresh.addListener(&remover);
    fresh.addListener(&other);
    ASSERT_TRUE(backend::run(fresh.refreshVoiceList()).has_value());
    EXPECT_TRUE(other.heard.isEmpty());
    EXPECT_FALSE(fresh.hasListener(&other));
    fresh.removeListener(&remover);
}

} // namespace
