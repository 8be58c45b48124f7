#include "AppProcess.h"
#include "ManagedDesktop.h"
#include "OwnDisplay.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

using app_process::App;
using app_process::Home;

namespace {

QString dragBook(Home &home)
{
    return home.addBook(QStringLiteral("拖动书.txt"),
                        Home::oneChapterText(QStringLiteral("拖动书"), QStringLiteral("第一章 拖动"),
                                             QStringLiteral("窗口被拖到新的地方，我们接着读书。"), 80));
}

// Where the window opens at a first start.
const QRect kOpened(100, 100, 800, 600);

// The app started in `home` on the drag book, once its window shows at its first-start place.
void openDragBook(Home &home, std::optional<App> &app)
{
    ASSERT_TRUE(home.isValid());
    const QString book = dragBook(home);
    ASSERT_FALSE(book.isEmpty());
    app.emplace(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), QStringList{book});
    ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
    ASSERT_EQ(app->waitForShownGeometry(kOpened), kOpened);
}

bool clickOn(const QString &window, int x, int y)
{
    return bool(app_process::xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"}));
}

// The sliders' green (their filled track and their thumb), smoothed edges included.
bool sliderGreen(QRgb pixel)
{
    return qGreen(pixel) - qRed(pixel) > 60 && qGreen(pixel) - qBlue(pixel) > 25;
}

// The middle rows of the green runs down column `x` between `top` and `bottom`: a slider whose
// track starts left of `x` crosses it with its fill or its thumb.
QList<int> greenRowsDown(const QImage &image, int x, int top, int bottom)
{
    QList<int> middles;
    int start = -1;
    for (int y = top; y <= bottom + 1; ++y) {
        const bool green = y <= bottom && sliderGreen(image.pixel(x, y));
        if (green && start < 0)
            start = y;
        if (!green && start >= 0) {
            middles.append((start + y - 1) / 2);
            start = -1;
        }
    }
    return middles;
}

// The columns from `fromX` to `toX` that hold a thumb's green on at least two of the rows above
// and below the track through row `y` (the track is 2 high there, the thumb 6).
QList<int> thumbColumns(const QImage &image, int fromX, int toX, int y)
{
    QList<int> columns;
    for (int x = fromX; x <= toX; ++x) {
        int rows = 0;
        for (int dy : {-2, -1, 2, 3})
            rows += sliderGreen(image.pixel(x, y + dy)) ? 1 : 0;
        if (rows >= 2)
            columns.append(x);
    }
    return columns;
}

// Under a window manager, at scale 1: the window dragged by its title bar stays where it was put
// when the next clicks come, and they do what they do (the search button opens its panel, a click
// in the text closes it). The mini window is dragged by its bar, from its buttons too, without
// their taps; a tap still opens the speed panel, whose slider moves the rate and not the window.
TEST(WindowDragEndToEndTest, AClickAfterADragIsAClickAndTheMiniWindowIsDraggedByItsBar)
{
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QStringLiteral("1280x800x24")));

    Home home;
    std::optional<App> started;
    ASSERT_NO_FATAL_FAILURE(openDragBook(home, started));
    App &app = *started;
    const QRect opened = kOpened;

    // The title bar pressed at (300, 25) of the window and dragged by (150, 90): the first step
    // passes the drag distance and hands the pointer to the window manager, which moves the
    // window by the rest of the way.
    const QRect moved = opened.translated(150 - 12, 90);
    const QString problem = app.dragByWindowManager({400, 125}, {{412, 125}, {480, 170}, {550, 215}}, 1, moved);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_EQ(app.waitForShownGeometry(moved), moved);

    // The search button (its right edge 230 from the window's), then a click in the text.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(800 - 230 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened search", from, 30000)) << app.output().mid(from).toStdString();
    EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), moved) << "the click on the search button moved the window";
    from = app.mark();
    ASSERT_TRUE(app.click(200, 300));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] closed", from, 30000)) << app.output().mid(from).toStdString();
    EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), moved) << "the click in the text moved the window";
    app_process::screenshot(QStringLiteral("window_drag_1_clicked_after_a_drag.png"));

    // The mini window, on the main window's top-right corner.
    from = app.mark();
    ASSERT_TRUE(app.click(800 - 270 - 12, 26));
    std::optional<QRect> mini = app.waitForShownSize(QSize(220, 48));
    ASSERT_TRUE(mini && mini->size() == QSize(220, 48)) << app.output().mid(from).toStdString();
    ASSERT_FALSE(app_process::waitForPicture(app, {.what = "the mini window's bar drawn",
                                                   .ready = app_process::miniBarDrawn,
                                                   .window = app.shownWindow()})
                     .image.isNull());

    // Dragged by (-100, 100) from the voice's name, then back by (100, -100) from "语速": the
    // window follows, and neither drag is a tap (it would open the voice list or the speed
    // panel, and grow the window), though each ends with the pointer on its button again, once
    // the window has caught up with it.
    const QPoint name = mini->topLeft() + QPoint(110, 24);
    from = app.mark();
    ASSERT_TRUE(app_process::dragPointer(
        name, {name + QPoint(-5, 5), name + QPoint(-50, 50), name + QPoint(-100, 100), name + QPoint(-99, 100)}));
    const QRect dragged = mini->translated(-99, 100);
    EXPECT_EQ(app.waitForShownGeometry(dragged), dragged);
    const QPoint speed = dragged.topLeft() + QPoint(61, 24);
    ASSERT_TRUE(app_process::dragPointer(
        speed, {speed + QPoint(5, -5), speed + QPoint(50, -50), speed + QPoint(98, -100), speed + QPoint(99, -100)}));
    EXPECT_EQ(app.waitForShownGeometry(*mini), mini);
    // The mouse hook's release brings a window off the screen back 200 ms later; this one is on it.
    app.runFor(500);
    EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), mini);
    EXPECT_FALSE(app.output().mid(from).contains("new action = MenuAction.")) << app.output().mid(from).toStdString();
    app_process::screenshot(QStringLiteral("window_drag_2_mini_window_dragged.png"));

    // A tap on "语速" opens the speed panel above the bar; its slider, pressed on its thumb and
    // dragged up, changes the rate and leaves the window where it is.
    from = app.mark();
    ASSERT_TRUE(clickOn(app.shownWindow(), 61, 24));
    const std::optional<QRect> panel = app.waitForShownSize(QSize(220, 165));
    ASSERT_TRUE(panel && panel->height() == 165) << app.output().mid(from).toStdString();
    ASSERT_FALSE(app_process::waitForPicture(app, {.what = "the speed panel drawn",
                                                   .still = QRect(0, 0, 220, 165 - 48),
                                                   .window = app.shownWindow()})
                     .image.isNull());
    const QPoint thumb = panel->topLeft() + QPoint(50, 65);
    from = app.mark();
    ASSERT_TRUE(app_process::dragPointer(thumb, {thumb + QPoint(0, -10), thumb + QPoint(0, -25), thumb + QPoint(0, -40)}));
    ASSERT_TRUE(app.waitForOutput("mini.choose.choose_speed.book-0607 {od: ", from, 30000))
        << app.output().mid(from).toStdString();
    const QRegularExpressionMatch rate =
        QRegularExpression(QStringLiteral("choose_speed.book-0607 \\{od: ([0-9.]+), og: 1.0")).match(app.output(), from);
    ASSERT_TRUE(rate.hasMatch()) << app.output().mid(from).toStdString();
    EXPECT_GT(rate.captured(1).toDouble(), 1.2) << "the slider did not move up";
    EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), panel) << "the slider moved the window";
    app_process::screenshot(QStringLiteral("window_drag_3_speed_slider.png"));
    app.stop();
}

// Under a window manager, the settings panel's margin slider (边距) dragged to either end shows its
// whole thumb inside the panel, and the text stands that far from the reading area's left and
// right edges. A press on the thumb's outermost column, dragged back, moves the slider and not
// the window.
TEST(WindowDragEndToEndTest, TheMarginSliderAtEitherEndShowsItsWholeThumbAndMovesNotTheWindow)
{
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QStringLiteral("1280x800x24")));

    // Past the settings guide, which would cover the window.
    Home home({{"kSettingsGuideKey", QJsonObject{{"type", "string"}, {"value", "1"}}}});
    std::optional<App> started;
    ASSERT_NO_FATAL_FAILURE(openDragBook(home, started));
    App &app = *started;
    const QRect opened = kOpened;

    // The settings button, 190 from the title bar's right edge; the panel, 222 wide, scrolled to
    // its end, where the reading section's four sliders are.
    const QRect panel(800 - 222, 52, 222, 600 - 52);
    const QImage closed = app_process::grabWindow(app.visibleWindow());
    ASSERT_FALSE(closed.isNull());
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(800 - 190 - 12, 26));
    ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened settings", from, 30000)) << app.output().mid(from).toStdString();
    const app_process::Seen shown = app_process::waitForPicture(
        app, {.what = "the settings panel open", .ready = app_process::changedFrom(closed, panel), .still = panel});
    ASSERT_TRUE(shown) << shown.failure.toStdString();
    ASSERT_TRUE(app_process::xdotool({"mousemove", "--window", app.visibleWindow(), QString::number(panel.center().x()),
                                      QString::number(panel.center().y()), "click", "--repeat", "30", "--delay", "30",
                                      "5"}));
    const app_process::Seen end =
        app_process::waitForPicture(app, {.what = "the settings panel scrolled to its end", .still = panel});
    ASSERT_TRUE(end) << end.failure.toStdString();

    // The size sliders start 16 + 48 into the panel and end 16 before its edge; their fills
    // cross the column just right of their start, the margin's lowest.
    const int sliderLeft = panel.left() + 16 + 48;
    const int sliderRight = panel.right() - 16; // the last column
    const QList<int> rows = greenRowsDown(end.image, sliderLeft + 1, panel.top(), panel.bottom());
    ASSERT_GE(rows.size(), 4) << "the reading section's sliders are not in view";
    const int y = rows.last();
    const QRect readingArea(0, 52, panel.left(), 600 - 52);

    struct End {
        const char *what;
        int towards;   // -1 left, 1 right
        int margin;
        int outermost; // the thumb's column a user presses to drag it back
    };
    const End ends[] = {
        {"the right end", 1, 48, sliderRight},
        {"the left end", -1, 16, sliderLeft},
    };
    for (const End &e : ends) {
        SCOPED_TRACE(e.what);
        // Dragged past its end, out of the panel or onto its label.
        const QPoint start = opened.topLeft() + QPoint((sliderLeft + sliderRight) / 2, y);
        from = app.mark();
        ASSERT_TRUE(app_process::dragPointer(start, {start + QPoint(e.towards * 40, 0), start + QPoint(e.towards * 140, 0)}));
        ASSERT_TRUE(app.waitForOutput(QStringLiteral("\"margin\":\"%1.0\"").arg(e.margin), from, 30000))
            << app.output().mid(from).toStdString();
        const app_process::Seen atEnd = app_process::waitForPicture(
            app, {.what = QStringLiteral("the margin at %1").arg(e.margin), .still = QRect(0, 0, 800, 600)});
        ASSERT_TRUE(atEnd) << atEnd.failure.toStdString();
        app_process::screenshot(QStringLiteral("window_drag_4_margin_%1.png").arg(e.margin));

        // The whole thumb, 6 wide, flush with the slider's end; nothing of it beyond.
        const QList<int> thumb = thumbColumns(atEnd.image, sliderLeft - 8, sliderRight + 8, y);
        ASSERT_FALSE(thumb.isEmpty());
        EXPECT_EQ(e.towards > 0 ? thumb.last() : thumb.first(), e.outermost);
        EXPECT_GE(thumb.size(), 5) << "the thumb is cut: " << thumb.size() << " columns";

        // The text's ink starts at the margin from the reading area's left edge and ends within
        // it from its right edge (above the buttons at the bottom right).
        const QRect text(readingArea.left(), readingArea.top(), readingArea.width(), 300);
        EXPECT_EQ(screen_regions::inkIn(atEnd.image, QRect(text.left(), text.top(), e.margin, text.height())), 0);
        EXPECT_GT(screen_regions::inkIn(atEnd.image, QRect(text.left() + e.margin, text.top(), 4, text.height())), 0);
        EXPECT_EQ(screen_regions::inkIn(atEnd.image, QRect(text.right() + 1 - e.margin, text.top(), e.margin, text.height())), 0);
        EXPECT_GT(screen_regions::inkIn(atEnd.image, QRect(text.right() + 1 - e.margin - 30, text.top(), 30, text.height())), 0);

        // The thumb's outermost column pressed and dragged back: the slider's, not the window's.
        const QPoint outermost = opened.topLeft() + QPoint(e.outermost, y);
        from = app.mark();
        ASSERT_TRUE(app_process::dragPointer(outermost, {outermost - QPoint(e.towards * 5, 0),
                                                         outermost - QPoint(e.towards * 20, 2),
                                                         outermost - QPoint(e.towards * 40, 0)}));
        ASSERT_TRUE(app.waitForOutput("setting.set.set_read.book-0607", from, 30000)) << app.output().mid(from).toStdString();
        EXPECT_FALSE(app.output().mid(from).contains(QStringLiteral("\"margin\":\"%1.0\"").arg(e.margin)))
            << "the slider did not move";
        EXPECT_FALSE(app.output().mid(from).contains("handed to the window manager")) << app.output().mid(from).toStdString();
        EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), opened) << "the press on the thumb moved the window";
    }
    app.stop();
}

// At scale 2 a window can stand between two logical pixels: the mini window dragged there and
// back by an odd number of device pixels goes exactly as far as the pointer each time, and comes
// back to where it was.
TEST(WindowDragEndToEndTest, AtScale2TheMiniWindowGoesExactlyAsFarAsThePointer)
{
    std::optional<own_display::Display> desktop;
    ASSERT_TRUE(managed_desktop::start(desktop, QStringLiteral("2560x1600x24")));

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString book = dragBook(home);
    ASSERT_FALSE(book.isEmpty());
    qputenv("QT_SCALE_FACTOR", "2");
    App app(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    qunsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    const QRect opened(200, 200, 1600, 1200);
    ASSERT_EQ(app.waitForShownGeometry(opened), opened);

    // The mini window button, 270 from the title bar's right edge, in device pixels.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(2 * (800 - 270 - 12), 2 * 26));
    const std::optional<QRect> mini = app.waitForShownSize(QSize(440, 96));
    ASSERT_TRUE(mini && mini->size() == QSize(440, 96)) << app.output().mid(from).toStdString();
    ASSERT_FALSE(app_process::waitForPicture(app, {.what = "the mini window's bar drawn",
                                                   .ready = [](const QImage &bar) {
                                                       return app_process::miniBarDrawn(bar.scaled(220, 48));
                                                   },
                                                   .window = app.shownWindow()})
                     .image.isNull());

    // From the voice's name, by (-99, 101) and back, three times.
    QRect at = *mini;
    for (int drag = 0; drag < 6; ++drag) {
        SCOPED_TRACE(drag);
        const QPoint way = drag % 2 == 0 ? QPoint(-99, 101) : QPoint(99, -101);
        const QPoint name = at.topLeft() + QPoint(220, 48);
        ASSERT_TRUE(app_process::dragPointer(name, {name + way / 10, name + way / 2, name + way}));
        at.translate(way);
        ASSERT_EQ(app.waitForShownGeometry(at), at);
    }
    // The mouse hook's release brings a window off the screen back 200 ms later; this one is on it.
    app.runFor(500);
    EXPECT_EQ(app_process::windowGeometry(app.shownWindow()), mini);
    app.stop();
}

} // namespace
