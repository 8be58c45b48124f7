#include "UrlAudioPlayerFixture.h"

#include <gtest/gtest.h>

namespace {

using url_audio_test::QtUrlAudioPlayerTest;

// The speech engine gives the rate just after each source, and the listener may change it while
// paused: the backend applies neither a rate given before the source has loaded nor one it takes
// for its current rate, and a paused pipeline that has played is not to be seeked for a new one.
TEST_F(QtUrlAudioPlayerTest, ARateGivenAsTheSourceStartsOrWhilePausedIsTheRateItPlaysAt)
{
    const auto problem = noBackend();
    ASSERT_FALSE(problem) << problem->toStdString() << " (scripts/setup.sh installs what it needs)";
    const QString url = audioUrl(QStringLiteral("小草发芽了，燕子飞回来了，我们一起去公园里散步，看见很多很多的花。"));
    ASSERT_TRUE(url.startsWith(server.baseUrl())) << url.toStdString();

    QtUrlAudioPlayer player(QStringLiteral("book_tts"));
    Heard heard(player);

    // Two sources in a row, each given the same rate as it starts, as the engine does.
    for (int source = 1; source <= 2; ++source) {
        SCOPED_TRACE(source);
        heard.positions.clear();
        heard.states.clear();
        player.play(QUrl(url));
        player.setPlaybackRate(2.0);
        ASSERT_TRUE(test_support::spinUntil([&] { return !heard.positions.isEmpty() && heard.positions.last().second >= 2400; }, 20000))
            << "the audio did not play: " << heard.states.join(' ').toStdString() << " " << heard.errors.join(", ").toStdString();
        ASSERT_GT(heard.duration, 3000) << "too short to hear a rate change";
        EXPECT_GT(fastestSpeed(heard.positions, 0), 1.6)
            << "the rate given as the source started was not applied: " << describe(heard.positions);
    }

    player.pause();
    ASSERT_TRUE(test_support::spinUntil([&] { return heard.states.contains("paused"); }, 5000)) << heard.states.join(' ').toStdString();
    test_support::spinUntil([] { return false; }, 200);
    const qint64 pausedAt = heard.positions.last().second;
    player.setPlaybackRate(1.0);
    const qsizetype before = heard.positions.size();
    test_support::spinUntil([] { return false; }, 500);
    EXPECT_EQ(heard.positions.size(), before) << "the paused source moved on at the rate change";
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing paused");

    player.resume();
    heard.untilEnd("the resume");
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(heard.errors.isEmpty()) << heard.errors.join(", ").toStdString();
    EXPECT_EQ(heard.states.join(' ').toStdString(), "playing paused playing completed");
    EXPECT_EQ(heard.completed, 1);
    ASSERT_GT(heard.positions.size(), before + 2) << "no position after the resume";
    EXPECT_GE(heard.positions.at(before).second, pausedAt - 100) << "the resume did not go on from where it was";
    expectNoJumpBack(heard.positions, before);
    EXPECT_LT(speed(heard.positions, before), 1.4) << "still at the rate before the pause: " << describe(heard.positions);
}

} // namespace
