/*
 * Test helpers build engine inputs (split pieces, speakers) and read back the native calls the
 * fakes recorded, filtered by method and argument key. ScriptedCloudPlatform stands in for cloud
 * synthesis: it records every load and answers it according to its public flags. EngineWorld
 * installs that platform, plus a player maker that keeps a raw pointer to each fake URL player,
 * before it constructs the engine. Tests then drive the synthesiser by sending events through the
 * fake "tts_plugin" side, and call settle or waitForCalls before reading calls or the log.
 * Teardown runs in reverse: the engine goes first, then the hooks are cleared, then preferences
 * are flushed.
 */
#pragma once

// Shared by the speech engine's tests: a host with fake native ends of "tts_plugin" and
// "remote_command", virtual time, a private preference file, a cloud platform whose answers a
// test scripts, and an engine whose four callbacks write one log.

#include "NativeChannelHarness.h"
#include "fakes/FakeUrlAudioPlayer.h"

#include "base/network/RequestError.h"
#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSPlatform.h"
#include "base/tts/TTSService.h"
#include "base/tts/player/TTSAudioPlayer.h"
#include "base/utils/AsyncWait.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace speech_harness {

using host::MethodCall;
using host::Value;
using host::ValueMap;

// Only the text is set; every other field of the piece keeps its default.
inline std::shared_ptr<TTSSplitText> splitText(const QString &text)
{
    auto piece = std::make_shared<TTSSplitText>();
    piece->text = text;
    return piece;
}

inline TTSService::TextList splitTexts(const QStringList &texts)
{
    TTSService::TextList list;
    for (const QString &text : texts)
        list.append(splitText(text));
    return list;
}

// The id doubles as the voice name; aliYun maps to platform 1 and every other type to 0, and the
// rate from fromVoice is overwritten with the given one.
inline std::shared_ptr<TTSSpeaker> speaker(const QString &id, TTSPlatformType type, double rate = 0)
{
    auto voice = std::make_shared<VoiceModel>();
    voice->voiceId = id;
    voice->voiceName = id;
    voice->ttsPlatform = type == TTSPlatformType::aliYun ? 1 : 0;
    auto made = TTSSpeaker::fromVoice(voice);
    made->rate = rate;
    return made;
}

// A text field of a recorded call's argument map, or "" when absent.
inline QString textArgument(const MethodCall &call, const char *key)
{
    const host::ValueMap *map = call.arguments.asMap();
    const host::Value *value = map ? map->find(std::string_view(key)) : nullptr;
    // A value that is present but not a string, such as a number, also yields an empty string.
    return value && value->asString() ? QString::fromStdString(*value->asString()) : QString();
}

// Gives nullopt when the arguments are not a map, the key is absent, or the value has no double
// reading.
inline std::optional<double> doubleArgument(const MethodCall &call, const char *key)
{
    const host::ValueMap *map = call.arguments.asMap();
    const host::Value *value = map ? map->find(std::string_view(key)) : nullptr;
    if (value && value->asDouble())
        return *value->asDouble();
    return std::nullopt;
}

// The calls of one method, in order.
inline std::vector<MethodCall> callsOf(const native_channels::FakeNativeSide &side, const std::string &method)
{
    // Copies matching calls on every use, scanning all recorded calls, so callers polling in a
    // loop rescan the whole list each time.
    std::vector<MethodCall> found;
    for (const MethodCall &call : side.calls()) {
        if (call.method == method)
            found.push_back(call);
    }
    return found;
}

// The cloud platform as the engine sees it; each load answers `source` with the load's number
// appended, or fails, or waits until the test lets it go.
class ScriptedCloudPlatform : public TTSPlatform {
public:
    // One entry per loadTask call, in call order, taken before any hold or failure; text is what
    // the task speaks at the moment of the call.
    struct Load {
        std::shared_ptr<TTSTask> task;
        QString text;
        bool delayRequestTTS;
    };

    std::vector<Load> loads;
    std::optional<QString> source = QStringLiteral("http://audio.test/");
    bool appendNumber = true;
    // Checked before failWithOther, so when both are set the scripted RequestError is the one
    // thrown.
    std::optional<RequestError> failWith;
    bool failWithOther = false;
    bool hold = false;
    std::vector<AsyncWait::Resume> held;

    int getTaskMaxPaddingLength() const override { return 15; }

    QCoro::Task<std::optional<QString>> loadTask(std::shared_ptr<TTSTask> task,
                                                 std::shared_ptr<const TTSSpeaker> speaker) override
    {
        (void)speaker;
        loads.push_back({task, task->speakText(), task->delayRequestTTS});
        const int number = int(loads.size());
        // The failure flags are read only after release, so flags changed while a load is held
        // decide its outcome.
        if (hold) {
            std::function<void(AsyncWait::Resume)> start = [this](AsyncWait::Resume resume) {
                held.push_back(std::move(resume));
            };
            QCoro::Task<void> waiting = AsyncWait::until(std::move(start));
            co_await std::move(waiting);
        }
        if (failWith)
            throw *failWith;
        if (failWithOther)
            throw std::runtime_error("broken");
        if (source && appendNumber)
            co_return *source + QString::number(number);
        // Reached with appendNumber false, or with no source, in which case the load answers
        // nullopt.
        co_return source;
    }

    void releaseAll()
    {
        // Swapping first means a load started by a resumed coroutine pushes into the fresh held
        // list rather than the one being iterated.
        std::vector<AsyncWait::Resume> waiting;
        waiting.swap(held);
        for (auto &resume : waiting)
            resume();
    }
};

// One test's world. Callbacks of the engine write "text:<piece>", "state:<name>",
// "completed", "failed:<code>:<message>" and "output missing" into `log`.
class EngineWorld {
public:
    QTemporaryDir dir;
    native_channels::AttachedHost host;
    // Members are built in declaration order, so the host exists before both fake sides take its
    // context.
    native_channels::FakeNativeSide tts{host.context(), "tts_plugin"};
    native_channels::FakeNativeSide remote{host.context(), "remote_command"};
    VirtualTimeSource time;
    ScriptedCloudPlatform cloud;
    std::vector<FakeUrlAudioPlayer *> urlPlayers;
    std::unique_ptr<TTSService> engine;
    QStringList log;

    EngineWorld()
    {
        // Points preferences at the temporary directory before the engine is made, so nothing is
        // read from or written to a shared file.
        Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
        TTSCloudParts::setPlatform([this] { return &cloud; });
        TTSCloudParts::setPlayerMaker([this] {
            auto url = std::make_unique<FakeUrlAudioPlayer>();
            // Ownership of the fake moves into TTSAudioPlayer; urlPlayers only observes it and
            // must not outlive the engine.
            urlPlayers.push_back(url.get());
            return std::make_shared<TTSAudioPlayer>(std::move(url));
        });
        engine = std::make_unique<TTSService>();
        engine->onSpeakingTextChanged = [this](const TTSService::TextList &pieces,
                                               const std::shared_ptr<TTSSplitText> &piece) {
            log << (piece ? QStringLiteral("text:") + piece->text : QStringLiteral("text:-"));
            // One piece is expected while a piece is spoken and none when it is cleared.
            EXPECT_EQ(pieces.size(), piece ? 1 : 0);
        };
        engine->onSpeakCompleted = [this] { log << QStringLiteral("completed"); };
        engine->onSpeakFailed = [this](int code, const QString &message) {
            log << QStringLiteral("failed:%1:%2").arg(code).arg(message);
        };
        engine->onStateChanged = [this](TTSPlayerState state) {
            // Keeps only the part after the first dot, so a text like "X.playing" becomes
            // "playing".
            log << QStringLiteral("state:") + ttsPlayerStateText(state).section('.', 1);
        };
        engine->onOutputMissing = [this] { log << QStringLiteral("output missing"); };
    }

    ~EngineWorld()
    {
        // The engine is destroyed while the platform and player hooks still point at this world,
        // so nothing in its teardown meets a cleared hook.
        engine.reset();
        TTSCloudParts::setPlatform({});
        TTSCloudParts::setPlayerMaker({});
        Preferences::instance().flush();
    }

    // Lets queued channel messages and their answers be delivered.
    void settle()
    {
        // Bounded at 20 rounds of at most 5 each, rather than looping until no events remain.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    bool waitForCalls(const std::string &method, std::size_t count)
    {
        // Returns false if fewer than count calls arrived before the limit of 3000 passed to
        // spinUntil.
        return test_support::spinUntil([&] { return callsOf(tts, method).size() >= count; }, 3000);
    }

    // The synthesiser announces a word of the utterance it speaks.
    void word(int loc, int len, const QString &utterance)
    {
        // loc and len give the word's offset and length within the utterance; tests pass the index
        // of a sentence to mark it as spoken.
        tts.sendEvent(ValueMap{{"eventName", "willSpeakWord"},
                               {"loc", loc},
                               {"len", len},
                               {"string", utterance.toStdString()}});
    }
    void complete(bool finished = true)
    {
        // finished travels as 1 or 0.
        tts.sendEvent(ValueMap{{"eventName", "onComplete"}, {"finished", finished ? 1 : 0}});
    }

    // The synthesiser's sound output went away or came back.
    void output(bool available)
    {
        tts.sendEvent(ValueMap{{"eventName", "onOutputChanged"}, {"available", available ? 1 : 0}});
    }
    // The synthesiser could not speak the utterance.
    void error(const QString &message)
    {
        tts.sendEvent(ValueMap{{"eventName", "onError"}, {"errMsg", message.toStdString()}});
        // The error event is followed by an unfinished completion, in that order.
        complete(false);
    }

    QStringList playedTexts() const
    {
        QStringList texts;
        // Holds an empty string for any play call that carries no text.
        for (const MethodCall &call : callsOf(tts, "play"))
            texts << textArgument(call, "text");
        return texts;
    }

    QStringList playbackStates() const
    {
        QStringList states;
        // Read from the remote-command side, not the synthesiser.
        for (const MethodCall &call : callsOf(remote, "setPlaybackState"))
            states << textArgument(call, "playbackState");
        return states;
    }

    QStringList takeLog()
    {
        // Returns a copy and then clears the log, so the next check sees only new entries.
        QStringList taken = log;
        log.clear();
        return taken;
    }
};

} // namespace speech_harness
