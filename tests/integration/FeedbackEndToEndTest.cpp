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
    const QString window = app.visibleWindow();
    ASSERT_TRUE(xdotool({"windowsize", "--sync", window, "900", "760"}));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);
    const int width = size->width();
    const int height = size->height();
    const int sidebarLeft = width - 222;
    const QRect sidebar(sidebarLeft, 52, 222, height - 52);
    const QRect whole(0, 0, width, height);
    // The window drawn at its new size, where the title bar's buttons are.
    const app_process::Seen resized = app_process::waitForPicture(
        app, {.what = "the window drawn at 900 x 760",
              .ready = [&](const QImage &shot) { return shot.size() == whole.size(); },
              .still = whole});
    ASSERT_TRUE(resized) << resized.failure.toStdString();

    // The settings panel by its title-bar button, scrolled to its end, where "反馈" is: each step
    // once the panel has come to rest.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(width - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("top_menu.click.click_setting.book-0607", from, 10000)) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", from)) << app.output().mid(from).toStdString();
    const app_process::Seen opened =
        app_process::waitForPicture(app, {.what = "the settings panel drawn open", .still = sidebar});
    ASSERT_TRUE(opened) << opened.failure.toStdString();
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, QString::number(sidebarLeft + 100), "400"}));
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(xdotool({"click", "5"}));
    const app_process::Seen end = app_process::waitForPicture(
        app, {.what = "the settings panel scrolled to its end",
              .ready = app_process::changedFrom(opened.image, sidebar),
              .still = sidebar});
    ASSERT_TRUE(end) << end.failure.toStdString();
    screenshot("feedback_e2e_1_settings_end.png");

    // The 520 x 430 box in the middle of the window, drawn before the clicks on its controls.
    const int left = (width - 520) / 2;
    const int top = (height - 430) / 2;
    const QRect box(left, top, 520, 430);
    from = app.mark();
    ASSERT_TRUE(app.click(sidebarLeft + 16 + 24, height - 16 - 12));
    ASSERT_TRUE(app.waitForOutput("[Feedback]show feedback", from, 10000)) << app.output().mid(from).toStdString();
    const app_process::Seen dialog = app_process::waitForPicture(
        app, {.what = "the feedback dialog drawn", .ready = app_process::changedFrom(end.image, box, 10), .still = box});
    ASSERT_TRUE(dialog) << dialog.failure.toStdString();
    screenshot("feedback_e2e_2_dialog.png");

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

    from = app.mark();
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

} // namespace
