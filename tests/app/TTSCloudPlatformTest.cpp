/*
 * Tests the AliYun cloud speech platform against a devserver on virtual time: how a voice speed
 * becomes a speech rate, the response model, the request's fields, the URL cache keyed by text and
 * voice, the delay before a request and its cancellation by a newer task, and three tries per
 * request. `TTSCloudEngineTest` then puts the same platform, with fake URL players, inside
 * `TTSService` to check how a chapter is fetched and played task by task. The platform singleton
 * and the virtual clock are shared by every test. Whenever the app's time moves, the server clock
 * is set again, because the server checks the time of each signed request.
 */
#include "BackendFixture.h"
#include "fakes/FakeUrlAudioPlayer.h"

#include "base/network/RequestInterceptor.h"
#include "base/tts/TTSCloudParts.h"
#include "base/tts/TTSService.h"
#include "base/tts/TTSSpeaker.h"
#include "base/tts/TTSTask.h"
#include "base/tts/platform/TTSAliYunPlatform.h"
#include "base/tts/platform/TTSRequestApi.h"
#include "base/tts/platform/TTSResponseModel.h"
#include "base/tts/player/TTSAudioPlayer.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using namespace backend;

// Counts the answers the client has finished reading (or given up on), so a test knows when
// the code awaiting a request has moved on.
class AnswerCounter : public RequestInterceptor {
public:
    int answers = 0;
    // Errors count as answers too, so `answered(n)` also moves on when an attempt fails, which the
    // retry tests wait on between attempts.
    void onResponse(const QJsonValue &) override { ++answers; }
    void onError(const RequestError &) override { ++answers; }
};

// One `loadTask` running on its own.
struct Load {
    // `done` is set after `url` or `error`. A finished load with neither means `loadTask` gave up
    // without a source; an empty `url` means the server answered without an address.
    bool done = false;
    std::optional<QString> url;
    std::optional<RequestError> error;
};

// With `delay` set, `loadTask` waits two seconds before its request, unless the cache answers
// first or a newer task drops it.
std::shared_ptr<TTSTask> makeTask(const QString &text, bool delay)
{
    auto piece = std::make_shared<TTSSplitText>();
    piece->text = text;
    auto task = std::make_shared<TTSTask>(QList<std::shared_ptr<TTSSplitText>>{piece}, 1);
    task->delayRequestTTS = delay;
    return task;
}

// A null id falls back to the platform's default voice, "aiqi" in the request test's rows.
std::shared_ptr<TTSSpeaker> makeSpeaker(std::optional<QString> id, double voiceSpeed = 1.0)
{
    auto speaker = std::make_shared<TTSSpeaker>();
    speaker->id = std::move(id);
    speaker->platformType = TTSPlatformType::aliYun;
    speaker->voiceSpeed = voiceSpeed;
    return speaker;
}

class TTSCloudPlatformTest : public BackendTest {
protected:
    // The clock starts at a fixed millisecond value; `server.setClock` takes seconds, hence the
    // division by 1000 wherever it is called.
    VirtualTimeSource time{1700000000000};
    TTSAliYunPlatform &platform = TTSAliYunPlatform::instance();
    std::shared_ptr<AnswerCounter> counter = std::make_shared<AnswerCounter>();

    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        // The platform is one instance for the whole process, so its cache and pending tasks are
        // reset before and after each test.
        platform.resetForTests();
        Request::addInterceptor(counter);
    }
    void TearDown() override
    {
        platform.resetForTests();
        BackendTest::TearDown();
    }

    // Returns at once with the load still running; a cache hit can finish before `start` returns,
    // which the cache test checks without waiting.
    std::shared_ptr<Load> start(std::shared_ptr<TTSTask> task, std::shared_ptr<const TTSSpeaker> speaker)
    {
        auto load = std::make_shared<Load>();
        QCoro::Task<std::optional<QString>> work = platform.loadTask(std::move(task), std::move(speaker));
        // The coroutine takes the task and the `Load` as parameters by value, so its frame owns
        // both after `start` returns; a capture would dangle.
        [](QCoro::Task<std::optional<QString>> running, std::shared_ptr<Load> out) -> QCoro::Task<void> {
            try {
                out->url = co_await std::move(running);
            } catch (const RequestError &e) {
                out->error = e;
            }
            out->done = true;
        }(std::move(work), load);
        return load;
    }
    // Waits (in real time, for devserver) until the client has read `n` answers in all.
    bool answered(int n) { return test_support::spinUntil([&] { return counter->answers >= n; }, 20000); }
    // Polls in real time for up to 20 s, since devserver answers over a real socket.
    bool finished(const std::shared_ptr<Load> &load)
    {
        return test_support::spinUntil([&] { return load->done; }, 20000);
    }
    // Server time as the app reckons it, wall clock plus `serverTimeOffset`; the devserver is set
    // to it so signed requests keep passing after a step.
    qint64 appNow() { return RequestAuthUtil::instance().getServerTime().toLongLong(); }
    // Cache expiry is measured on this steady clock in seconds, not on the wall clock.
    qint64 steadySeconds() const { return time.steadyMs() / 1000; }
};

TEST_F(TTSCloudPlatformTest, SpeechRateFollowsTheVoiceSpeedTruncatedTowardZero)
{
    // Rows such as 1.2 → 99 and 0.8 → -199 pin the truncation: a result just short of a whole
    // number is not rounded away from zero.
    const struct {
        double speed;
        int rate;
    } rows[] = {{1.2, 99}, {0.8, -199}, {1.0, 0}, {2.0, 500}, {0.5, -500}, {1.05, 25}, {0.9, -99}};
    for (const auto &row : rows)
        EXPECT_EQ(TTSRequestApi::speechRate(row.speed), row.rate) << row.speed;
    EXPECT_EQ(platform.getTaskMaxPaddingLength(), 15);
}

TEST_F(TTSCloudPlatformTest, TheResponseModelReadsAndWritesItsUrl)
{
    // A missing or null `url` reads as no URL, a number throws a `RequestError`, and writing a
    // model without a URL gives an explicit null.
    EXPECT_EQ(TTSResponseModel::fromJson(QJsonObject{{"url", "http://a/b.wav"}}).url, "http://a/b.wav");
    EXPECT_FALSE(TTSResponseModel::fromJson(QJsonObject{}).url);
    EXPECT_FALSE(TTSResponseModel::fromJson(QJsonObject{{"url", QJsonValue::Null}}).url);
    EXPECT_THROW(TTSResponseModel::fromJson(QJsonObject{{"url", 5}}), RequestError);
    EXPECT_EQ(TTSResponseModel{"http://a/b.wav"}.toJson(), R"({"url":"http://a/b.wav"})");
    EXPECT_EQ(TTSResponseModel{}.toJson(), R"({"url":null})");
}

TEST_F(TTSCloudPlatformTest, TheRequestCarriesTextVoiceAndRateAndAnswersPlayableAudio)
{
    const struct {
        const char *name;
        std::shared_ptr<TTSSpeaker> speaker;
        const char *voice;
        const char *speechRate;
    } rows[] = {
        {"a voice of its own", makeSpeaker("aida", 1.2), "aida", "99"},
        {"a speaker without id", makeSpeaker(std::nullopt, 0.8), "aiqi", "-199"},
        {"no speaker", nullptr, "aiqi", "0"},
    };
    // `n` counts the rows, so the server's total of recorded requests must equal it after each
    // row.
    int n = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const QString text = QStringLiteral("第%1句话，你好。").arg(++n);
        auto load = start(makeTask(text, false), row.speaker);
        ASSERT_TRUE(finished(load));
        ASSERT_FALSE(load->error) << load->error->text().toStdString();
        ASSERT_TRUE(load->url);
        ASSERT_TRUE(load->url->startsWith(server.baseUrl() + "audio/")) << load->url->toStdString();
        // The address must serve real WAV data, whose first bytes are "RIFF".
        EXPECT_TRUE(server.fetch(load->url->mid(server.baseUrl().size())).startsWith("RIFF"));

        const auto requests = server.requests("v1/book/tts");
        ASSERT_EQ(int(requests.size()), n);
        const devserver::Recorded &sent = requests.back();
        EXPECT_EQ(sent.method(), "POST");
        EXPECT_EQ(sent.field("platform"), "1");
        EXPECT_EQ(sent.field("text"), text);
        EXPECT_EQ(sent.field("voice"), row.voice);
        EXPECT_EQ(sent.field("speechRate"), row.speechRate);
        // Zero means the devserver found nothing wrong with the request.
        EXPECT_EQ(sent.error(), 0);
    }
}

TEST_F(TTSCloudPlatformTest, UrlsAreCachedByTextAndVoiceUntilTheyAreOldOnTheSteadyClock)
{
    const QString text = QStringLiteral("缓存的一句话。");
    auto first = start(makeTask(text, false), makeSpeaker("aiqi"));
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(first->url && !first->url->isEmpty());
    ASSERT_EQ(platform.urlCache().size(), 1);
    // The cache key is the text, a slash and the voice id.
    EXPECT_EQ(platform.urlCache().value(text + "/aiqi").url, *first->url);
    // An entry lives 84960 s from the moment it is stored, counted on the steady clock.
    EXPECT_EQ(platform.urlCache().value(text + "/aiqi").expireTime, steadySeconds() + 84960);

    // A hit answers at once, also for a task that would wait before its request.
    testing::internal::CaptureStdout();
    auto hit = start(makeTask(text, true), makeSpeaker("aiqi"));
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(hit->done);
    // Same URL, no delay: a cache hit skips the two-second wait a delayed task would otherwise
    // take.
    EXPECT_EQ(hit->url, first->url);
    EXPECT_NE(log.find("[TTS][Load]: AliYun hit cache/TTSTask("), std::string::npos) << log;
    EXPECT_EQ(log.find("AliYun will delay"), std::string::npos) << log;

    // Another voice is another entry.
    auto other = start(makeTask(text, false), makeSpeaker("aida"));
    ASSERT_TRUE(finished(other));
    EXPECT_NE(other->url, first->url);
    EXPECT_EQ(platform.urlCache().size(), 2);
    EXPECT_EQ(server.count("v1/book/tts"), 2);

    // The entry's age decides, not a date: neither a step of the wall clock nor a new offset to
    // the server's clock moves its expiry either way.
    for (const qint64 step : {qint64(-86400), qint64(365) * 86400}) {
        time.stepWallClock(step * 1000);
        RequestAuthUtil::instance().serverTimeOffset = step;
        server.setClock(appNow());
        auto stepped = start(makeTask(text, false), makeSpeaker("aiqi"));
        ASSERT_TRUE(stepped->done) << "a step of the wall clock by " << step << " s made the cached address stale";
        EXPECT_EQ(stepped->url, first->url) << step;
    }
    EXPECT_EQ(server.count("v1/book/tts"), 2);
    // One second before the expiry the entry still serves, at the expiry it is dropped and asked
    // for again.
    time.setNow(time.nowMs() + 84959 * 1000);
    server.setClock(appNow());
    auto late = start(makeTask(text, false), makeSpeaker("aiqi"));
    ASSERT_TRUE(late->done);
    EXPECT_EQ(late->url, first->url);
    time.setNow(time.nowMs() + 1000);
    server.setClock(appNow());
    auto stale = start(makeTask(text, false), makeSpeaker("aiqi"));
    ASSERT_TRUE(finished(stale));
    EXPECT_EQ(server.count("v1/book/tts"), 3);
    // The refetched entry gets a fresh expiry counted from the new steady time.
    EXPECT_EQ(platform.urlCache().value(text + "/aiqi").expireTime, steadySeconds() + 84960);
}

TEST_F(TTSCloudPlatformTest, AnAnswerWithoutUrlIsHandedOnAsNoSourceAndNeverCached)
{
    const QString text = QStringLiteral("没有地址的一句话。");
    // An envelope with error 0 and no data: a success that carries no address.
    ASSERT_TRUE(server.script("v1/book/tts", {{"mode", "error"}, {"error", 0}, {"msg", "success"}}));
    auto empty = start(makeTask(text, false), makeSpeaker("aiqi"));
    ASSERT_TRUE(finished(empty));
    ASSERT_FALSE(empty->error);
    // An empty string rather than no value, so the caller sees an answer without a source.
    EXPECT_EQ(empty->url, QString());
    EXPECT_TRUE(platform.urlCache().isEmpty());

    // So the next try asks again and gets real audio.
    auto retry = start(makeTask(text, false), makeSpeaker("aiqi"));
    ASSERT_TRUE(finished(retry));
    ASSERT_TRUE(retry->url && !retry->url->isEmpty());
    EXPECT_EQ(server.count("v1/book/tts"), 2);
    EXPECT_EQ(platform.urlCache().size(), 1);

    // An empty URL handed in directly is not stored either.
    platform._addUrlCache("x", "aiqi", QString());
    EXPECT_EQ(platform.urlCache().size(), 1);
}

TEST_F(TTSCloudPlatformTest, ADelayedTaskWaitsTwoSecondsAndANewerTaskDropsIt)
{
    testing::internal::CaptureStdout();
    auto older = makeTask(QStringLiteral("等待中的一句话。"), true);
    auto waiting = start(older, makeSpeaker("aiqi"));
    time.advance(1999);
    // A short spin in real time gives any request that went out the chance to reach the server
    // before it is counted.
    test_support::spinUntil([] { return false; }, 50);
    EXPECT_FALSE(waiting->done);
    EXPECT_EQ(server.count("v1/book/tts"), 0);

    // A newer task starts loading: it asks at once, and the older one gives up after its wait.
    auto newer = start(makeTask(QStringLiteral("新的一句话。"), false), makeSpeaker("aiqi"));
    // Starting the newer task marks the older one cancelled while it still waits; the flag is
    // cleared once that wait has ended.
    EXPECT_TRUE(older->cancel);
    ASSERT_TRUE(finished(newer));
    ASSERT_TRUE(newer->url);
    time.advance(1);
    ASSERT_TRUE(waiting->done);
    // The dropped task ends with neither a URL nor an error, and it never sent its request.
    EXPECT_FALSE(waiting->url);
    EXPECT_FALSE(waiting->error);
    EXPECT_FALSE(older->cancel);
    test_support::spinUntil([] { return false; }, 50);
    const auto requests = server.requests("v1/book/tts");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().field("text"), "新的一句话。");

    // A delayed task nobody overtakes asks after exactly two seconds.
    auto alone = start(makeTask(QStringLiteral("独自等待的一句话。"), true), makeSpeaker("aiqi"));
    time.advance(1999);
    test_support::spinUntil([] { return false; }, 50);
    EXPECT_EQ(server.count("v1/book/tts"), 1);
    time.advance(1);
    ASSERT_TRUE(finished(alone));
    ASSERT_TRUE(alone->url && !alone->url->isEmpty());
    EXPECT_EQ(server.count("v1/book/tts"), 2);
    const std::string log = testing::internal::GetCapturedStdout();
    // Each delayed load logs its start, its wait and its end of wait.
    for (const char *line : {"[TTS][Load]: AliYun begin/TTSTask(", "[TTS][Load]: AliYun will delay/TTSTask(",
                             "[TTS][Load]: AliYun did delay/TTSTask("})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(TTSCloudPlatformTest, AFailingRequestIsTriedThreeTimesTwoSecondsApartThenItsErrorIsPassedOn)
{
    const struct {
        const char *name;
        QJsonObject script;
        qint64 code;
        QString message;
        bool silent;
    } rows[] = {
        {"error envelope", {{"mode", "error"}, {"error", 10009}, {"msg", "合成失败"}}, 10009, "合成失败", false},
        {"HTTP 500", {{"mode", "http500"}}, 500, RequestError::kTransportMessage, false},
        {"bad JSON", {{"mode", "badjson"}}, -1, RequestError::kFormatMessage, false},
        {"silence", {{"mode", "silence"}}, -1, RequestError::kTransportMessage, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(server.reset());
        server.setClock(appNow());
        counter->answers = 0;
        QJsonObject script = row.script;
        // Three scripted failures cover every attempt, so the third error is the one passed on.
        script.insert("count", 3);
        ASSERT_TRUE(server.script("v1/book/tts", script));

        testing::internal::CaptureStdout();
        auto load = start(makeTask(QStringLiteral("失败的一句话：%1。").arg(row.name), false), makeSpeaker("aiqi"));
        for (int attempt = 1; attempt <= 3; ++attempt) {
            if (row.silent) {
                // The timeout timer runs from when the request is sent, so virtual time moves only
                // after the server has seen that attempt.
                ASSERT_TRUE(test_support::spinUntil([&] { return server.count("v1/book/tts") == attempt; }, 10000));
                time.advance(Request::kTimeoutMs);
            }
            ASSERT_TRUE(answered(attempt)) << attempt;
            if (attempt == 3)
                break;
            EXPECT_FALSE(load->done);
            // Between attempts, 1999 ms send nothing and the next millisecond sends the next try:
            // exactly two seconds apart.
            time.advance(1999);
            test_support::spinUntil([] { return false; }, 50);
            EXPECT_EQ(server.count("v1/book/tts"), attempt);
            time.advance(1);
        }
        ASSERT_TRUE(finished(load));
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(load->error);
        EXPECT_EQ(load->error->code(), row.code);
        if (!row.message.isEmpty()) {
            EXPECT_EQ(load->error->message(), row.message);
        }
        EXPECT_EQ(server.count("v1/book/tts"), 3);
        // A failed load leaves nothing in the cache.
        EXPECT_TRUE(platform.urlCache().isEmpty());
    }
}

TEST_F(TTSCloudPlatformTest, ARequestThatSucceedsOnItsThirdAttemptAnswersAndCachesItsUrl)
{
    // Only the first two requests fail, so the third attempt gets real audio.
    ASSERT_TRUE(server.script("v1/book/tts", {{"mode", "http500"}, {"count", 2}}));
    testing::internal::CaptureStdout();
    auto load = start(makeTask(QStringLiteral("第三次成功。"), false), makeSpeaker("aiqi"));
    ASSERT_TRUE(answered(1));
    time.advance(2000);
    ASSERT_TRUE(answered(2));
    time.advance(2000);
    ASSERT_TRUE(finished(load));
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(load->error) << load->error->text().toStdString();
    ASSERT_TRUE(load->url && !load->url->isEmpty());
    EXPECT_EQ(platform.urlCache().size(), 1);
    EXPECT_EQ(server.count("v1/book/tts"), 3);
}

TEST_F(TTSCloudPlatformTest, TheCacheIsCutToItsNewestEntriesPastItsLimit)
{
    // Entries stored one second apart, so each expires one second after the one before.
    for (int i = 0; i < 601; ++i) {
        platform._addUrlCache(QString::number(i), "aiqi", "http://a/" + QString::number(i));
        time.setNow(time.nowMs() + 1000);
    }
    EXPECT_EQ(platform.urlCache().size(), 601);
    testing::internal::CaptureStdout();
    platform._addUrlCache("601", "aiqi", "http://a/601");
    EXPECT_EQ(platform.urlCache().size(), 301);
    EXPECT_FALSE(platform._getUrlCache("300", "aiqi"));
    EXPECT_EQ(platform._getUrlCache("301", "aiqi"), "http://a/301");
    EXPECT_EQ(platform._getUrlCache("601", "aiqi"), "http://a/601");
    testing::internal::GetCapturedStdout();
}

// The cloud parts inside the engine: real requests to devserver, playback by a fake URL player
// on virtual time.
class TTSCloudEngineTest : public TTSCloudPlatformTest {
protected:
    std::unique_ptr<TTSService> engine;
    QList<QPair<int, QString>> failures;
    int completions = 0;
    // Every fake the factory makes, in order of creation; `last()` is the newest.
    QList<FakeUrlAudioPlayer *> urlPlayers;
    // Longer than the wait before the next request, as a sentence or two of speech is.
    qint64 playerDurationMs = 5000;

    void SetUp() override
    {
        TTSCloudPlatformTest::SetUp();
        // The factory captures `this`, so `playerDurationMs` is read each time a fake is made, not
        // once here.
        UrlAudioPlayer::setFactory([this](const QString &id) {
            auto fake = std::make_unique<FakeUrlAudioPlayer>(id);
            fake->defaultDurationMs = playerDurationMs;
            urlPlayers << fake.get();
            return fake;
        });
        // Installed after the factory, so the players the engine makes are fakes on virtual time.
        TTSAliYunPlatform::install();
        TTSAudioPlayer::install();
        engine = std::make_unique<TTSService>();
        engine->onSpeakFailed = [this](int code, const QString &message) { failures.append({code, message}); };
        engine->onSpeakCompleted = [this] { ++completions; };
        auto speaker = makeSpeaker("aiqi");
        speaker->rate = 1.0;
        // The speaker must be in place before any `speak`; `runVoid` waits for the coroutine to
        // end.
        ASSERT_TRUE(runVoid(engine->updateSpeaker(speaker)));
    }
    void TearDown() override
    {
        // Stop, destroy, then deliver deferred deletes so the URL players are gone before the
        // factory and parts are cleared for the next test.
        if (engine)
            engine->stop();
        engine.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TTSCloudParts::setPlatform({});
        TTSCloudParts::setPlayerMaker({});
        UrlAudioPlayer::setFactory({});
        TTSCloudPlatformTest::TearDown();
    }
    // One split text per sentence; the engine groups them into tasks itself.
    static TTSService::TextList texts(const QStringList &sentences)
    {
        TTSService::TextList list;
        for (const QString &sentence : sentences) {
            auto text = std::make_shared<TTSSplitText>();
            text->text = sentence;
            list << text;
        }
        return list;
    }
};

TEST_F(TTSCloudEngineTest, AnAnswerWithoutUrlEndsInTheEnginesFailureInsteadOfSilence)
{
    ASSERT_TRUE(server.script("v1/book/tts", {{"mode", "error"}, {"error", 0}, {"msg", "success"}}));
    testing::internal::CaptureStdout();
    engine->speak(texts({QStringLiteral("这一句没有声音。")}), 0, false);
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(test_support::spinUntil([&] { return !failures.isEmpty(); }, 2000));
    testing::internal::GetCapturedStdout();
    // The same code and message the audio player reports for a task with no usable source.
    EXPECT_EQ(failures, (QList<QPair<int, QString>>{{-2, QStringLiteral("播放错误")}}));
    EXPECT_TRUE(platform.urlCache().isEmpty());
    for (FakeUrlAudioPlayer *fake : urlPlayers)
        EXPECT_TRUE(fake->played.isEmpty());
}

TEST_F(TTSCloudEngineTest, AChapterIsFetchedAndPlayedTaskByTaskWithTheNextOneRequestedAfterItsWait)
{
    const QStringList sentences{
        QStringLiteral("第一段文字比较长，要读上好一会儿，才会轮到后面的那一段文字。"),
        QStringLiteral("第二段文字紧接着第一段，它在第一段开始发声以后再等两秒才去请求。"),
    };
    testing::internal::CaptureStdout();
    engine->speak(texts(sentences), 0, false);
    ASSERT_TRUE(answered(1));
    // The first task plays at once; its start (when the URL player has loaded it) asks for the
    // second, which waits 2 s first.
    ASSERT_FALSE(urlPlayers.isEmpty());
    // The first source becomes audible after `loadMs`; that start is what schedules the second
    // request two seconds later.
    time.advance(urlPlayers.last()->loadMs);
    ASSERT_EQ(urlPlayers.last()->played.size(), 1);
    EXPECT_EQ(server.count("v1/book/tts"), 1);
    time.advance(1999);
    test_support::spinUntil([] { return false; }, 50);
    EXPECT_EQ(server.count("v1/book/tts"), 1);
    time.advance(1);
    ASSERT_TRUE(answered(2));
    // The rest plays on virtual time.
    for (int i = 0; i < 100 && completions == 0 && failures.isEmpty(); ++i) {
        time.advance(500);
        test_support::spinUntil([] { return false; }, 5);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(completions, 1);
    const auto requests = server.requests("v1/book/tts");
    ASSERT_EQ(requests.size(), 2u);
    // Together the two requests carry the chapter's text exactly once, in order.
    EXPECT_EQ(requests[0].field("text") + requests[1].field("text"), sentences.join(QString()));
    EXPECT_EQ(urlPlayers.last()->played.size(), 2);
}

// The following task's request goes out at the latest when the task being heard has
// `kNextRequestLeadMs` left, so that its audio is there when that one ends and follows at once;
// a longer task still lets the request wait its 2 s, in which a newer start can drop it.
TEST_F(TTSCloudEngineTest, TheNextTasksAudioIsThereWhenTheCurrentOneEnds)
{
    // The case numbers depend on a lead of 1000 ms: the second request goes out after
    // min(max(firstMs − 1000, 0), 2000) ms. For 800 ms that is 0, for 2500 it is 1500, and for
    // 5000 the 2000 ms wait is shorter than 4000.
    static_assert(TTSService::kNextRequestLeadMs == 1000);
    struct Case {
        const char *name;
        qint64 firstMs;          // how long the first task is heard
        qint64 requestedAfterMs; // when, after the first is heard, the second is requested
    };
    const Case cases[] = {
        {"a heading shorter than the lead", 800, 0},
        {"a sentence shorter than the wait", 2500, 1500},
        {"a sentence longer than the wait", 5000, 2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engine->stop();
        platform.resetForTests();
        ASSERT_TRUE(server.reset());
        server.setClock(time.nowMs() / 1000);
        const int answers = counter->answers;
        // Set before `speak`, so the fake that plays the first task gets this length.
        playerDurationMs = c.firstMs;
        // The heading is a task of its own: the sentence after it does not fit beside it.
        engine->speak(texts({QStringLiteral("第一章 %1").arg(QString::fromUtf8(c.name)),
                             QStringLiteral("这一句很长，长到放不进第一个任务里面去，所以它要单独成为第二个任务，"
                                            "等第一个任务读完以后马上接着读。")}),
                      0, false);
        ASSERT_TRUE(answered(answers + 1));
        FakeUrlAudioPlayer *player = urlPlayers.last();
        ASSERT_EQ(player->played.size(), 1);
        // Raised only after the first source has started, so the second task's audio cannot end
        // during the check.
        player->defaultDurationMs = 20000;
        // Heard from its first position on.
        time.advance(player->loadMs);
        if (c.requestedAfterMs > 0) {
            // One tick before the expected moment no second request may have gone out; the next
            // tick sends it.
            time.advance(c.requestedAfterMs - player->tickMs);
            test_support::spinUntil([] { return false; }, 50);
            EXPECT_EQ(server.count("v1/book/tts"), 1) << "requested too early";
            time.advance(player->tickMs);
        }
        ASSERT_TRUE(answered(answers + 2)) << "the second task was not requested in time";
        EXPECT_EQ(player->played.size(), 1);
        // The first ends: the second follows at the same moment.
        time.advance(c.firstMs - c.requestedAfterMs);
        test_support::spinUntil([&] { return player->played.size() == 2; }, 200);
        EXPECT_EQ(player->played.size(), 2) << "the second task was not ready when the first ended";
        EXPECT_TRUE(failures.isEmpty());
    }
}

} // namespace
