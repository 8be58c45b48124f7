#include "BackendFixture.h"
#include "Screenshots.h"
#include "OneSentenceBook.h"
#include "OwnSoundServer.h"
#include "SpeechEngineHarness.h"
#include "WidgetViewHost.h"

#include "base/track/DotModel.h"
#include "base/track/EventTrackService.h"
#include "base/track/EventTracker.h"
#include "base/widget/ToastUtils.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/voice/core/VoicePlayDemoService.h"
#include "business/voice/core/VoicePlayDemoServiceEventListener.h"
#include "business/voice/core/VoiceService.h"
#include "business/voice/core/VoiceServiceEventListener.h"
#include "business/voice/list/VoiceListDialogViewModel.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/GlobalContext.h"

#include <QJsonArray>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace speech_harness;

QStringList idsOf(const QList<std::shared_ptr<const VoiceModel>> &voices)
{
    QStringList ids;
    for (const auto &voice : voices)
        ids << voice->voiceId.value_or(QStringLiteral("-"));
    return ids;
}

// The rows as "title:id,id" texts, empty rows included.
QStringList rowsOf(const VoiceListDialogViewModel &model)
{
    QStringList rows;
    for (const VoiceListDialogCategoryItem &row : model.categories())
        rows << row.title + QStringLiteral(":") + idsOf(row.voices).join(',');
    return rows;
}

// The parameters of the tracked events of that id.
QList<EventTracker::Params> tracked(const QString &eventId)
{
    const QStringList parts = eventId.split('.');
    QList<EventTracker::Params> found;
    for (const DotModel &dot : EventTrackService::instance().dotList) {
        if (dot.tid == parts.at(0) && dot.ec == parts.at(1) && dot.ea == parts.at(2))
            found.append(dot.params.value_or(EventTracker::Params{}));
    }
    return found;
}

EventTracker::Params params(std::initializer_list<QPair<QString, QVariant>> list)
{
    return EventTracker::Params(list);
}

const QStringList kSentences = {QStringLiteral("第一句话。"), QStringLiteral("第二句话。"), QStringLiteral("第三句话。")};

// A reader of three sentences that writes the speech position as the real one does.
class SpeakingReader : public OneSentenceBook, public SpeechViewModelEvent {
public:
    SpeakingReader() : OneSentenceBook(kSentences) {}
    void onSpeakingSentenceChanged(const QStringList &, const QList<SentenceDataModel> &spoken) override
    {
        if (spoken.isEmpty())
            return;
        book->bookInfo->speechChapterIndex = 0;
        book->bookInfo->speechParagraphIndex = spoken.first().chapterParagraphIndex();
        book->bookInfo->speechSentenceIndex = spoken.first().sentenceIndex();
    }
};

class ListHeard : public VoiceServiceEventListener {
public:
    int remote = 0;
    void onVoiceListUpdated(bool fromRemote) override { remote += fromRemote ? 1 : 0; }
};

// The voice services over the real devserver's catalogue and one system voice ("cmn"), demos
// on fake URL players on virtual time, and the speech engine's harness.
class VoiceListTest : public backend::BackendTest {
protected:
    EngineWorld world;
    BasePageState toastContext;
    ListHeard heard;
    std::vector<QPointer<FakeUrlAudioPlayer>> demoPlayers;
    QHash<QString, QPair<int, QString>> demoFailures;
    int speechStops = 0;

    void SetUp() override
    {
        // The server checks the request time against its own clock.
        world.time.setNow(QDateTime::currentMSecsSinceEpoch());
        BackendTest::SetUp();
        VoiceService::resetForTests();
        VoicePlayDemoService::resetForTests();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        world.tts.answerWith([](const MethodCall &call) {
            if (call.method == "getAvailableVoices")
                return host::MethodResponse::success(host::ValueList{ValueMap{{"identifier", "cmn"}, {"language", "cmn"}}});
            return host::MethodResponse::success(ValueMap{});
        });
        UrlAudioPlayer::setFactory([this](const QString &id) {
            EXPECT_EQ(id, QString::fromLatin1(VoicePlayDemoService::kPlayerId));
            auto player = std::make_unique<FakeUrlAudioPlayer>(id);
            player->failures = demoFailures;
            demoPlayers.push_back(player.get());
            return player;
        });
        VoicePlayDemoService::setSpeechStopper([this] { ++speechStops; });
        VoiceService::instance().addListener(&heard);
        ASSERT_TRUE(test_support::spinUntil([&] {
            return heard.remote > 0 && VoiceService::instance().systemVoices().size() == 1;
        }));
    }
    void TearDown() override
    {
        if (VoiceService *voices = VoiceService::existing())
            voices->removeListener(&heard);
        VoicePlayDemoService::resetForTests();
        VoicePlayDemoService::setSpeechStopper({});
        UrlAudioPlayer::setFactory({});
        VoiceService::resetForTests();
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        BackendTest::TearDown();
    }

    // Opens the list, whose catalogue fetch fails: the toast says `toast`, the log holds `logged`,
    // and the voices known, the system's among them, stay in the list.
    void expectAFailedFetchIsTold(const QString &toast, const char *logged)
    {
        ToastUtils::fToast().clear();
        testing::internal::CaptureStdout();
        auto model = std::make_unique<VoiceListDialogViewModel>();
        const bool told = test_support::spinUntil([] { return !ToastUtils::fToast().message().isEmpty(); });
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(told);
        EXPECT_EQ(ToastUtils::fToast().message(), toast);
        EXPECT_NE(log.find(logged), std::string::npos) << log;
        EXPECT_EQ(rowsOf(*model), (QStringList{"我的语音:cmn", "女声:aiqi", "男声:aida", "童声:aitong"}));
    }

    // A dialog's model once its own catalogue fetch has been answered.
    std::unique_ptr<VoiceListDialogViewModel> openModel()
    {
        const int before = heard.remote;
        auto model = std::make_unique<VoiceListDialogViewModel>();
        EXPECT_TRUE(test_support::spinUntil([&] { return heard.remote > before; }));
        return model;
    }

    VoiceService::VoicePtr voice(const QString &id) const
    {
        for (const auto &candidate : VoiceService::instance().allVoices()) {
            if (candidate->voiceId == id)
                return candidate;
        }
        ADD_FAILURE() << "no voice " << id.toStdString();
        return nullptr;
    }

    FakeUrlAudioPlayer *lastDemoPlayer() const { return demoPlayers.empty() ? nullptr : demoPlayers.back().data(); }
};

TEST_F(VoiceListTest, TheRowsFollowWhatTheCatalogueHolds)
{
    struct Case {
        const char *variant;
        bool loggedIn;
        QStringList rows;
        bool guide;
    };
    const Case cases[] = {
        {"standard", false, {"我的语音:cmn", "女声:aiqi", "男声:aida", "童声:aitong"}, true},
        // Logged in, every voice is the user's own.
        {"standard", true, {"我的语音:cmn,aiqi,aida,aitong", "女声:aiqi", "男声:aida", "童声:aitong"}, true},
        // Platform 2 and none are dropped; a catalogue voice of the synthesiser needs no login.
        {"platforms", false, {"我的语音:cmn,yue", "女声:aiqi,yue", "男声:", "童声:"}, true},
        // Sexes outside 1 to 3 stand in no card row.
        {"oddSex", false, {"我的语音:cmn", "女声:aiqi", "男声:", "童声:"}, true},
        {"oddSex", true, {"我的语音:cmn,aiqi,aida,aitong,aimei", "女声:aiqi", "男声:", "童声:"}, true},
        {"bare", false, {"我的语音:cmn", "女声:aiqi", "男声:aida", "童声:aitong"}, true},
        {"many", false, {"我的语音:cmn", "女声:aiqi,aimei,aiya,aili,aina,aixin,aiwen", "男声:aida", "童声:"}, true},
        // Only the system voices: no card to point at, so no guide, but it counts as shown.
        {"noList", false, {"我的语音:cmn", "女声:", "男声:", "童声:"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) + (c.loggedIn ? " logged in" : ""));
        if (c.loggedIn != UserInfoService::instance().isLogin) {
            // The fetch that a login or logout starts ends before the catalogue changes.
            const int before = heard.remote;
            if (c.loggedIn)
                login();
            else
                ASSERT_TRUE(backend::runVoid(UserInfoService::instance().logout()));
            ASSERT_TRUE(test_support::spinUntil([&] { return heard.remote > before; }));
        }
        ASSERT_TRUE(server.useCatalogue(c.variant));
        ASSERT_TRUE(backend::run(VoiceService::instance().refreshVoiceList()).has_value());
        Preferences::instance().remove(VoiceService::kBookVoiceListShowedKey);

        const auto model = openModel();
        EXPECT_EQ(rowsOf(*model), c.rows);
        EXPECT_EQ(model->guideVisible(), c.guide);
        EXPECT_EQ(Preferences::instance().getString(VoiceService::kBookVoiceListShowedKey), QStringLiteral("1"));

        // What a card shows: the avatar from the server, else the drawn default; the text or "".
        const QVariantList rows = model->categoryItems();
        ASSERT_EQ(rows.size(), 4);
        const QVariantMap mine = rows.at(0).toMap().value("voices").toList().at(0).toMap();
        EXPECT_EQ(mine.value("image").toString(), QStringLiteral("assets/images/voices/system1.png"));
        const QVariantList female = rows.at(1).toMap().value("voices").toList();
        if (female.isEmpty())
            continue;
        const QVariantMap first = female.at(0).toMap();
        if (QLatin1String(c.variant) == QLatin1String("bare")) {
            EXPECT_EQ(first.value("image").toString(), QString::fromLatin1(VoiceListDialogViewModel::kDefaultImage));
            EXPECT_EQ(first.value("desc").toString(), QString());
        } else {
            EXPECT_EQ(first.value("image").toString(), server.baseUrl() + QStringLiteral("avatars/aiqi.png"));
            EXPECT_EQ(first.value("desc").toString(), QStringLiteral("温柔知性女声"));
        }
    }
}

TEST_F(VoiceListTest, TheGuideIsWrittenOnceAtTheFirstOpeningAndNeedsCardsKnownThen)
{
    Preferences &preferences = Preferences::instance();
    ASSERT_FALSE(preferences.contains(VoiceService::kBookVoiceListShowedKey));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    auto first = openModel();
    EXPECT_TRUE(first->guideVisible());
    EXPECT_EQ(preferences.getString(VoiceService::kBookVoiceListShowedKey), QStringLiteral("1"));
    const qint64 shownAt = preferences.getInt(VoiceService::kBookVoiceListShowedTimeKey).value_or(0);
    EXPECT_EQ(QString::number(shownAt).size(), 13);
    EXPECT_GE(shownAt, before / 1000 * 1000 - 2000);
    EXPECT_LE(shownAt, QDateTime::currentMSecsSinceEpoch() + 2000);

    // Unanswered, the guide still counts as shown: not at the next opening.
    auto second = openModel();
    EXPECT_FALSE(second->guideVisible());
    EXPECT_EQ(preferences.getInt(VoiceService::kBookVoiceListShowedTimeKey), shownAt);

    // Answering it hides it in its own dialog.
    first->guideClose();
    EXPECT_FALSE(first->guideVisible());
    EXPECT_EQ(tracked("guide_bar.click.click_close.book-0628").size(), 1);

    // Opened while only the system voices are known: no guide, also once the cards arrive, and
    // the key is written all the same.
    preferences.remove(VoiceService::kBookVoiceListShowedKey);
    VoiceService::instance().removeListener(&heard);
    VoiceService::resetForTests();
    ASSERT_TRUE(server.script(QStringLiteral("v1/book/skuList"), {{"mode", "delay"}, {"delayMs", 300}, {"count", 2}}));
    VoiceService::instance().addListener(&heard);
    ASSERT_TRUE(test_support::spinUntil([] { return VoiceService::instance().systemVoices().size() == 1; }));
    heard.remote = 0;
    auto early = std::make_unique<VoiceListDialogViewModel>();
    EXPECT_EQ(rowsOf(*early), (QStringList{"我的语音:cmn", "女声:", "男声:", "童声:"}));
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.remote >= 2; }, 5000));
    EXPECT_EQ(rowsOf(*early), (QStringList{"我的语音:cmn", "女声:aiqi", "男声:aida", "童声:aitong"}));
    EXPECT_FALSE(early->guideVisible());
    EXPECT_EQ(preferences.getString(VoiceService::kBookVoiceListShowedKey), QStringLiteral("1"));
}

TEST_F(VoiceListTest, AFailedFetchIsToldAndTheRowsFollowALoginWhileOpen)
{
    // The catalogue cannot be fetched: the error toast, and the voices known stay.
    ASSERT_TRUE(server.script(QStringLiteral("v1/book/skuList"), {{"mode", "error"}, {"error", 5001}, {"msg", "忙"}}));
    auto model = openModel();
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("忙(5001)"));
    EXPECT_EQ(rowsOf(*model), (QStringList{"我的语音:cmn", "女声:aiqi", "男声:aida", "童声:aitong"}));

    // A login while the list is open: the catalogue comes again and every voice is the user's.
    const int before = heard.remote;
    login();
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.remote > before; }));
    EXPECT_EQ(rowsOf(*model), (QStringList{"我的语音:cmn,aiqi,aida,aitong", "女声:aiqi", "男声:aida", "童声:aitong"}));

    // Without a female voice the guide's listen picture only hides the guide: the cards known at
    // the opening let the guide show, and the catalogue then takes them away.
    Preferences::instance().remove(VoiceService::kBookVoiceListShowedKey);
    ASSERT_TRUE(server.useCatalogue(QStringLiteral("noList")));
    const int fetched = heard.remote;
    auto guided = std::make_unique<VoiceListDialogViewModel>();
    ASSERT_TRUE(guided->guideVisible());
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.remote > fetched; }));
    EXPECT_TRUE(guided->categories().at(1).voices.isEmpty());
    guided->guideListen();
    EXPECT_FALSE(guided->guideVisible());
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_TRUE(demoPlayers.empty());
}

// Without a server set, or when the network lets the request down, the toast says so in the
// app's words (the client's reason is logged), and the voices known, the system's among them,
// stay in the list.
TEST_F(VoiceListTest, AListFetchWithoutAServerOrANetworkIsToldPlainlyAndTheKnownVoicesStay)
{
    const QString refusing = backend::refusingBaseUrl();
    const struct {
        const char *name;
        QString base;
        QString toast;
        const char *logged;
    } rows[] = {
        {"no server set", QString(), QStringLiteral("未配置服务器，在线功能不可用(-1)"),
         "no server is configured for v1/book/skuList"},
        {"connection refused", refusing, QStringLiteral("网络请求失败，请检查网络后重试(-1)"), "Connection refused"},
        {"HTTP 500", server.baseUrl(), QStringLiteral("网络请求失败，请检查网络后重试(500)"), "(500)"},
    };
    ASSERT_TRUE(server.script(QStringLiteral("v1/book/skuList"), {{"mode", "http500"}}));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        RequestAuthUtil::instance().apiBaseUrl = row.base;
        expectAFailedFetchIsTold(row.toast, row.logged);
    }
}

// An answer that cannot be read, whatever is wrong with it, is told in the app's words and what
// was wrong goes to the log; the voices known stay in the list.
TEST_F(VoiceListTest, AListAnswerThatCannotBeReadIsToldPlainlyAndTheKnownVoicesStay)
{
    const struct {
        const char *name;
        QJsonObject script;
        const char *logged;
    } rows[] = {
        {"not JSON", {{"mode", "badjson"}}, "[Request]failed: GET v1/book/skuList - the response is not JSON: "},
        {"a list", {{"mode", "raw"}, {"data", QJsonArray{QJsonObject{{"voiceList", QJsonArray{}}}}}},
         "[Request]failed: GET v1/book/skuList - the response is not a JSON object(-1)"},
        {"neither error nor msg", {{"mode", "raw"}, {"data", QJsonObject{{"data", QJsonObject{}}}}},
         "[Request]failed: GET v1/book/skuList - the response has neither \"error\" nor \"msg\"(-1)"},
        {"error given as text", {{"mode", "textError"}},
         "[Request]failed: GET v1/book/skuList - the response's \"error\" is not an integer(-1)"},
        {"data a text", {{"mode", "answer"}, {"data", "voices"}},
         "[Request]unreadable data: the response's data is not an object(-1)"},
        {"a field of the wrong kind", {{"mode", "answer"}, {"data", QJsonObject{{"voiceList", 3}}}},
         "[Request]unreadable data: voice list field voiceList is not a list(-1)"},
        {"a voice of the wrong kind", {{"mode", "answer"}, {"data", QJsonObject{{"voiceList", QJsonArray{QJsonObject{{"voiceId", QJsonArray{}}}}}}}},
         "[Request]unreadable data: "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.script(QStringLiteral("v1/book/skuList"), row.script));
        expectAFailedFetchIsTold(QStringLiteral("服务器返回的数据无法读取，请稍后重试(-1)"), row.logged);
    }
}

TEST_F(VoiceListTest, DemosToggleSwitchEndAndFailWithAToast)
{
    VoiceService::instance().currentBookName = QStringLiteral("我的书");
    auto model = openModel();
    const auto aiqi = voice("aiqi");
    const auto aida = voice("aida");

    // Play: the demo URL on the player, speech stopped, the click tracked.
    model->playDemo(aiqi);
    ASSERT_TRUE(lastDemoPlayer());
    EXPECT_EQ(lastDemoPlayer()->played, QList<QUrl>{QUrl(*aiqi->demoUrl)});
    EXPECT_EQ(model->playingDemoVoice(), aiqi);
    EXPECT_EQ(speechStops, 1);
    EXPECT_EQ(tracked("voice_choose.click.click_voice.book-0607"),
              QList<EventTracker::Params>{params({{"ev", "2"}, {"od", "aiqi"}, {"og", "女声"}, {"oid", "我的书"}})});

    // Another voice's demo takes over.
    FakeUrlAudioPlayer *firstPlayer = lastDemoPlayer();
    model->playDemo(aida);
    EXPECT_EQ(firstPlayer->stops, 1);
    EXPECT_EQ(model->playingDemoVoice(), aida);
    EXPECT_EQ(demoPlayers.size(), 2u);

    // The same voice again stops it, untracked.
    FakeUrlAudioPlayer *secondPlayer = lastDemoPlayer();
    model->playDemo(aida);
    EXPECT_EQ(secondPlayer->stops, 1);
    EXPECT_FALSE(model->playingDemoVoice());
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_EQ(tracked("voice_choose.click.click_voice.book-0607").size(), 2);

    // A demo heard to its end ends by itself.
    model->playDemo(aiqi);
    world.time.advance(5000);
    EXPECT_FALSE(model->playingDemoVoice());
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());

    // A demo that cannot be played ends too, and the user is told.
    demoFailures.insert(*aida->demoUrl, {1, QStringLiteral("Resource error")});
    model->playDemo(aida);
    EXPECT_EQ(model->playingDemoVoice(), aida);
    world.time.advance(100);
    EXPECT_FALSE(model->playingDemoVoice());
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("试听失败"));
    demoFailures.clear();

    // So does one that cannot be heard for want of a sound output: it does not wait for one.
    ToastUtils::fToast().clear();
    model->playDemo(aida);
    FakeUrlAudioPlayer *unheard = lastDemoPlayer();
    unheard->setOutput(false);
    EXPECT_FALSE(model->playingDemoVoice());
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("试听失败"));

    // A voice without a demo: tracked, nothing plays, speech and the running demo go on.
    model->playDemo(aiqi);
    const int stops = speechStops;
    auto silent = std::make_shared<VoiceModel>(*aida);
    silent->voiceId = QStringLiteral("silent");
    silent->demoUrl.reset();
    model->playDemo(silent);
    EXPECT_EQ(model->playingDemoVoice(), aiqi);
    EXPECT_EQ(speechStops, stops);
    EXPECT_EQ(tracked("voice_choose.click.click_voice.book-0607").last().at(1).second, QStringLiteral("silent"));

    // Choosing a voice stops the demo.
    FakeUrlAudioPlayer *playing = lastDemoPlayer();
    model->selectVoice(voice("cmn"), nullptr);
    EXPECT_EQ(playing->stops, 1);
    EXPECT_FALSE(model->playingDemoVoice());
    EXPECT_EQ(model->selectedVoice(), voice("cmn"));

    // Closing stops the demo and ends the model's registrations.
    model->playDemo(aiqi);
    playing = lastDemoPlayer();
    model->destroy();
    model->dispose();
    EXPECT_EQ(playing->stops, 1);
    EXPECT_FALSE(VoicePlayDemoService::instance().hasListener(model.get()));
    EXPECT_FALSE(VoiceService::instance().hasListener(model.get()));

    // Stopping with nothing playing tells nobody.
    class Ends : public VoicePlayDemoServiceEventListener {
    public:
        int count = 0;
        void onPlayEnd() override { ++count; }
    } ends;
    VoicePlayDemoService::instance().addListener(&ends);
    VoicePlayDemoService::instance().stop();
    EXPECT_EQ(ends.count, 0);
    VoicePlayDemoService::instance().removeListener(&ends);
}

TEST_F(VoiceListTest, ADemoTheRealPlayerCannotFetchEndsWithTheToast)
{
    // A sound server of its own: the demo ends for its fetch, not for want of an output.
    own_sound_server::OwnSoundServer sound;
    ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    const own_sound_server::ScopedEnv pulse("PULSE_SERVER", sound.address().toLocal8Bit());
    UrlAudioPlayer::setFactory({});
    auto model = openModel();
    auto broken = std::make_shared<VoiceModel>(*voice("aiqi"));
    broken->voiceId = QStringLiteral("broken");
    broken->demoUrl = server.baseUrl() + QStringLiteral("demo/nobody.wav");
    testing::internal::CaptureStdout();
    model->playDemo(broken);
    EXPECT_EQ(model->playingDemoVoice(), broken);
    const bool ended = test_support::spinUntil([&] { return !model->playingDemoVoice(); }, 10000);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended) << out;
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("试听失败"));
    EXPECT_NE(out.find("[Voice]demo failed/"), std::string::npos) << out;
    EXPECT_EQ(out.find("no sound output"), std::string::npos) << out;
}

TEST_F(VoiceListTest, ACloudVoiceChosenWhileSpeakingGoesOnAtTheSameSentenceAndSpeechStopsADemo)
{
    VoicePlayDemoService::setSpeechStopper([this] { world.engine->stop(); });
    login();
    ASSERT_TRUE(test_support::spinUntil([&] { return VoiceService::instance().allVoices().size() == 4; }));
    SpeakingReader reader;
    SpeechViewModel speech(world.engine.get());
    BusinessDelegator::create()->init({&speech, &reader});
    // The list's own fetch lets the controller make its start-up choice.
    auto model = openModel();
    ASSERT_TRUE(test_support::spinUntil([&] { return speech.speaker() != nullptr; }));
    ASSERT_EQ(speech.speaker()->id, QStringLiteral("cmn"));

    // A demo plays; starting speech stops it.
    model->playDemo(voice("aida"));
    FakeUrlAudioPlayer *demo = lastDemoPlayer();
    speech.speech();
    EXPECT_EQ(demo->stops, 1);
    EXPECT_FALSE(model->playingDemoVoice());

    // The system voice reaches the second sentence.
    ASSERT_TRUE(world.waitForCalls("play", 1));
    world.settle();
    const QString utterance = world.playedTexts().last();
    world.word(int(utterance.indexOf(kSentences.at(1))), 1, utterance);
    world.settle();
    ASSERT_EQ(reader.book->bookInfo->speechSentenceIndex, 1);

    // The cloud voice is chosen in the list: speech goes on with it at that sentence.
    model->selectVoice(voice("aiqi"), nullptr);
    ASSERT_TRUE(test_support::spinUntil([&] { return !world.cloud.loads.empty(); }));
    EXPECT_EQ(speech.speaker()->id, QStringLiteral("aiqi"));
    EXPECT_EQ(speech.speaker()->platformType, TTSPlatformType::aliYun);
    EXPECT_TRUE(world.cloud.loads.front().text.startsWith(kSentences.at(1)))
        << world.cloud.loads.front().text.toStdString();
    EXPECT_EQ(model->selectedVoice(), voice("aiqi"));
    EXPECT_EQ(tracked("voice_choose.click.click_voice.book-0607").last(),
              params({{"ev", "1"}, {"od", "aiqi"}, {"og", "我的语音"}, {"oid", ""}}));
    speech.stop();
    speech.dispose();
}

// The dialog itself, opened as the app opens it, on a page-like root.
class VoiceListViewTest : public VoiceListTest {
protected:
    WidgetViewHost host;

    void SetUp() override
    {
        VoiceListTest::SetUp();
        ASSERT_TRUE(host.load());
        GlobalContext::publish(&host.state);
    }
    void TearDown() override
    {
        if (dialog())
            clickOn("voiceListClose");
        WidgetViewHost::flush();
        LoginBusinessService::instance().dismissLoginAlert();
        WidgetViewHost::flush();
        GlobalContext::publish(nullptr);
        VoiceListTest::TearDown();
    }

    QQuickItem *dialog() const { return host.find("voiceListDialog"); }
    // Rows are laid out on the next frames.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            host.window.grabWindow();
            WidgetViewHost::flush();
        }
    }
    void clickOn(const char *name, QQuickItem *under = nullptr)
    {
        QQuickItem *item = host.find(name, under ? under : dialog());
        ASSERT_TRUE(item) << name;
        host.click(host.centreOf(item));
        WidgetViewHost::flush();
    }
    // The pointer rests over the item.
    void hover(QQuickItem *item)
    {
        host.mouse(QEvent::MouseMove, host.centreOf(item), Qt::NoButton, Qt::NoButton);
        settle();
    }
    QQuickItem *cardOf(const QString &name) const
    {
        for (QQuickItem *card : host.findAll("voiceCard", dialog())) {
            if (host.find("voiceName", card)->property("text").toString() == name)
                return card;
        }
        return nullptr;
    }
};

TEST_F(VoiceListViewTest, TheGuideComesFirstThenCardsPlayTheirDemosAndTheCloseIconEndsAll)
{
    VoiceListService::show(QStringLiteral("我的书"));
    QPointer<QQuickItem> opened = dialog();
    ASSERT_TRUE(opened);
    EXPECT_EQ(tracked("voice_choose.expose.expose_voice_choose.book-0721"), QList<EventTracker::Params>{params({{"oid", "我的书"}})});
    // A second request while it is open opens no second list.
    VoiceListService::show(QStringLiteral("我的书"));
    EXPECT_EQ(host.findAll("voiceListDialog").size(), 1);
    ASSERT_TRUE(test_support::spinUntil([&] { return host.findAll("voiceCard", opened).size() == 3; }));
    settle();
    QQuickItem *card = host.find("voiceListCard", opened);
    EXPECT_EQ(card->width(), 632);
    EXPECT_EQ(card->height(), 500);
    // The banner row of the user centre heads the list.
    ASSERT_TRUE(host.find("bannerRow", opened));
    host.expectImagesLoaded(host.find("bannerRow", opened), {"banner_unlogin.png", "banner_feedback.png"});

    // The guide lies over everything: its window on the first card, the close icon out of reach.
    QQuickItem *guide = host.find("voiceListGuide", opened);
    ASSERT_TRUE(guide->isVisible());
    const QRectF window = host.find("voiceGuideWindow", guide)->mapRectToItem(card, QRectF(0, 0, 136, 80));
    const QRectF first = host.find("voicePicture", cardOf(QStringLiteral("艾琪")))->mapRectToItem(card, QRectF(0, 0, 136, 80));
    EXPECT_EQ(window, first);
    host.expectImagesLoaded(guide, {"voice_guide_close.png", "voice_guide_text.png", "voice_guide_line.png",
                                    "voice_guide_listen.png", "voice_guide_slogan.png"});
    screenshots::save(host.window, QStringLiteral("voice_list_guide.png"));
    clickOn("voiceListClose");
    EXPECT_TRUE(opened);

    // Listen: the first female voice's demo, and the guide is gone.
    clickOn("voiceGuideListen");
    EXPECT_FALSE(guide->isVisible());
    ASSERT_TRUE(lastDemoPlayer());
    EXPECT_EQ(lastDemoPlayer()->played, QList<QUrl>{QUrl(*voice("aiqi")->demoUrl)});
    EXPECT_EQ(tracked("guide_bar.click.click_voice.book-0628"), QList<EventTracker::Params>{params({{"ev", "2"}, {"od", "aiqi"}})});

    // Over a card: its demo button shows the playing animation; a click on it stops the demo.
    QQuickItem *aiqi = cardOf(QStringLiteral("艾琪"));
    hover(host.find("voicePicture", aiqi));
    ASSERT_TRUE(host.find("voiceHoverLayer", aiqi)->isVisible());
    QQuickItem *animation = host.find("voicePlayingAnimation", aiqi);
    ASSERT_TRUE(animation);
    const QStringList frames = animation->property("frames").toStringList();
    ASSERT_EQ(frames.size(), 15);
    EXPECT_EQ(frames.at(9), QStringLiteral("assets/images/voicePlay/voice_play_white_009.png"));
    EXPECT_EQ(frames.at(10), QStringLiteral("assets/images/voicePlay/voice_play_white_0010.png"));
    EXPECT_EQ(animation->property("interval").toInt(), 80);
    EXPECT_EQ(animation->width(), 30);
    EXPECT_EQ(animation->height(), 20);
    EXPECT_EQ(host.find("frameImage", animation)->property("status").toInt(), 1);
    screenshots::save(host.window, QStringLiteral("voice_list_playing.png"));
    clickOn("voiceDemoButton", aiqi);
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    settle();
    EXPECT_FALSE(host.find("voicePlayingAnimation", aiqi));

    // The system voice is chosen: its compact item carries the mark. A cloud voice, logged out,
    // asks for a login from the dialog.
    clickOn("voiceCompact");
    settle();
    QQuickItem *compact = host.find("voiceCompact", opened);
    EXPECT_TRUE(host.find("voiceCheck", compact)->isVisible());
    host.expectImagesLoaded(compact, {"voice_check.png", "system1.png"});
    // The male row lies below the dialog's edge until the list is scrolled.
    host.find("voiceListColumn", opened)->setProperty("contentY", 200);
    QQuickItem *aida = cardOf(QStringLiteral("艾达"));
    ASSERT_TRUE(aida);
    hover(host.find("voicePicture", aida));
    ASSERT_TRUE(host.find("voiceHoverLayer", aida)->isVisible());
    screenshots::save(host.window, QStringLiteral("voice_list_scrolled.png"));
    clickOn("voiceUseButton", aida);
    EXPECT_EQ(LoginBusinessService::instance().context(), opened.data());
    ASSERT_TRUE(LoginBusinessService::instance().dialog()) << "no login dialog over the list";
    LoginBusinessService::instance().dismissLoginAlert();
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("特色语音需登录使用"));

    // Closing stops a playing demo.
    // The login dialog took the hover while it was open: the pointer moves over the card again,
    // as a user's does to see its buttons.
    hover(host.find("voicePicture", aida));
    ASSERT_TRUE(host.find("voiceHoverLayer", aida)->isVisible());
    clickOn("voiceDemoButton", aida);
    EXPECT_TRUE(VoicePlayDemoService::instance().isPlaying());
    clickOn("voiceListClose");
    EXPECT_FALSE(opened);
    EXPECT_FALSE(VoicePlayDemoService::instance().isPlaying());
    EXPECT_FALSE(VoiceListService::isShowing());
}

// More voices than a row shows: a bar under the row says so, an ordinary wheel over it moves it
// sideways a card a notch and, at its ends, scrolls the list; a drag moves it too.
TEST_F(VoiceListViewTest, AWheelOrADragOverARowMovesItSidewaysAndItsBarShowsThereIsMore)
{
    Preferences::instance().setString(VoiceService::kBookVoiceListShowedKey, QStringLiteral("1"));
    ASSERT_TRUE(server.useCatalogue(QStringLiteral("many")));
    ASSERT_TRUE(backend::run(VoiceService::instance().refreshVoiceList()).has_value());
    VoiceListService::show(std::nullopt);
    QPointer<QQuickItem> opened = dialog();
    ASSERT_TRUE(opened);
    settle();
    QQuickItem *female = host.find("voiceLine1", opened);
    QQuickItem *column = host.find("voiceListColumn", opened);
    ASSERT_TRUE(female && column);
    const auto rowAt = [female] { return female->property("contentX").toReal(); };
    const auto listAt = [column] { return column->property("contentY").toReal(); };
    const auto barDrawn = [&](const char *row) {
        QQuickItem *bar = host.find("voiceLineBar", host.find(row, opened));
        const auto *handle = bar ? bar->property("contentItem").value<QQuickItem *>() : nullptr;
        return handle && bar->isVisible() && handle->opacity() > 0 && bar->height() > 0;
    };
    EXPECT_TRUE(barDrawn("voiceRow1")) << "seven female voices, four shown";
    EXPECT_FALSE(barDrawn("voiceRow2")) << "one male voice";
    const qreal start = rowAt();
    const auto down = [&](int notches) {
        host.wheel(host.centreOf(female), QPoint(0, -120 * notches));
        WidgetViewHost::flush();
    };

    down(1);
    EXPECT_EQ(rowAt(), start + 136 + 16);
    EXPECT_EQ(listAt(), 0);
    // Notch by notch until one no longer moves the row: that one goes to the list, which moves on
    // its own time, as its flick runs.
    for (int notch = 0; notch < 10; ++notch) {
        const qreal before = rowAt();
        down(1);
        if (rowAt() == before)
            break;
        EXPECT_EQ(listAt(), 0);
    }
    EXPECT_TRUE(test_support::spinUntil([&] { return listAt() > 0; }));
    ASSERT_TRUE(test_support::spinUntil([&] { return !column->property("moving").toBool(); }));
    // The row at its end, with its last card shown whole, before the list moved.
    QList<QQuickItem *> cards = host.findAll("voiceCard", female);
    std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.last()->property("voiceIndex").toInt(), 6);
    const QRectF rowRect = female->mapRectToScene(female->boundingRect());
    EXPECT_TRUE(rowRect.contains(cards.last()->mapRectToScene(cards.last()->boundingRect())));
    const qreal end = rowAt();
    EXPECT_EQ(end, female->property("lastX").toReal());
    screenshots::save(host.window, QStringLiteral("voice_list_row_end.png"));
    const qreal listed = listAt();
    down(-1);
    EXPECT_EQ(rowAt(), end - 136 - 16);
    EXPECT_EQ(listAt(), listed);

    // A drag to the left shows the voices on the right.
    column->setProperty("contentY", 0);
    female->setProperty("contentX", start);
    settle();
    QPointF at = female->mapToScene(QPointF(400, 100));
    host.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    for (int step = 0; step < 10; ++step) {
        at.rx() -= 20;
        host.mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
    }
    host.mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    EXPECT_GE(rowAt(), start + 150);
    EXPECT_EQ(listAt(), 0);
}

TEST_F(VoiceListViewTest, ManyVoicesScrollSidewaysAndVoicesWithoutPicturesShowTheDrawnOne)
{
    Preferences::instance().setString(VoiceService::kBookVoiceListShowedKey, QStringLiteral("1"));
    for (const char *variant : {"many", "bare"}) {
        SCOPED_TRACE(variant);
        ASSERT_TRUE(server.useCatalogue(QString::fromLatin1(variant)));
        ASSERT_TRUE(backend::run(VoiceService::instance().refreshVoiceList()).has_value());
        VoiceListService::show(std::nullopt);
        QPointer<QQuickItem> opened = dialog();
        ASSERT_TRUE(opened);
        settle();
        EXPECT_FALSE(host.find("voiceListGuide", opened)->isVisible());
        QQuickItem *female = host.find("voiceLine1", opened);
        ASSERT_TRUE(female);
        if (QLatin1String(variant) == QLatin1String("many")) {
            EXPECT_GT(female->property("contentWidth").toReal(), female->width());
            screenshots::save(host.window, QStringLiteral("voice_list_many.png"));
        } else {
            host.expectImagesLoaded(opened, {"voice_default.png"});
            screenshots::save(host.window, QStringLiteral("voice_list_bare.png"));
        }
        clickOn("voiceListClose");
        EXPECT_FALSE(opened);
    }
}

} // namespace
