#include "AppProcess.h"
#include "AudioRecording.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using app_process::xdotool;
using audio_recording::measure;
using audio_recording::Recorder;
using test_support::envPath;
using test_support::openToOthers;

namespace {

const QString kTitle = QStringLiteral("听风小书");

QString bookText()
{
    return kTitle + QStringLiteral("\n第一章 风起\n风从山那边吹过来。树叶沙沙地响。小鸟飞回了窝里。\n"
                                   "第二章 雨落\n雨点落在屋顶上。我们坐在窗前听雨。\n");
}

const QByteArray kKey = QByteArray("a-test-signing-key-of-32-bytes!!").toBase64();

// Waits until devserver has answered the voice catalogue: the speech controller then knows the
// cloud voices.
bool catalogueAnswered(devserver::Process &server)
{
    return test_support::spinUntil(
        [&] {
            for (const devserver::Recorded &request : server.requests("v1/book/skuList")) {
                if (request.answered() && request.error() == 0)
                    return true;
            }
            return false;
        },
        20000);
}

// A first session in a home that holds nothing yet: a book imported and read aloud, then, at the
// next start with the devserver's catalogue, the voice pictures shown. Every folder and file the
// app made (its configuration, the reading positions, the descriptions, the lock, the device id,
// the caches and the pictures' disk cache) was the user's alone from its creation: no start
// had anything to narrow.
TEST(VoiceListEndToEndTest, AFirstSessionMakesEveryFolderAndFileOfOursForTheUserAloneFromTheStart)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "pactl", "pulseaudio", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    QTemporaryDir fresh;
    ASSERT_TRUE(fresh.isValid());
    const QDir top(fresh.path());
    ASSERT_TRUE(top.mkdir("home") && top.mkdir("books"));
    const QDir home(top.filePath("home"));
    const QString config = home.filePath(".config/quorvel");
    const auto addBook = [&](const QString &title) {
        const QString path = top.filePath("books/" + title + ".txt");
        return Home::write(path, (title + QStringLiteral("\n第一章 风起\n风从山那边吹过来。树叶沙沙地响。\n")).toUtf8())
            ? path : QString();
    };
    const QString program = QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");

    // The first start: the book is imported and opened, its place saved, and Space reads it
    // aloud (the first-run guide, which covers the window, leaves the keys to the reader).
    const QString firstBook = addBook(kTitle);
    ASSERT_FALSE(firstBook.isEmpty());
    App first(program, home.path(), {firstBook});
    ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
    ASSERT_TRUE(test_support::spinUntil([&] { return !QDir(config + "/positions").isEmpty(QDir::Files); }, 20000))
        << "no position was saved\n" << first.output().toStdString();
    const QString lock = config + "/instance.lock";
    ASSERT_TRUE(QFileInfo::exists(lock)) << "no lock is held";
    EXPECT_EQ(openToOthers(lock), "");
    qsizetype at = first.mark();
    ASSERT_TRUE(first.keys({"space"}));
    ASSERT_TRUE(first.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", at, 20000))
        << first.output().mid(at).toStdString();
    ASSERT_TRUE(first.waitForOutput("[TTS]:complete - ", at, 30000)) << first.output().mid(at).toStdString();
    screenshot("first_session_1_read_aloud.png");
    first.stop();

    // The next start, told to use devserver as the README says (the user's settings file, and an
    // entry of the preferences added while the app is closed), and past the first-run guide.
    devserver::Process server;
    const std::optional<QString> problem = server.start(kKey);
    ASSERT_FALSE(problem) << problem->toStdString();
    ASSERT_TRUE(server.config({{"onlineVersion", "0.0.1"}}));
    ASSERT_TRUE(server.useCatalogue(QStringLiteral("platforms")));
    const QString settings = config + "/settings.json";
    ASSERT_TRUE(Home::write(settings, server.appSettings(kKey)));
    ASSERT_TRUE(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile preferences(config + "/preferences.json");
    ASSERT_TRUE(preferences.open(QIODevice::ReadWrite));
    QJsonObject stored = QJsonDocument::fromJson(preferences.readAll()).object();
    QJsonObject entries = stored["entries"].toObject();
    entries["kDevDomain"] = QJsonObject{{"type", "bool"}, {"value", true}};
    entries["kAppFirstGuideKey"] = QJsonObject{{"type", "int"}, {"value", "1"}};
    stored["entries"] = entries;
    const QByteArray written = QJsonDocument(stored).toJson();
    ASSERT_TRUE(preferences.resize(0) && preferences.seek(0) && preferences.write(written) == written.size());
    preferences.close();

    const QString secondBook = addBook(QStringLiteral("看图小书"));
    ASSERT_FALSE(secondBook.isEmpty());
    App second(program, home.path(), {secondBook});
    ASSERT_TRUE(second.waitForImportedBook()) << second.output().toStdString();
    ASSERT_TRUE(catalogueAnswered(server)) << second.output().toStdString();
    const std::optional<QSize> size = second.windowSize();
    ASSERT_TRUE(size);
    // The speech button opens the voice list, whose voices show their pictures from devserver.
    at = second.mark();
    ASSERT_TRUE(second.click(size->width() - 20 - 24, size->height() - 20 - 24));
    ASSERT_TRUE(second.waitForOutput("[Voice]show voice list/", at, 10000)) << second.output().mid(at).toStdString();
    const QString images = home.filePath(".cache/quorvel/images");
    const auto picturesKept = [&] {
        QDirIterator kept(images + "/data8", QDir::Files, QDirIterator::Subdirectories);
        return kept.hasNext();
    };
    ASSERT_TRUE(test_support::spinUntil(picturesKept, 20000))
        << "no voice picture reached the disk cache\n" << second.output().mid(at).toStdString();
    screenshot("first_session_2_voice_pictures.png");
    second.stop();

    for (const QString &made : {config, config + "/positions", config + "/preferences.d", images,
                                home.filePath(".local/share/cn.fenmoor.book")})
        EXPECT_TRUE(QFileInfo(made).isDir()) << "the session made no " << made.toStdString();
    for (const QString &ours : {config, home.filePath(".local/share/quorvel"), home.filePath(".local/share/cn.fenmoor.book"),
                                home.filePath(".cache/quorvel")}) {
        if (QFileInfo::exists(ours)) {
            EXPECT_EQ(openToOthers(ours), "");
        }
    }
    EXPECT_FALSE(first.output().contains("narrowed the rights")) << first.output().toStdString();
    EXPECT_FALSE(second.output().contains("narrowed the rights")) << second.output().toStdString();
}

// The user presses the speech button with the devserver's catalogue: the voice list opens with
// its guide, the guide plays a demo, a voice is chosen, and the book is read aloud with it.
TEST(VoiceListEndToEndTest, TheSpeechButtonOpensTheListWhereADemoIsHeardAndTheChosenVoiceReadsTheBook)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "parec", "pactl", "pulseaudio", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    const QByteArray &key = kKey;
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
    ASSERT_TRUE(catalogueAnswered(server)) << app.output().toStdString();
    // The catalogue in the views: the speech button offers its voices.
    ASSERT_TRUE(app.waitForOutput("[Voice]voice list fetched")) << app.output().toStdString();
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);
    // The dialog, 632 by 500, in the middle of the window.
    const int left = (size->width() - 632) / 2;
    const int top = (size->height() - 500) / 2;
    const QRect dialog(left, top, 632, 500);
    // The window's picture once `ready` holds and the dialog's place has come to rest.
    const auto dialogShows = [&](const QString &what, const std::function<bool(const QImage &)> &ready) {
        const app_process::Seen seen = app_process::waitForPicture(app, {.what = what, .ready = ready, .still = dialog});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        return seen.image;
    };
    const QImage before = dialogShows("the book at rest", {});
    ASSERT_FALSE(before.isNull());

    // The speech button, 20 from the right and the bottom: the list opens instead of speech.
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 20 - 24, size->height() - 20 - 24));
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/" + kTitle + ".txt", at, 10000))
        << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("voice_choose.expose.expose_voice_choose.book-0721", at, 10000))
        << app.output().mid(at).toStdString();
    QImage shown = dialogShows("the voice list with its guide drawn", app_process::changedFrom(before, dialog, 10));
    ASSERT_FALSE(shown.isNull());
    screenshot("voice_list_e2e_1_guide.png");
    // Speech would have started with the click, long before the list is drawn at rest.
    EXPECT_FALSE(app.output().mid(at).contains("[TTS]:>>>>>>>>>>>> START"));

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
    const QImage away = app_process::grabWindow(app.visibleWindow());
    ASSERT_FALSE(away.isNull());
    ASSERT_TRUE(app.click(cardX + 10, cardY + 5));
    shown = dialogShows("the card's button under the pointer", app_process::changedFrom(away, QRect(cardX, cardY + 44, 136, 26)));
    ASSERT_FALSE(shown.isNull());
    screenshot("voice_list_e2e_3_hover.png");
    at = app.mark();
    ASSERT_TRUE(app.click(cardX + 68, cardY + 44 + 13));
    ASSERT_TRUE(app.waitForOutput("[Voice]select voice/yue", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[TTS]setSpeaker:yue", at, 10000)) << app.output().mid(at).toStdString();
    shown = dialogShows("the voice list showing the choice", {});
    ASSERT_FALSE(shown.isNull());
    screenshot("voice_list_e2e_4_chosen.png");
    ASSERT_TRUE(app.click(left + 16, top + 16));
    ASSERT_FALSE(dialogShows("the voice list closed", app_process::changedFrom(shown, dialog, 10)).isNull());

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
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", at)) << app.output().mid(at).toStdString();
    const QRect whole(QPoint(0, 0), *size);
    ASSERT_TRUE(app_process::waitForPicture(app, {.what = "the settings guide", .ready = app_process::settingsGuideShown, .still = whole}));
    ASSERT_TRUE(app.click(size->width() - 222 - 10 - 107, 197 + 71));
    shown = app_process::waitForPicture(
                app, {.what = "the settings guide closed",
                      .ready = [](const QImage &shot) { return !app_process::settingsGuideShown(shot); },
                      .still = whole})
                .image;
    ASSERT_FALSE(shown.isNull()) << "the settings guide stayed";
    at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 16 - 18, 52 + 56 + 1 + 22));
    ASSERT_TRUE(app.waitForOutput("setting.click.click_voice_all.book-0607", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/" + kTitle + ".txt", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_FALSE(dialogShows("the voice list drawn over the panel", app_process::changedFrom(shown, dialog, 10)).isNull());
    screenshot("voice_list_e2e_6_from_settings.png");
    ASSERT_TRUE(app.click(left + 16, top + 16));
    app.stop();
    const auto speech = measure(recording, demoEnd);
    EXPECT_GT(speech.rms, 300.0) << "the book was not heard";
    EXPECT_GE(speech.audibleTenths, 10) << "less than a second of speech was heard";
}

// A catalogue larger than the dialog shows: 30 female voices, then male and child ones, so the
// list below the rows scrolls too. The list opens from the settings panel's "全部"; a drag and an
// ordinary wheel over the female row move it sideways, one card a notch, until its last voice;
// the next notch scrolls the list.
TEST(VoiceListEndToEndTest, AnOrdinaryWheelOrADragOverARowReachesItsLastVoiceThenScrollsTheList)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    devserver::Process server;
    const std::optional<QString> problem = server.start(kKey);
    ASSERT_FALSE(problem) << problem->toStdString();
    ASSERT_TRUE(server.config({{"onlineVersion", "0.0.1"}}));
    QJsonArray voices;
    const auto add = [&voices](int count, int sex, const QString &name) {
        for (int i = 1; i <= count; ++i)
            voices.append(QJsonObject{{"voiceId", QStringLiteral("v%1_%2").arg(sex).arg(i)},
                                      {"voiceName", name + QString::number(i)},
                                      {"voiceDesc", QStringLiteral("第%1号").arg(i)},
                                      {"sex", sex},
                                      {"ttsPlatform", 1},
                                      {"voiceSpeed", 1.0}});
    };
    add(30, 2, QStringLiteral("女声"));
    add(12, 1, QStringLiteral("男声"));
    add(8, 3, QStringLiteral("童声"));
    ASSERT_TRUE(server.script("v1/book/skuList", QJsonObject{{"mode", "answer"}, {"count", -1},
                                                             {"data", QJsonObject{{"voiceList", voices}}}}));
    Home home({{"kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}}},
               {"kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}}},
               {"kBookVoiceListShowedKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(Home::write(home.configFile("settings.json"), server.appSettings(kKey)));
    const QString book = home.addBook(kTitle + ".txt", bookText());
    ASSERT_FALSE(book.isEmpty());

    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    ASSERT_TRUE(catalogueAnswered(server)) << app.output().toStdString();
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);
    const QRect whole(QPoint(0, 0), *size);
    const int left = (size->width() - 632) / 2;
    const int top = (size->height() - 500) / 2;
    const QRect dialog(left, top, 632, 500);
    // The banner row heads the list; the female row's cards lie under "我的语音" and its title.
    const QRect banner(left, top + 56, 632, 144);
    const int rowTop = top + 56 + 144 + (10 + 20 + 8 + 56) + (10 + 20 + 8);
    const QRect row(left, rowTop, 632, 124);
    const auto seen = [&](const QString &what, const std::function<bool(const QImage &)> &ready) {
        const app_process::Seen shot = app_process::waitForPicture(app, {.what = what, .ready = ready, .still = dialog});
        EXPECT_TRUE(shot) << shot.failure.toStdString();
        return shot.image;
    };
    // Where the row's bar shows its handle, from the track's start: the middle of its grey, or -1
    // when none is drawn.
    const QRect track(left + 20, rowTop + 127, 592, 4);
    const auto handleAt = [track](const QImage &shot) {
        qint64 sum = 0;
        qint64 count = 0;
        for (int y = track.top(); y <= track.bottom(); ++y) {
            for (int x = track.left(); x <= track.right(); ++x) {
                if (qGray(shot.pixel(x, y)) < 235) {
                    sum += x - track.left();
                    ++count;
                }
            }
        }
        return count > 0 ? double(sum) / double(count) : -1.0;
    };
    const auto alike = [](const QImage &before, const QRect &region) {
        return [was = before.copy(region), region](const QImage &shot) {
            return screen_regions::meanDifference(shot.copy(region), was) < 0.5;
        };
    };

    // The settings panel, then its "全部".
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", at)) << app.output().mid(at).toStdString();
    const app_process::Seen panel = app_process::waitForPicture(app, {.what = "the settings panel open", .still = whole});
    ASSERT_TRUE(panel) << panel.failure.toStdString();
    at = app.mark();
    ASSERT_TRUE(app.click(size->width() - 16 - 18, 52 + 56 + 1 + 22));
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/", at, 10000)) << app.output().mid(at).toStdString();
    const QImage opened = seen("the voice list drawn", app_process::changedFrom(panel.image, dialog, 10));
    ASSERT_FALSE(opened.isNull());
    screenshot("voice_list_e2e_rows_1_opened.png");
    // The bar under the row says there is more, its handle at the start.
    const double startHandle = handleAt(opened);
    EXPECT_GE(startHandle, 0) << "no bar under the row";
    EXPECT_LT(startHandle, 60);

    // A drag to the left shows the voices on the right; the list stays.
    const QString window = app.visibleWindow();
    const auto pointer = [&](int x, int y) {
        return QStringList{"mousemove", "--window", window, QString::number(x), QString::number(y)};
    };
    QStringList drag = pointer(left + 500, rowTop + 100) + QStringList{"mousedown", "1"};
    for (int step = 1; step <= 15; ++step)
        drag += pointer(left + 500 - 20 * step, rowTop + 100) + QStringList{"sleep", "0.02"};
    drag += QStringList{"mouseup", "1"};
    ASSERT_TRUE(xdotool(drag));
    const QImage dragged = seen("the row moved by the drag",
                                [&](const QImage &shot) { return handleAt(shot) > startHandle + 10; });
    ASSERT_FALSE(dragged.isNull());
    EXPECT_TRUE(alike(opened, banner)(dragged)) << "the list moved with the row";
    screenshot("voice_list_e2e_rows_2_dragged.png");

    // Back to the row's start by the wheel, then 26 notches to its end, a card each: 30 cards
    // and their gaps, less what the row shows, are 26 cards' widths.
    const auto wheel = [&](int button, int notches) {
        return xdotool(pointer(left + 300, rowTop + 100)
                       + QStringList{"click", "--repeat", QString::number(notches), "--delay", "30", QString::number(button)});
    };
    ASSERT_TRUE(wheel(4, 20));
    const QImage atStart = seen("the row back at its start", alike(opened, row));
    ASSERT_FALSE(atStart.isNull());
    EXPECT_TRUE(alike(opened, banner)(atStart));
    ASSERT_TRUE(wheel(5, 26));
    const QImage atEnd = seen("the row at its end", [&](const QImage &shot) { return handleAt(shot) > 592 - 60; });
    ASSERT_FALSE(atEnd.isNull());
    EXPECT_TRUE(alike(opened, banner)(atEnd)) << "the list moved before the row's last voice showed";
    screenshot("voice_list_e2e_rows_3_row_end.png");
    ASSERT_TRUE(wheel(5, 1));
    const QImage listMoved = seen("the list scrolled", app_process::changedFrom(atEnd, banner, 5));
    EXPECT_FALSE(listMoved.isNull()) << "the wheel at the row's end did not reach the list";
    screenshot("voice_list_e2e_rows_4_list_scrolled.png");
    app.stop();
}

} // namespace
