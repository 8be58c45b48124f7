#include "AppProcess.h"
#include "AudioRecording.h"
#include "CloudVoiceSteps.h"
#include "DevServerProcess.h"
#include "TestSupport.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using app_process::Home;
using app_process::screenshot;
using audio_recording::measure;
using audio_recording::Recorder;

constexpr int kStallSeconds = 5;

const QRegularExpression kRateLine(QStringLiteral(R"(\[TTS\]:setRate:([0-9.]+))"));

class CloudSpeechEndToEndTest : public CloudVoiceSteps {
protected:
    // `change` sets a new rate while the cloud voice speaks. Speech goes on: what was being spoken
    // is heard on at the new rate, and the task after it is asked for and played. Call it through
    // ASSERT_NO_FATAL_FAILURE: its own ASSERTs, and `change`'s, end only this helper.
    void expectSpeechGoesOnAfter(devserver::Process &server, const char *what, const std::function<void()> &change)
    {
        SCOPED_TRACE(what);
        const qsizetype at = app->mark();
        const int asked = server.count("v1/book/tts");
        ASSERT_NO_FATAL_FAILURE(change());
        ASSERT_TRUE(app->waitUntil([&](const QString &out) { return kRateLine.match(out.mid(at)).hasMatch(); }, 10000))
            << "no rate change\n" << app->output().mid(at).toStdString();
        const QString rate = kRateLine.match(app->output().mid(at)).captured(1);
        EXPECT_TRUE(app->output().mid(at).contains("[TTS]:setRate-player:" + rate))
            << "the rate did not reach the cloud player\n" << app->output().mid(at).toStdString();
        const qint64 changedAt = recorded();
        // Silent this long with speech neither ended nor gone on: stalled.
        const qint64 quiet = qint64(kStallSeconds) * audio_recording::kRecordRate * 2;
        const auto stalled = [&] {
            const qint64 now = recorded();
            return now - changedAt > quiet && measure(recording, now - quiet, now).audibleTenths == 0;
        };
        // The task being heard ends, the next one is played, and a later one is asked for.
        const bool wentOn = app->waitUntil(
            [&](const QString &out) {
                const QString since = out.mid(at);
                const qsizetype next = since.indexOf("[TTS]:complete - schedule next");
                return since.contains("[TTS]:>>>>>>>>>>>> END") || since.contains("播放错误") || stalled()
                    || (next >= 0 && since.indexOf("[TTS]:schedule - ", next) >= 0
                        && server.count("v1/book/tts") > asked);
            },
            90000);
        const QString since = app->output().mid(at);
        ASSERT_FALSE(stalled()) << "speech stalled after the rate change: silent for " << kStallSeconds
                                << " s, yet neither ended nor gone on\n" << speechLog().toStdString();
        EXPECT_FALSE(since.contains("[TTS]:>>>>>>>>>>>> END")) << "speech ended at the rate change\n" << speechLog().toStdString();
        EXPECT_FALSE(since.contains("播放错误")) << since.toStdString();
        EXPECT_FALSE(since.contains("[TTS]:state changed - TTSPlayerState.stopped")) << since.toStdString();
        EXPECT_TRUE(wentOn) << "no next task after the rate change; the highlight moved "
                            << since.count("[ReaderViewModel] update speech progress") << " times since\n"
                            << speechLog().toStdString();
        EXPECT_GT(server.count("v1/book/tts"), asked) << "no further v1/book/tts request";
        // Heard before the change and after it, from the task it came in as from the next.
        EXPECT_GE(measure(recording, heardFrom, changedAt).audibleTenths, 5) << "silent before the change";
        test_support::spinUntil(
            [&] {
                const auto heard = measure(recording, changedAt, recorded());
                return heard.rms > 300.0 && heard.audibleTenths >= 10;
            },
            30000);
        const auto after = measure(recording, changedAt, recorded());
        EXPECT_GT(after.rms, 300.0) << "silent after the change";
        EXPECT_GE(after.audibleTenths, 10) << "less than a second heard after the change, over "
                                           << after.seconds << " s";
        heardFrom = recorded();
    }

    // Whether the voice grid's picture centred at `centre` is drawn: neither the placeholder's
    // grey nor the panel showing through.
    static bool pictureAt(const QImage &image, const QPoint &centre)
    {
        const QColor shown = image.pixelColor(centre);
        return shown != QColor("#EEEEEE") && shown != image.pixelColor(kWidth - 222 + 8, centre.y());
    }
    void expectPictureAt(const QImage &image, const QPoint &centre, const char *which)
    {
        const QColor shown = image.pixelColor(centre);
        const QColor panel = image.pixelColor(kWidth - 222 + 8, centre.y());
        EXPECT_NE(shown, QColor("#EEEEEE")) << which << ": an empty grey disc";
        EXPECT_NE(shown, panel) << which << ": no picture";
    }

    // Where the recording of the speech before the next change begins.
    qint64 heardFrom = 0;
};

// Logged in against devserver with the cloud voice chosen in the settings panel, the book is read
// aloud; the rate changes by the shortcut, the panel's slider and the mini window's speed panel
// while it speaks, and speech goes on each time.
TEST_F(CloudSpeechEndToEndTest, ACloudVoiceGoesOnSpeakingAtEachRateChangeWhileItSpeaks)
{
    devserver::Process server;
    std::optional<Home> home;
    QString book;
    prepare(server, home, QStringLiteral("云声小书.txt"), book);
    if (HasFatalFailure())
        return;
    start(*home, book);
    if (HasFatalFailure())
        return;
    // The catalogue in the views: its voices can be chosen.
    ASSERT_TRUE(app->waitForOutput("[Voice]voice list fetched")) << app->output().toStdString();
    ASSERT_NO_FATAL_FAILURE(openSettings());

    // The cloud voice asks for the login; once logged in it is chosen.
    ASSERT_NO_FATAL_FAILURE(chooseCloudVoiceWithLogin(server, "cloud_speech_e2e_1_login.png"));
    // The grid, built anew for the new speaker, shows the system voice's picture and the cloud
    // voice's once their pictures have loaded.
    const QPoint firstVoice(kWidth - 222 + 16 + 34, firstCloudVoice.y());
    const QImage grid = waitFor(
        "the voices' pictures drawn",
        [&](const QImage &shot) { return pictureAt(shot, firstVoice) && pictureAt(shot, firstCloudVoice); },
        QRect(kWidth - 222, 52, 222, kHeight - 52));
    screenshot("cloud_speech_e2e_2_voice_chosen.png");
    ASSERT_FALSE(grid.isNull());
    ASSERT_NO_FATAL_FAILURE(expectPictureAt(grid, firstVoice, "the first voice"));
    ASSERT_NO_FATAL_FAILURE(expectPictureAt(grid, firstCloudVoice, "the chosen cloud voice"));

    // The reading area takes the click that closes the panel; Space reads the book aloud.
    recording = home->scratchFile("own-sink.raw");
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";
    ASSERT_NO_FATAL_FAILURE(readAloudAndHear());
    EXPECT_GE(server.count("v1/book/tts"), 1);

    ASSERT_NO_FATAL_FAILURE(
        expectSpeechGoesOnAfter(server, "Control+Up", [&] { ASSERT_TRUE(app->keys({"ctrl+Up"})); }));
    screenshot("cloud_speech_e2e_3_after_shortcut.png");

    // The settings panel's slider, tapped near its right end (the panel's guide was seen).
    qsizetype at = app->mark();
    ASSERT_TRUE(app->click(kWidth - 190 - 12, 26));
    ASSERT_TRUE(app->waitForOutput("top_menu.click.click_setting.book-0607", at, 10000))
        << app->output().mid(at).toStdString();
    ASSERT_TRUE(app->waitForOutput("[RightSidebar] opened settings", at)) << app->output().mid(at).toStdString();
    ASSERT_FALSE(waitFor("the settings panel at rest", {}, QRect(kWidth - 222, 52, 222, kHeight - 52)).isNull());
    ASSERT_NO_FATAL_FAILURE(expectSpeechGoesOnAfter(server, "the settings panel's 语速 slider", [&] {
        ASSERT_TRUE(app->click(kWidth - 40, 52 + 56 + 45 + 160 + 18));
    }));
    screenshot("cloud_speech_e2e_4_after_slider.png");

    // The mini window's speed panel: the title bar's mini window button (270 from the right),
    // "语速" on the bar, then a tap on the panel's slider three quarters of the way down.
    at = app->mark();
    ASSERT_TRUE(app->click((kWidth - 222) / 2, 500));
    ASSERT_TRUE(app->waitForOutput("[RightSidebar] closed", at)) << app->output().mid(at).toStdString();
    at = app->mark();
    ASSERT_TRUE(app->click(kWidth - 270 - 12, 26));
    ASSERT_TRUE(app->waitForOutput("[PageManager] switch page(/home/float", at, 10000))
        << app->output().mid(at).toStdString();
    // The mini window at `size`, drawn as `ready` says, and the panel above its bar (whose speech
    // progress moves) at rest.
    const auto miniDrawn = [&](const QSize &size, const QString &what, const std::function<bool(const QImage &)> &ready) {
        const std::optional<QRect> shown = app->waitForShownSize(size);
        ASSERT_TRUE(shown && shown->size() == size) << what.toStdString() << "\n" << app->output().mid(at).toStdString();
        const QRect above(0, 0, size.width(), size.height() - 48);
        const app_process::Seen seen = app_process::waitForPicture(
            *app, {.what = what, .ready = ready, .still = above, .window = app->shownWindow()});
        ASSERT_TRUE(seen) << seen.failure.toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(miniDrawn(QSize(220, 48), QStringLiteral("the mini window's bar drawn"), app_process::miniBarDrawn));
    const auto clickMini = [&](int x, int y) {
        const QString window = app->shownWindow();
        return !window.isEmpty()
            && bool(app_process::xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y),
                                          "click", "1"}));
    };
    ASSERT_TRUE(clickMini(61, 24));
    ASSERT_NO_FATAL_FAILURE(miniDrawn(QSize(220, 165), QStringLiteral("the speed panel drawn"), {}));
    screenshot("cloud_speech_e2e_5_speed_panel.png");
    // In the window of 220 by 165, the slider runs from 14 to 118 down at 51 across.
    ASSERT_NO_FATAL_FAILURE(expectSpeechGoesOnAfter(server, "the mini window's speed panel",
                                                    [&] { ASSERT_TRUE(clickMini(51, 14 + 104 * 3 / 4)); }));
    EXPECT_TRUE(app->output().contains("mini.choose.choose_speed.book-0607"));
    screenshot("cloud_speech_e2e_6_after_mini_window.png");
    recorder.stop();
    app->stop();

    // The rates were those of the three controls, kept for the voice.
    QStringList rates;
    for (auto it = kRateLine.globalMatch(app->output()); it.hasNext();)
        rates << it.next().captured(1);
    EXPECT_EQ(rates.size(), 3) << rates.join(' ').toStdString();
}

} // namespace
