#include "UrlAudioPlayerFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using url_audio_test::QtUrlAudioPlayerTest;

// The GStreamer backend applies a rate by seeking, and an http source cannot seek on a server that
// answers no ranges (devserver, like many): the rate change ended the audio in an error. From the
// fetched file, the seek in a playing pipeline now and then left the sink's clock wrong: the source
// went on reporting positions while nothing of it was heard, mostly at the first changes of a
// source. So several sources take several changes each, and each change must be heard on the null
// sink, within a short silence, from where the source was.
TEST_F(QtUrlAudioPlayerTest, RateChangesWhileADevserverUrlPlaysGoOnFromThereAtEachNewRateAndAreHeard)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"
                                                "河边的柳树长出了新的叶子，小朋友们在草地上放风筝。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();
    Sink sink;
    ASSERT_TRUE(sink.recorder.started()) << "parec did not start";

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);
    // Each change differs from the rate before it, which the next source starts at.
    const std::vector<std::vector<double>> sources = {
        {1.5, 0.8, 2.0}, {1.2, 1.7, 1.0}, {1.6, 0.9, 2.0}, {1.3, 1.9, 1.1}, {1.5, 0.8, 1.8}};
    for (std::size_t source = 0; source < sources.size(); ++source) {
        SCOPED_TRACE("source " + std::to_string(source + 1));
        heard.positions.clear();
        heard.states.clear();
        const qint64 startedFrom = sink.bytes();
        player.play(QUrl(url));
        ASSERT_TRUE(test_support::spinUntil(
            [&] {
                return !heard.positions.isEmpty() && heard.positions.last().second >= 800
                    && sink.audibleTenthsSince(startedFrom) >= 3;
            },
            20000))
            << "the audio was not heard: " << heard.states.join(' ').toStdString() << " "
            << heard.errors.join(", ").toStdString();
        ASSERT_GT(heard.duration, 8000) << "too short to hear all the rate changes";

        for (const double rate : sources[source]) {
            SCOPED_TRACE(rate);
            const qsizetype before = heard.positions.size();
            const qint64 changedAt = heard.positions.last().second;
            const qint64 heardFrom = sink.bytes();
            player.setPlaybackRate(rate);
            // On from there, and heard again, before the next change.
            const auto wentOn = [&] {
                return heard.positions.last().second >= changedAt + 500 && sink.audibleTenthsSince(heardFrom) >= 3;
            };
            ASSERT_TRUE(test_support::spinUntil(
                [&] {
                    return wentOn() || heard.completed > 0 || !heard.errors.isEmpty() || sink.silentSince(heardFrom);
                },
                20000))
                << "neither on nor stalled within 20 s";
            ASSERT_TRUE(heard.errors.isEmpty())
                << "the rate change ended the audio: " << heard.errors.join(", ").toStdString();
            ASSERT_EQ(heard.completed, 0) << "the audio ended before the rate change was heard";
            ASSERT_FALSE(sink.silentSince(heardFrom) && !wentOn())
                << "the audio stalled after the change: nothing heard for " << kSilentMs << " ms, the last position "
                << heard.positions.last().second << " of " << heard.duration << " ms";
            ASSERT_GT(heard.positions.size(), before) << "no position after the rate change";
            EXPECT_GE(heard.positions.at(before).second, changedAt - 100) << "not from where it was";
        }
    }

    // The last source is heard on to its end at the last rate.
    const qsizetype last = heard.positions.size();
    heard.untilEnd("the last rate change", &sink, sink.bytes());
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(heard.errors.isEmpty()) << "the rate change ended the audio: " << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.completed, 1);
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing completed") << "a rate change stopped the source";
    expectNoJumpBack(heard.positions, 0);
    EXPECT_GE(heard.positions.last().second, heard.duration - 300);
    // Faster than the clock: 1.8 audio seconds a second where nothing starved the sound server.
    ASSERT_GT(heard.positions.size(), last + 2) << "no position after the last rate change";
    EXPECT_GT(fastestSpeed(heard.positions, last), 1.4) << "not faster after the last change: " << describe(heard.positions);
}

} // namespace
