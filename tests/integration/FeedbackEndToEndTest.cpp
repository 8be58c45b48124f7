#include "AppProcess.h"
#include "DevServerProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using app_process::xdotool;
using test_support::envPath;

namespace {

const QByteArray kKey = QByteArray("feedback-e2e-signing-key-32byte!").toBase64();
const QString kAppKey = QStringLiteral("00112233445566778899aabbccddeeff");

// The window at 900 x 760, focused and drawn at that size, where the title bar's buttons are.
void resizeTo900x760(App &app, QSize &size)
{
    const QString window = app.visibleWindow();
    ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "900", "760"}));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    const std::optional<QSize> found = app.windowSize();
    ASSERT_TRUE(found);
    size = *found;
    const QRect whole(QPoint(0, 0), size);
    const app_process::Seen resized = app_process::waitForPicture(
        app, {.what = "the window drawn at 900 x 760",
              .ready = [&](const QImage &shot) { return shot.size() == whole.size(); },
              .still = whole});
    ASSERT_TRUE(resized) << resized.failure.toStdString();
}

// The feedback dialog from the settings panel, scrolled to its end, where "反馈" is: each step
// once the panel has come to rest. The 520 x 430 box is drawn in the middle of the window before
// anything clicks on its controls. Screenshots are named after `shots`.
void openFeedback(App &app, QSize size, const QString &shots)
{
    const int sidebarLeft = size.width() - 222;
    const QRect sidebar(sidebarLeft, 52, 222, size.height() - 52);
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(size.width() - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("top_menu.click.click_setting.book-0607", from, 10000)) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", from)) << app.output().mid(from).toStdString();
    const app_process::Seen opened =
        app_process::waitForPicture(app, {.what = "the settings panel drawn open", .still = sidebar});
    ASSERT_TRUE(opened) << opened.failure.toStdString();
    ASSERT_TRUE(xdotool({"mousemove", "--window", app.visibleWindow(), QString::number(sidebarLeft + 100), "400"}));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(xdotool({"click", "5"}));
    const app_process::Seen end = app_process::waitForPicture(
        app, {.what = "the settings panel scrolled to its end",
              .ready = app_process::changedFrom(opened.image, sidebar),
              .still = sidebar});
    ASSERT_TRUE(end) << end.failure.toStdString();
    screenshot(shots + "_1_settings_end.png");

    const QRect box((size.width() - 520) / 2, (size.height() - 430) / 2, 520, 430);
    from = app.mark();
    ASSERT_TRUE(app.click(sidebarLeft + 16 + 24, size.height() - 16 - 12));
    ASSERT_TRUE(app.waitForOutput("[Feedback]show feedback", from, 10000)) << app.output().mid(from).toStdString();
    const app_process::Seen dialog = app_process::waitForPicture(
        app, {.what = "the feedback dialog drawn", .ready = app_process::changedFrom(end.image, box, 10), .still = box});
    ASSERT_TRUE(dialog) << dialog.failure.toStdString();
    screenshot(shots + "_2_dialog.png");
}

// Without a server the report fails with its toast and the dialog keeps what was typed; once the
// server is up, "提交" again sends that same input with the logs, and the dialog closes.
TEST(FeedbackEndToEndTest, FeedbackFromTheSettingsPanelReachesTheServerWithTheLogs)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();

    // A port of its own for the server, which is down at first.
    quint16 port = 0;
    {
        devserver::Process probe;
        const std::optional<QString> problem = probe.start(kKey);
        ASSERT_FALSE(problem) << problem->toStdString();
        port = probe.port();
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    Home home({{"kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}}},
               {"kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    ASSERT_TRUE(home.isValid());
    const QJsonObject settings{
        {"development", QJsonObject{{"apiBaseUrl", base}, {"dotBaseUrl", base}, {"signingKey", QString::fromLatin1(kKey)}}},
        {"production", QJsonObject{{"towerBaseUrl", base}, {"webBaseUrl", base}}},
        {"appKey", kAppKey}};
    ASSERT_TRUE(Home::write(home.configFile("settings.json"), QJsonDocument(settings).toJson()));
    // The log folder and a log of the app's own.
    ASSERT_TRUE(QDir(home.path()).mkpath("Documents/log"));
    ASSERT_TRUE(Home::write(QDir(home.path()).filePath("Documents/log/reader.xlog"), "the app's log\n"));
    const QString book = home.addBook(
        QStringLiteral("反馈小书.txt"),
        Home::oneChapterText(QStringLiteral("反馈小书"), QStringLiteral("第一章 开始"),
                             QStringLiteral("我们从设置里发一条意见反馈。"), 20));
    ASSERT_FALSE(book.isEmpty());

    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    QSize size;
    ASSERT_NO_FATAL_FAILURE(resizeTo900x760(app, size));
    const int width = size.width();
    const int height = size.height();
    ASSERT_NO_FATAL_FAILURE(openFeedback(app, size, "feedback_e2e"));
    const int left = (width - 520) / 2;
    const int top = (height - 430) / 2;

    // "其他问题" is the third choice on the left.
    ASSERT_TRUE(app.click(left + 24 + 72 + 40, top + 56 + 2 * 26 + 13));
    ASSERT_TRUE(app.click(left + 300, top + 200));
    ASSERT_TRUE(app.type(QStringLiteral("The voice stops after a chapter."))) << app.typingProblem().toStdString();
    ASSERT_TRUE(app.click(left + 300, top + 338));
    ASSERT_TRUE(app.type(QStringLiteral("qq 12345"))) << app.typingProblem().toStdString();
    // "提交" is blue once a choice is taken.
    const QColor blue(0x20, 0x8E, 0xFF);
    const QPoint submit(left + 520 - 24 - 40, top + 430 - 14 - 15);
    const auto submitIsBlue = [&](const QImage &shot) { return shot.pixelColor(submit.x() - 30, submit.y() - 10) == blue; };
    const QRect contact(left + 96, top + 338 - 10, 200, 20);
    const app_process::Seen filled = app_process::waitForPicture(
        app, {.what = "the choice taken and the contact typed",
              .ready = [&](const QImage &shot) { return submitIsBlue(shot) && screen_regions::inkIn(shot, contact) > 20; }});
    ASSERT_TRUE(filled) << filled.failure.toStdString();
    screenshot("feedback_e2e_3_filled.png");

    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(submit.x(), submit.y()));
    ASSERT_TRUE(app.waitForOutput("[Feedback]report failed/", from, 15000)) << app.output().mid(from).toStdString();
    // The toast says so in the app's words; the client's reason is in the log.
    ASSERT_TRUE(app.waitForOutput("[Toast] 网络请求失败，请检查网络后重试(-1)", from, 5000))
        << app.output().mid(from).toStdString();
    EXPECT_TRUE(app.output().mid(from).contains("[Request]failed: POST v3/feedback/add - Connection refused(-1)"))
        << app.output().mid(from).toStdString();
    // The toast's grey box in the middle of the window.
    const QRect toastMiddle(width / 2 - 50, height / 2 - 4, 100, 8);
    const app_process::Seen failed = app_process::waitForPicture(
        app, {.what = "the toast drawn", .ready = [&](const QImage &shot) {
                  return QColor(screen_regions::commonColour(shot, toastMiddle)).lightness() < 150;
              }});
    ASSERT_TRUE(failed) << failed.failure.toStdString();
    screenshot("feedback_e2e_4_no_server.png");
    // The dialog stays with its choice: "提交" is still blue.
    EXPECT_TRUE(submitIsBlue(failed.image)) << "the dialog closed or lost its choice";

    devserver::Process server;
    const std::optional<QString> problem = server.start(kKey, {"--port", QString::number(port)});
    ASSERT_FALSE(problem) << problem->toStdString();
    ASSERT_EQ(server.port(), port);
    // The toast, if it still shows, takes no clicks.
    ASSERT_TRUE(app.click(submit.x(), submit.y()));
    const auto answered = [&server](const QString &path) {
        return test_support::spinUntil(
            [&] {
                const auto sent = server.requests(path);
                return !sent.empty() && sent.back().answered();
            },
            15000);
    };
    ASSERT_TRUE(answered("v3/feedback/add")) << app.output().toStdString();
    const devserver::Recorded report = server.requests("v3/feedback/add").back();
    EXPECT_EQ(report.error(), 0);
    EXPECT_EQ(report.field("type"), "999");
    EXPECT_EQ(report.field("content"), QStringLiteral("[其他问题]The voice stops after a chapter."));
    EXPECT_EQ(report.field("contact"), QStringLiteral("qq 12345"));
    // The services read these fixed values, whatever the system.
    EXPECT_EQ(report.header("clientSys"), QStringLiteral("windows"));

    ASSERT_TRUE(answered("api/log")) << app.output().toStdString();
    const devserver::Recorded upload = server.requests("api/log").back();
    EXPECT_EQ(upload.error(), 0);
    EXPECT_EQ(upload.field("appKey"), kAppKey);
    EXPECT_EQ(upload.field("platform"), "iOS");
    EXPECT_EQ(upload.field("devOS"), "Mac OS");
    EXPECT_EQ(upload.field("devModel"), "Mac");
    EXPECT_EQ(upload.field("fileSize"), QString::number(upload.json.value("files").toArray().at(0).toObject().value("size").toInt()));
    QFile archive(QDir(server.dataDir()).filePath("uploads/upload-1.bin"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    const QByteArray zip = archive.readAll();
    EXPECT_TRUE(zip.startsWith("PK\x03\x04"));
    EXPECT_TRUE(zip.contains("reader.xlog"));

    // The dialog closes once the report is answered.
    const app_process::Seen sent = app_process::waitForPicture(
        app, {.what = "the feedback dialog closed", .ready = [&](const QImage &shot) { return !submitIsBlue(shot); }});
    EXPECT_TRUE(sent) << sent.failure.toStdString();
    screenshot("feedback_e2e_5_sent.png");
}

// Fourteen lines in the suggestion scroll inside its eight: the contact field, its counter, the
// note and the buttons stay where they were. The counters count as the limits do, an emoji as
// one character: 249 letters and an emoji fill the suggestion, 23 digits and an emoji the
// contact, a character more is refused, and the server receives what the fields showed.
TEST(FeedbackEndToEndTest, ALongSuggestionKeepsTheFormInPlaceAndTheLimitsCountAnEmojiAsOne)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    devserver::Process server;
    const std::optional<QString> problem = server.start(kKey);
    ASSERT_FALSE(problem) << problem->toStdString();
    // No newer version on offer, whose dialog would cover the window.
    ASSERT_TRUE(server.config({{"onlineVersion", "0.0.1"}}));
    Home home({{"kDevDomain", QJsonObject{{"type", "bool"}, {"value", true}}},
               {"kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(Home::write(home.configFile("settings.json"), server.appSettings(kKey)));
    const QString book = home.addBook(
        QStringLiteral("反馈小书.txt"),
        Home::oneChapterText(QStringLiteral("反馈小书"), QStringLiteral("第一章 开始"),
                             QStringLiteral("建议写得很长。"), 20));
    ASSERT_FALSE(book.isEmpty());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    QSize size;
    ASSERT_NO_FATAL_FAILURE(resizeTo900x760(app, size));
    ASSERT_NO_FATAL_FAILURE(openFeedback(app, size, "feedback_e2e_limits"));
    const int left = (size.width() - 520) / 2;
    const int top = (size.height() - 430) / 2;
    const QRect box(left, top, 520, 430);
    // The suggestion's box, and under it the contact field with its counter, the note, the buttons.
    const QRect suggestionBox(left + 96, top + 142, 400, 176);
    const QRect below(left, top + 322, 520, 108);

    // "其他问题", then the suggestion's field.
    ASSERT_TRUE(app.click(left + 24 + 72 + 40, top + 56 + 2 * 26 + 13));
    ASSERT_TRUE(app.click(left + 300, top + 200));
    const app_process::Seen chosen = app_process::waitForPicture(app, {.what = "the choice taken", .still = box});
    ASSERT_TRUE(chosen) << chosen.failure.toStdString();
    // Each line ended with Return, as a user breaks one.
    QStringList lines;
    const qsizetype typing = app.mark();
    for (int line = 1; line <= 14; ++line) {
        lines.append(QStringLiteral("line %1").arg(line));
        ASSERT_TRUE((line == 1 || xdotool({"key", "Return"})) && app_process::typeAscii(lines.last(), 20));
    }
    ASSERT_TRUE(app.waitForField(lines.join('\n'), typing)) << app.typingProblem().toStdString();
    const app_process::Seen typed = app_process::waitForPicture(
        app, {.what = "fourteen lines typed", .ready = app_process::changedFrom(chosen.image, suggestionBox), .still = box});
    ASSERT_TRUE(typed) << typed.failure.toStdString();
    screenshot("feedback_e2e_limits_3_fourteen_lines.png");
    EXPECT_LT(screen_regions::meanDifference(typed.image.copy(below), chosen.image.copy(below)), 0.5)
        << "what lies under the suggestion moved";

    const QString emoji = QStringLiteral("👍");
    const QString suggestion = QString(249, QLatin1Char('a')) + emoji;
    const QString contact = QStringLiteral("12345678901234567890123") + emoji;
    // Typed over the lines; then a letter more, which the full field refuses.
    const auto fill = [&app](const QString &text, const QString &refused) {
        ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
        ASSERT_TRUE(app.type(text, 15)) << app.typingProblem().toStdString();
        const qsizetype from = app.mark();
        ASSERT_TRUE(app_process::typeAscii(refused));
        EXPECT_TRUE(app.waitForField(text, from)) << app.typingProblem().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(fill(suggestion, QStringLiteral("b")));
    ASSERT_TRUE(app.click(left + 300, top + 338));
    ASSERT_NO_FATAL_FAILURE(fill(contact, QStringLiteral("5")));
    const app_process::Seen full = app_process::waitForPicture(app, {.what = "both fields full", .still = box});
    ASSERT_TRUE(full) << full.failure.toStdString();
    screenshot("feedback_e2e_limits_4_full.png");

    ASSERT_TRUE(app.click(left + 520 - 24 - 40, top + 430 - 14 - 15));
    ASSERT_TRUE(test_support::spinUntil(
        [&] {
            const auto sent = server.requests("v3/feedback/add");
            return !sent.empty() && sent.back().answered();
        },
        15000))
        << app.output().toStdString();
    const devserver::Recorded report = server.requests("v3/feedback/add").back();
    EXPECT_EQ(report.error(), 0);
    EXPECT_EQ(report.field("content"), QStringLiteral("[其他问题]") + suggestion);
    EXPECT_EQ(report.field("contact"), contact);
}

} // namespace
