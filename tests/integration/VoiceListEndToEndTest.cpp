#include "AppProcess.h"
#include "AudioRecording.h"
#include "DevServerProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using audio_recording::measure;
using audio_recording::Recorder;
using test_support::envPath;

namespace {

const QString kTitle = QStringLiteral("听风小书");

QString bookText()
{
    return kTitle + QStringLiteral("\n第一章 风起\n风从山那边吹过来。树叶沙沙地响。小鸟飞回了窝里。\n"
                                   "第二章 雨落\n雨点落在屋顶上。我们坐在窗前听雨。\n");
}

// The user presses the speech button with the devserver's catalogue: the voice list opens with
// its guide, the guide plays a demo, a voice is chosen, and the book is read aloud with it.
TEST(VoiceListEndToEndTest, TheSpeechButtonOpensTheListWhereADemoIsHeardAndTheChosenVoiceReadsTheBook)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "parec", "pactl", "pulseaudio", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    const QByteArray key = QByteArray("a-test-signing-key-of-32-bytes!!").toBase64();
    devserver::Process server;
    const std::optional<QString> problem = server.start(key);
    ASSERT_FALSE(problem) << problem->toStdString();
    // No newer version on offer, whose dialog would cover the window. Beside the cloud voice the
    // catalogue holds one spoken by the synthesiser ("yue"), which needs no login.
    ASSERT_TRUE(server.config({{"onlineVersion", "0.0.1"}}));
    ASSERT_TRUE(server.useCatalogue(QStringLiteral("platforms")));
    Home home({{"kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}}}});
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(Home::write(home.configFile("settings.json"), server.appSettings(key)));
    const QString book = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(book.isEmpty());

    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    // The speech controller knows the cloud voices once the catalogue has been answered.
    ASSERT_TRUE(test_support::spinUntil(
        [&] {
            for (const devserver::Recorded &request : server.requests("v1/book/skuList")) {
                if (request.answered() && request.error() == 0)
                    return true;
            }
            return false;
        },
        20000))
        << app.output().toStdString();
    app.runFor(500);
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);

    // The speech button, 20 from the right and the bottom: the list opens instead of speech.
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 20 - 24, size->height() - 20 - 24));
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/" + kTitle + ".txt", at, 10000))
        << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("voice_choose.expose.expose_voice_choose.book-0721", at, 10000))
        << app.output().mid(at).toStdString();
    app.runFor(1500);
    screenshot("voice_list_e2e_1_guide.png");
    EXPECT_FALSE(app.output().mid(at).contains("[TTS]:>>>>>>>>>>>> START"));

    // The dialog, 632 by 500, in the middle of the window.
    const int left = (size->width() - 632) / 2;
    const int top = (size->height() - 500) / 2;
    const QString recording = home.scratchFile("null-sink.raw");
    Recorder recorder(recording);
    ASSERT_TRUE(recorder.started()) << "parec did not start";

    // The guide's listen picture plays the first female voice's demo, which is heard.
    at = app.mark();
    ASSERT_TRUE(app.click(left + 43 + 45, top + 500 - 109 - 19));
    ASSERT_TRUE(app.waitForOutput("[Voice]play demo/aiqi", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[Voice]demo complete", at, 20000)) << app.output().mid(at).toStdString();
    const qint64 demoEnd = QFileInfo(recording).size();
    EXPECT_GT(measure(recording).rms, 300.0) << "the demo was not heard";
    screenshot("voice_list_e2e_2_after_demo.png");

    // The second card of "女声", the catalogue's "粤语", is chosen by its "立即使用" button, which
    // shows while the pointer is over the card's picture; then the list is closed by its icon.
    const int cardX = left + 20 + 136 + 16;
    const int cardY = top + 56 + 144 + (10 + 20 + 8 + 56) + (10 + 20 + 8);
    ASSERT_TRUE(app.click(cardX + 10, cardY + 5));
    app.runFor(300);
    screenshot("voice_list_e2e_3_hover.png");
    at = app.mark();
    ASSERT_TRUE(app.click(cardX + 68, cardY + 44 + 13));
    ASSERT_TRUE(app.waitForOutput("[Voice]select voice/yue", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[TTS]setSpeaker:yue", at, 10000)) << app.output().mid(at).toStdString();
    app.runFor(500);
    screenshot("voice_list_e2e_4_chosen.png");
    ASSERT_TRUE(app.click(left + 16, top + 16));
    app.runFor(500);

    // The speech button now reads the book with the chosen voice.
    at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 20 - 24, size->height() - 20 - 24));
    ASSERT_TRUE(app.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", at, 10000))
        << app.output().mid(at).toStdString();
    EXPECT_FALSE(app.output().mid(at).contains("[Voice]show voice list"));
    EXPECT_FALSE(app.output().mid(at).contains("[TTS]setSpeaker:")) << "the chosen voice was not kept";
    ASSERT_TRUE(app.waitForOutput("[TTS]:complete - ", at, 30000)) << app.output().mid(at).toStdString();
    screenshot("voice_list_e2e_5_reading.png");
    recorder.stop();

    // The settings panel's "全部" opens the list as well, without the guide now. The panel's
    // button is 190 from the title bar's right edge; its first-time guide goes with a tap on its
    // picture; "全部" ends the voice section's head, 16 from the panel's right edge.
    at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("top_menu.click.click_setting.book-0607", at, 10000)) << app.output().mid(at).toStdString();
    app.runFor(800);
    ASSERT_TRUE(app.click(size->width() - 222 - 10 - 107, 197 + 71));
    app.runFor(400);
    at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 16 - 18, 52 + 56 + 1 + 22));
    ASSERT_TRUE(app.waitForOutput("setting.click.click_voice_all.book-0607", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/" + kTitle + ".txt", at, 10000)) << app.output().mid(at).toStdString();
    app.runFor(800);
    screenshot("voice_list_e2e_6_from_settings.png");
    ASSERT_TRUE(app.click(left + 16, top + 16));
    app.stop();
    const auto speech = measure(recording, demoEnd);
    EXPECT_GT(speech.rms, 300.0) << "the book was not heard";
    EXPECT_GE(speech.audibleTenths, 10) << "less than a second of speech was heard";
}

} // namespace
