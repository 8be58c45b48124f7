#include "SpeechEngineHarness.h"

#include "base/tts/TTSPlayerEventListener.h"
#include "base/tts/platform/TTSSystemPlatform.h"
#include "base/tts/player/TTSDefaultPlayer.h"
#include "tts_plugin/TtsPlugin.h"

#include <gtest/gtest.h>

namespace {

using namespace native_channels;
using namespace speech_harness;
using host::MethodResponse;
using host::ValueList;

class RecordingPlayerListener : public TTSPlayerEventListener {
public:
    QStringList events;
    void onPlayerStart() override { events << "start"; }
    void onPlayerProgress(double p) override { events << QStringLiteral("progress %1").arg(p); }
    void onPlayerCompleted() override { events << "completed"; }
    void onPlayerError(int code, const QString &message) override
    {
        events << QStringLiteral("error %1 %2").arg(code).arg(message);
    }
    void onPlayerStateChanged(TTSPlayerState state) override { events << ttsPlayerStateText(state); }
    void onPlayerOutputMissing() override { events << "output missing"; }
};

TEST(TtsPluginTest, SpeakingCallsCarryTheirArgumentsAndTheVoiceIsAwaited)
{
    AttachedHost host;
    FakeNativeSide tts(host.context(), "tts_plugin");
    TtsPlugin &plugin = TtsPlugin::instance();
    plugin.play(QStringLiteral("你好"));
    plugin.pause();
    plugin.resume();
    plugin.setRate(-4);
    plugin.stop();
    EXPECT_TRUE(finish(plugin.setVoice(QStringLiteral("zh+f2"))).value);
    ASSERT_EQ(tts.calls().size(), 6u);
    const std::vector<std::string> methods = {"play", "pause", "resume", "setRate", "stop", "setVoice"};
    for (std::size_t i = 0; i < methods.size(); ++i)
        EXPECT_EQ(tts.calls()[i].method, methods[i]);
    EXPECT_EQ(textArgument(tts.calls()[0], "text"), QStringLiteral("你好"));
    EXPECT_TRUE(tts.calls()[1].arguments.asMap() && tts.calls()[1].arguments.asMap()->empty());
    EXPECT_EQ(doubleArgument(tts.calls()[3], "rate"), -4.0); // a double, not an integer
    EXPECT_EQ(textArgument(tts.calls()[5], "identifier"), QStringLiteral("zh+f2"));

    tts.answerWith([](const host::MethodCall &) { return MethodResponse::error("bad_voice", "unknown"); });
    EXPECT_TRUE(finish(plugin.setVoice(QStringLiteral("nobody"))).failedWith("bad_voice"));
}

TEST(TtsPluginTest, TheSystemPlatformSelectsTheVoiceOrTheDefaultOne)
{
    AttachedHost host;
    FakeNativeSide tts(host.context(), "tts_plugin");
    auto task = std::make_shared<TTSTask>(TTSService::TextList{splitText(QStringLiteral("好"))}, 1);
    Outcome<std::optional<QString>> withVoice =
        finish(TTSSystemPlatform::instance().loadTask(task, speaker(QStringLiteral("zh"), TTSPlatformType::system)));
    EXPECT_EQ(withVoice.value, std::optional<std::optional<QString>>(QString()));
    finish(TTSSystemPlatform::instance().loadTask(task, nullptr));
    ASSERT_EQ(tts.calls().size(), 2u);
    EXPECT_EQ(textArgument(tts.calls()[0], "identifier"), QStringLiteral("zh"));
    EXPECT_EQ(textArgument(tts.calls()[1], "identifier"), QStringLiteral("tingting"));
    EXPECT_EQ(TTSSystemPlatform::instance().getTaskMaxPaddingLength(), 100);
}

TEST(TtsPluginTest, VoicesWithoutATextIdentifierAndLanguageAreLeftOut)
{
    AttachedHost host;
    FakeNativeSide tts(host.context(), "tts_plugin");
    tts.answerWith(Value(ValueList{
        ValueMap{{"identifier", "zh"}, {"language", "cmn"}, {"name", "Chinese"}},
        ValueMap{{"identifier", "en"}},
        ValueMap{{"identifier", 3}, {"language", "x"}},
        Value("not a map"),
        ValueMap{{"identifier", "yue"}, {"language", "yue"}},
    }));
    Outcome<QList<TTSPluginVoice>> voices = finish(TtsPlugin::instance().getAvailableVoices());
    ASSERT_TRUE(voices.value);
    ASSERT_EQ(voices.value->size(), 2);
    EXPECT_EQ(voices.value->at(0).identifier, QStringLiteral("zh"));
    EXPECT_EQ(voices.value->at(1).identifier, QStringLiteral("yue"));

    tts.answerWith(Value());
    EXPECT_TRUE(finish(TtsPlugin::instance().getAvailableVoices()).value->isEmpty());
    tts.answerWith(Value("nonsense"));
    EXPECT_TRUE(finish(TtsPlugin::instance().getAvailableVoices()).failedWith(ChannelError::kTypeError));
}

TEST(TtsPluginTest, EventsReachTheRegisteredPlayerOnlyWhileItLives)
{
    AttachedHost host;
    FakeNativeSide tts(host.context(), "tts_plugin");
    VirtualTimeSource time;
    RecordingPlayerListener listener;
    auto player = std::make_shared<TTSDefaultPlayer>();
    player->setListener(&listener);
    TtsPlugin::instance().setPlayer(player);
    const QString text = QStringLiteral("今天天气很好");
    player->play(TTSTask({splitText(text)}, 1));

    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "willSpeakWord"}, {"loc", 0}, {"len", 2}, {"string", text.toStdString()}})),
              "success null");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "willSpeakWord"}, {"loc", 4}, {"len", 2}, {"string", text.toStdString()}})),
              "success null");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "onComplete"}, {"finished", 0}})), "success null");
    EXPECT_EQ(listener.events, (QStringList{"TTSPlayerState.playing", "start", "progress 0", "progress 0.666667",
                                            "TTSPlayerState.finished", "completed"}))
        << "an unfinished completion after the last word has begun still ends the task";

    // Wrong shapes fail that one message; other names are ignored; other methods are unknown.
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "willSpeakWord"}, {"loc", "0"}, {"len", 2}, {"string", "x"}})),
              "error type_error");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "onComplete"}})), "error type_error");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "onError"}, {"errMsg", 1}})), "error type_error");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "onOutputChanged"}})), "error type_error");
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "somethingElse"}})), "success null");
    EXPECT_EQ(describe(tts.send("speak", ValueMap{})), "not implemented");

    // A dropped player is not kept alive by the registration and hears nothing.
    std::weak_ptr<TTSDefaultPlayer> weak = player;
    player.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(TtsPlugin::instance().player(), nullptr);
    listener.events.clear();
    EXPECT_EQ(describe(tts.sendEvent(ValueMap{{"eventName", "onComplete"}, {"finished", 1}})), "success null");
    EXPECT_TRUE(listener.events.isEmpty());
}

// What the system player makes of the synthesiser's events beside the words: a sound output that
// goes and comes back (speech waits as `loading`, and pause and play work meanwhile), an error,
// and a completion before the last word. Each case is a new player speaking one text.
TEST(TtsPluginTest, TheSystemPlayerWaitsForASoundOutputAndEndsAFailedUtteranceVisibly)
{
    AttachedHost host;
    FakeNativeSide tts(host.context(), "tts_plugin");
    VirtualTimeSource time;
    const QString text = QStringLiteral("今天天气很好");
    const auto event = [&](ValueMap map) { EXPECT_EQ(describe(tts.sendEvent(std::move(map))), "success null"); };
    const auto word = [&](int loc) {
        event(ValueMap{{"eventName", "willSpeakWord"}, {"loc", loc}, {"len", 2}, {"string", text.toStdString()}});
    };
    const QString playing = "TTSPlayerState.playing", loading = "TTSPlayerState.loading";
    const QString failed = "error -3 the speech synthesiser failed";
    struct Case {
        const char *name;
        QStringList steps;
        QStringList events; // after the first "playing" of `play`
        QStringList calls;  // to the synthesiser after its "play"
    };
    const Case cases[] = {
        {"missing at the start, then back", {"out0", "out1", "word0", "done1"},
         {loading, "output missing", playing, "start", "progress 0", "TTSPlayerState.finished", "completed"}, {}},
        {"lost midway, paused and played meanwhile", {"word0", "out0", "pause", "resume", "out1", "word4", "done0"},
         {"start", "progress 0", loading, "output missing", "TTSPlayerState.paused", loading, "output missing", playing,
          "progress 0.666667", "TTSPlayerState.finished", "completed"},
         {"pause", "resume"}},
        {"back while paused", {"out0", "pause", "out1", "resume"},
         {loading, "output missing", "TTSPlayerState.paused", playing}, {"pause", "resume"}},
        {"an error", {"word0", "error", "done0"}, {"start", "progress 0", failed}, {}},
        // A voice whose data is missing fails before its first word: nothing is taken as heard.
        {"an error before any word", {"error", "done0"}, {failed}, {}},
        {"an error while waiting for the output", {"out0", "error", "done0", "out1"},
         {loading, "output missing", failed}, {}},
        {"a completion before the last word", {"word0", "done0"},
         {"start", "progress 0", "error -3 the utterance ended unfinished"}, {}},
        {"stopped: nothing more", {"stop", "out0", "error", "done0"}, {"TTSPlayerState.stopped"}, {"stop"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPlayerListener listener;
        auto player = std::make_shared<TTSDefaultPlayer>();
        player->setListener(&listener);
        TtsPlugin::instance().setPlayer(player);
        const std::size_t callsBefore = tts.calls().size();
        player->play(TTSTask({splitText(text)}, 1));
        for (const QString &step : c.steps) {
            if (step.startsWith("out"))
                event(ValueMap{{"eventName", "onOutputChanged"}, {"available", step == "out1" ? 1 : 0}});
            else if (step.startsWith("word"))
                word(step.mid(4).toInt());
            else if (step.startsWith("done"))
                event(ValueMap{{"eventName", "onComplete"}, {"finished", step == "done1" ? 1 : 0}});
            else if (step == "error")
                event(ValueMap{{"eventName", "onError"}, {"errMsg", "the speech synthesiser failed"}});
            else if (step == "pause")
                player->pause();
            else if (step == "resume")
                player->resume();
            else if (step == "stop")
                player->stop();
        }
        EXPECT_EQ(listener.events, QStringList{playing} + c.events) << listener.events.join(", ").toStdString();
        test_support::spinUntil([&] { return tts.calls().size() >= callsBefore + 1 + std::size_t(c.calls.size()); }, 3000);
        QStringList calls;
        for (std::size_t i = callsBefore; i < tts.calls().size(); ++i)
            calls << QString::fromStdString(tts.calls()[i].method);
        EXPECT_EQ(calls, QStringList{"play"} + c.calls);
    }
}

} // namespace
