#include "AppProcess.h"
#include "OwnDisplay.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using app_process::windowGeometry;
using app_process::xdotool;
using test_support::envPath;

namespace {

// 1024 x 600 at Qt's scale 1.5: a screen of 683 x 400 logical pixels, lower than the window's
// usual 800 x 600.
constexpr double kScale = 1.5;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;

// Where a point of the window's logical pixels lies in the device pixels xdotool works in.
int px(double logical)
{
    return int(logical * kScale + 0.5);
}

class ScaleFactor {
public:
    explicit ScaleFactor(const QByteArray &factor) : _previous(qgetenv("QT_SCALE_FACTOR"))
    {
        qputenv("QT_SCALE_FACTOR", factor);
    }
    ~ScaleFactor()
    {
        if (_previous.isEmpty())
            qunsetenv("QT_SCALE_FACTOR");
        else
            qputenv("QT_SCALE_FACTOR", _previous);
    }

private:
    QByteArray _previous;
};

// Wheel steps with the pointer at a point of the window's logical pixels: down for positive
// `steps`, up for negative ones.
bool wheel(const QString &window, double x, double y, int steps)
{
    return xdotool({"mousemove", "--window", window, QString::number(px(x)), QString::number(px(y)), "click",
                    "--repeat", QString::number(std::abs(steps)), "--delay", "30", steps > 0 ? "5" : "4"})
        .has_value();
}

// A region of the window's logical pixels in its device pixels.
QRect pxRect(const QRectF &logical)
{
    return QRect(px(logical.left()), px(logical.top()), px(logical.width()), px(logical.height()));
}

// The colour most of a region of the window shows, the region given in logical pixels.
QString colourAt(const QString &window, const QRectF &logical)
{
    return screen_regions::commonColour(app_process::grabWindow(window), pxRect(logical));
}

// A first start on a screen smaller than the window's usual size, with a book and no server set:
// the window fits the screen, the guide is finished by its button and left with Escape, the
// speech button reads with the system voice, the settings panel scrolls to its last row, whose
// feedback dialog scrolls to its buttons, the voice list says plainly that no server is set
// while its local voices still work, and the chapter panel scrolls to its last chapter.
TEST(SmallScreenEndToEndTest, OnAScreenLowerThanTheWindowEverythingCanBeReached)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "Xvfb", "import"}, true);
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    own_display::Display desktop(QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight));
    ASSERT_TRUE(desktop.running) << "the private X server did not start";

    // A user's first start: the guide has not been seen.
    Home home;
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(Home::write(home.configFile("preferences.json"),
                            QJsonDocument(QJsonObject{{"version", 1}, {"entries", QJsonObject{}}}).toJson()));
    QString text = QStringLiteral("小屏书\n第一章 小屏\n");
    for (int paragraph = 0; paragraph < 30; ++paragraph)
        text += QStringLiteral("第%1段。小小的屏幕上也能读书，一直读到太阳落山。\n").arg(paragraph);
    // The preface, 第一章 and 29 more: more rows than the chapter panel shows at once.
    for (int chapter = 2; chapter <= 30; ++chapter)
        text += QStringLiteral("第%1章 又一章\n这是第%1章。\n").arg(chapter);
    const QString book = home.addBook(QStringLiteral("小屏书.txt"), text);
    ASSERT_FALSE(book.isEmpty());

    const ScaleFactor scale("1.5");
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const QString window = app.visibleWindow();

    // The whole window on the screen, as large as the screen lets it be.
    const std::optional<QRect> placed = windowGeometry(window);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(*placed)) << placed->x() << "," << placed->y()
                                                                             << " " << placed->width() << "x"
                                                                             << placed->height();
    EXPECT_GE(placed->width(), kScreenWidth - 2);
    EXPECT_GE(placed->height(), kScreenHeight - 2);
    EXPECT_TRUE(app.output().contains("[PageManager] switch page(/home/main(0)) bounds(QRectF(0,0 682x400))"))
        << app.output().toStdString();
    const double width = 682;
    const double height = 400;

    // The guide dims the page (its left margin, where no text lies, is white without it) and
    // shows its first bubble, then its second, which only shows after "下一个".
    const QRectF pageMargin(2, 90, 12, 280);
    const QRectF firstOnly(420, 110, 180, 50);
    const QRectF secondOnly(420, 278, 180, 26);
    ASSERT_TRUE(test_support::spinUntil([&] { return colourAt(window, firstOnly) == "#ffffff"; }, 10000))
        << "the guide's first step did not show";
    EXPECT_NE(colourAt(window, pageMargin), "#ffffff");
    EXPECT_NE(colourAt(window, secondOnly), "#ffffff");
    screenshot("small_screen_1_guide.png");
    // "下一个", in the bubble's lower right corner (the bubble ends 75 from the window's right
    // edge; its three lines of text put the button at 247).
    ASSERT_TRUE(app.click(px(width - 75 - 4 - 30), px(247)));
    ASSERT_TRUE(test_support::spinUntil([&] { return colourAt(window, secondOnly) == "#ffffff"; }, 10000))
        << "the guide's second step did not show";
    screenshot("small_screen_2_guide_step2.png");
    // Escape leaves it; it is done for good.
    ASSERT_TRUE(app.keys({"Escape"}));
    ASSERT_TRUE(test_support::spinUntil(
        [&] { return home.preferences().value("kAppFirstGuideKey").toObject().value("value").toString() == "1"; },
        10000))
        << "the guide was not left";
    ASSERT_TRUE(test_support::spinUntil([&] { return colourAt(window, pageMargin) == "#ffffff"; }, 10000))
        << "the page is still dimmed";

    // The speech button, 20 from the reading area's right and bottom edges, reads the book.
    qsizetype at = app.mark();
    ASSERT_TRUE(app.click(px(width - 20 - 24), px(height - 20 - 24)));
    ASSERT_TRUE(app.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", at, 10000))
        << app.output().mid(at).toStdString();
    screenshot("small_screen_3_speaking.png");
    at = app.mark();
    ASSERT_TRUE(app.click(px(width - 20 - 24), px(height - 20 - 24)));
    ASSERT_TRUE(app.waitForOutput("[TTS]:player state changed TTSPlayerState.paused", at, 10000))
        << app.output().mid(at).toStdString();

    // The settings panel: its first-time picture goes with a tap; the panel scrolls to its last
    // row, "反馈", whose dialog opens.
    const double sidebarLeft = width - 222;
    const QRectF whole(0, 0, width, height);
    const QRectF panel(sidebarLeft, 52, 222, height - 52);
    // Each step below waits until what it changed, a region of the window's logical pixels, looks
    // unlike the picture of the step before and has come to rest.
    QImage shown;
    const auto waitFor = [&](const QString &what, const std::function<bool(const QImage &)> &ready, const QRectF &still) {
        const app_process::Seen seen =
            app_process::waitForPicture(app, {.what = what, .ready = ready, .still = pxRect(still)});
        if (seen)
            shown = seen.image;
        return seen;
    };
    const auto changed = [&](const QString &what, const QRectF &area) {
        return waitFor(what, app_process::changedFrom(shown, pxRect(area), 1), area);
    };
    at = app.mark();
    ASSERT_TRUE(app.click(px(width - 190 - 12), px(26)));
    ASSERT_TRUE(app.waitForOutput("top_menu.click.click_setting.book-0607", at, 10000))
        << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", at)) << app.output().mid(at).toStdString();
    app_process::Seen seen = waitFor("the settings guide", app_process::settingsGuideShown, whole);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_4_settings_guide.png");
    ASSERT_TRUE(app.click(px(sidebarLeft - 10 - 107), px(197 + 71)));
    seen = waitFor("the settings guide closed", [](const QImage &shot) { return !app_process::settingsGuideShown(shot); }, whole);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    ASSERT_TRUE(wheel(window, sidebarLeft + 111, 250, 40));
    seen = changed("the settings panel scrolled to its end", panel);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_5_settings_end.png");
    at = app.mark();
    ASSERT_TRUE(app.click(px(sidebarLeft + 16 + 24), px(height - 16 - 12)));
    ASSERT_TRUE(app.waitForOutput("[Feedback]show feedback", at, 10000)) << app.output().mid(at).toStdString();
    seen = changed("the feedback dialog drawn", whole);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_6_feedback_top.png");

    // The 520 x 430 feedback box starts at the window's top; three wheel steps bring its buttons
    // up, and "取消" closes it: "反馈" opens it again.
    const auto closeFeedback = [&](const QString &shot) {
        ASSERT_TRUE(wheel(window, width / 2, 200, 3));
        const app_process::Seen scrolled = changed("the feedback dialog scrolled to its buttons", whole);
        ASSERT_TRUE(scrolled) << scrolled.failure.toStdString();
        if (!shot.isEmpty())
            screenshot(shot);
        const double boxLeft = (width - 520) / 2;
        ASSERT_TRUE(app.click(px(boxLeft + 520 - 24 - 80 - 12 - 40), px(-30 + 430 - 14 - 15)));
        const app_process::Seen closed = changed("the feedback dialog closed", whole);
        ASSERT_TRUE(closed) << closed.failure.toStdString();
    };
    closeFeedback("small_screen_7_feedback_bottom.png");
    at = app.mark();
    ASSERT_TRUE(app.click(px(sidebarLeft + 16 + 24), px(height - 16 - 12)));
    ASSERT_TRUE(app.waitForOutput("[Feedback]show feedback", at, 10000))
        << "the feedback dialog did not close by its button\n" << app.output().mid(at).toStdString();
    seen = changed("the feedback dialog drawn again", whole);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    closeFeedback({});

    // "全部" at the top of the panel opens the voice list, which says that no server is set.
    ASSERT_TRUE(wheel(window, sidebarLeft + 111, 250, -40));
    seen = changed("the settings panel scrolled to its top", panel);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    at = app.mark();
    ASSERT_TRUE(app.click(px(width - 16 - 18), px(52 + 56 + 1 + 22)));
    ASSERT_TRUE(app.waitForOutput("[Voice]show voice list/", at, 10000)) << app.output().mid(at).toStdString();
    ASSERT_TRUE(app.waitForOutput("[Toast] 未配置服务器，在线功能不可用(-1)", at, 10000))
        << app.output().mid(at).toStdString();
    EXPECT_FALSE(app.output().mid(at).contains("Protocol"));
    // The 632 x 500 list, of which 100 pixels are hidden.
    const double listLeft = (width - 632) / 2;
    const QRectF list(listLeft, 0, 632, height);
    seen = changed("the voice list drawn", list);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_8_voice_list_top.png");

    // The list scrolls by its hidden pixels; the second voice of "我的语音", a voice of the
    // system's, is chosen there.
    ASSERT_TRUE(wheel(window, width / 2, 300, 6));
    seen = changed("the voice list scrolled to its end", list);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_9_voice_list_bottom.png");
    at = app.mark();
    ASSERT_TRUE(app.click(px(listLeft + 20 + 136 + 16 + 68), px(-100 + 56 + 144 + 10 + 20 + 8 + 28)));
    ASSERT_TRUE(app.waitForOutput("[TTS]setSpeaker:", at, 10000)) << app.output().mid(at).toStdString();
    // Back at the top, its close icon ends it.
    ASSERT_TRUE(wheel(window, width / 2, 300, -6));
    seen = changed("the voice list scrolled to its top", list);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    ASSERT_TRUE(app.click(px(listLeft + 16), px(16)));
    seen = changed("the voice list closed", list);
    ASSERT_TRUE(seen) << seen.failure.toStdString();

    // The chapter panel scrolls to its last row, which a double click opens.
    at = app.mark();
    ASSERT_TRUE(app.click(px(width - 150 - 12), px(26)));
    ASSERT_TRUE(app.waitForOutput("top_menu.click.click_bookself.book-0607", at, 10000))
        << app.output().mid(at).toStdString();
    // The open panel turns to its chapter page without a slide.
    seen = changed("the chapter panel drawn", panel);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    ASSERT_TRUE(wheel(window, sidebarLeft + 111, 250, 60));
    seen = changed("the chapter panel scrolled to its end", panel);
    ASSERT_TRUE(seen) << seen.failure.toStdString();
    screenshot("small_screen_10_chapters_end.png");
    at = app.mark();
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, QString::number(px(sidebarLeft + 76)),
                         QString::number(px(height - 17)), "click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(app.waitForOutput("book info sync: chapter(30)-", at, 10000)) << app.output().mid(at).toStdString();

    // The chosen voice reads the book from the speech button, beside the open panel.
    at = app.mark();
    ASSERT_TRUE(app.click(px(sidebarLeft - 20 - 24), px(height - 20 - 24)));
    ASSERT_TRUE(app.waitForOutput("[TTS]:>>>>>>>>>>>> START <<<<<<<<<<<<", at, 10000))
        << app.output().mid(at).toStdString();
    screenshot("small_screen_11_speaking_chosen_voice.png");
    app.stop();
}

} // namespace
