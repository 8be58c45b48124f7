#include "AppProcess.h"
#include "ScreenRegions.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using app_process::App;
using app_process::Home;
using test_support::envPath;

namespace {

// A book of long paragraphs: every line of the reading view is full of text.
QString bookText()
{
    QString text = QStringLiteral("长河书\n");
    for (int chapter = 1; chapter <= 3; ++chapter) {
        text += QStringLiteral("第%1章 河边\n").arg(chapter);
        for (int paragraph = 0; paragraph < 30; ++paragraph) {
            for (int sentence = 0; sentence < 8; ++sentence)
                text += QStringLiteral("河水从山里流出来经过村庄和田野一直流到远方的大海里去。");
            text += QLatin1Char('\n');
        }
    }
    return text;
}

void saveScreenshot(const QImage &image, const QString &name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    dir.mkpath(QStringLiteral("screenshots"));
    image.save(dir.absoluteFilePath(QStringLiteral("screenshots/") + name));
}

// The app on one book in a home of its own.
class ReaderInputEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    }

    // A new home each time, with these further preference entries, and the app on it.
    void start(const QJsonObject &preferences = {})
    {
        app.reset();
        home = std::make_unique<Home>(preferences);
        ASSERT_TRUE(home->isValid());
        const QString book = home->addBook(QStringLiteral("长河书.txt"), bookText());
        ASSERT_FALSE(book.isEmpty());
        app.emplace(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home->path(), QStringList{book});
        ASSERT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        window = app->visibleWindow();
    }

    QSize size()
    {
        const std::optional<QSize> found = app->windowSize();
        EXPECT_TRUE(found);
        return found.value_or(QSize());
    }

    std::unique_ptr<Home> home;
    std::optional<App> app;
    QString window;
};

// The colours of a strip of the menu left of its labels, where the book's text lies beneath it.
QSet<QRgb> menuStripColours(const QImage &image, QPoint topLeft)
{
    QSet<QRgb> colours;
    for (int y = topLeft.y() + 6; y < topLeft.y() + 100; ++y) {
        for (int x = topLeft.x() + 3; x < topLeft.x() + 10; ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    }
    return colours;
}

TEST_F(ReaderInputEndToEndTest, MenusAreOpaqueInEveryThemeAndOpenOnARightClickRightAfterAMove)
{
    struct Case {
        int theme; // the stored theme: light, book, dark, comfortable
        QRgb menu;
    };
    const QList<Case> cases = {
        {0, 0xF6F6F6},
        {1, 0xF6F6F6},
        {2, 0x000000},
        {3, 0xF6F6F6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.theme);
        start({{"kAppThemeStyleKey", QJsonObject{{"type", "int"}, {"value", QString::number(c.theme)}}}});
        if (HasFatalFailure())
            return;

        // The reader's menu, on the book's text; the pointer moves there and the button goes
        // down at once, as a quick hand does.
        const QPoint onText(200, 300);
        qsizetype from = app->mark();
        ASSERT_TRUE(app->click(onText.x(), onText.y(), 3));
        ASSERT_TRUE(app->waitForOutput("[MouseRegion] right mouse offset", from, 5000))
            << "a right click right after a move opened no menu\n" << app->output().mid(from).toStdString();
        app->runFor(500);
        QImage shot = app_process::grabWindow(window);
        ASSERT_FALSE(shot.isNull());
        saveScreenshot(shot, QStringLiteral("reader_menu_theme%1.png").arg(c.theme));
        EXPECT_EQ(menuStripColours(shot, onText), QSet<QRgb>({c.menu})) << "the book shows through the menu";
        // Closed by a click beside it.
        ASSERT_TRUE(app->click(700, 500));
        app->runFor(300);

        // The book row's menu in the chapter panel, opened from the title bar.
        const QSize area = size();
        ASSERT_TRUE(app->click(area.width() - 162, 26));
        app->runFor(800);
        // The book's row heads the panel's list, below its title.
        const QPoint onRow(area.width() - 150, 123);
        ASSERT_TRUE(app->click(onRow.x(), onRow.y(), 3));
        app->runFor(500);
        shot = app_process::grabWindow(window);
        saveScreenshot(shot, QStringLiteral("chapter_book_menu_theme%1.png").arg(c.theme));
        EXPECT_EQ(menuStripColours(shot, onRow), QSet<QRgb>({c.menu})) << "no opaque menu on the book row";
        app->stop();
    }
}

TEST_F(ReaderInputEndToEndTest, AClickOnTheBooksTextClosesTheSidebar)
{
    start();
    if (HasFatalFailure())
        return;
    const QSize area = size();
    // Inside the panel when it is open, on the reading area's background when it is not.
    const QPoint inPanel(area.width() - 100, area.height() - 60);
    const auto colourAt = [&](const QPoint &point) {
        const QImage shot = app_process::grabWindow(window);
        return shot.isNull() ? QRgb(0) : shot.pixel(point) & 0xFFFFFF;
    };
    app->runFor(500);
    const QRgb closed = colourAt(inPanel);

    // On the text, and on the empty margin left of it: the reader's own list must not keep the
    // release from the reading area.
    for (const QPoint &onArea : {QPoint(200, 300), QPoint(6, 400)}) {
        SCOPED_TRACE(onArea.x());
        ASSERT_TRUE(app->click(area.width() - 162, 26));
        app->runFor(800);
        ASSERT_NE(colourAt(inPanel), closed) << "the chapter panel did not open";
        ASSERT_TRUE(app->click(onArea.x(), onArea.y()));
        app->runFor(800);
        saveScreenshot(app_process::grabWindow(window), QStringLiteral("sidebar_closed_by_click.png"));
        EXPECT_EQ(colourAt(inPanel), closed) << "the panel stayed open";
    }
}

TEST_F(ReaderInputEndToEndTest, InDoublePageModeTheSpeechButtonOnlyStartsSpeech)
{
    start();
    if (HasFatalFailure())
        return;
    // The speech button, 48 by 48, sits 20 from the right and the bottom of the reading area: as
    // it looks before the window grows.
    const auto buttonAt = [](const QSize &area) { return QRect(area.width() - 68, area.height() - 68, 48, 48); };
    const QSize before = size();
    const QImage shown = app_process::waitForStill(*app, buttonAt(before));
    ASSERT_FALSE(shown.isNull()) << "the window did not come to rest";
    const QImage button = shown.copy(buttonAt(before));
    // Large enough for two pages, and all on the screen.
    qsizetype from = app->mark();
    ASSERT_TRUE(app_process::xdotool({"windowmove", "--sync", window, "0", "0"}));
    ASSERT_TRUE(app_process::xdotool({"windowsize", "--sync", window, "1400", "980"}));
    ASSERT_TRUE(app->waitForOutput("app.click.click_double.book-0607 {ev: 2", from, 10000))
        << app->output().mid(from).toStdString();
    const QSize area = size();
    ASSERT_EQ(area, QSize(1400, 980));
    // The click needs the button drawn at its new place, over the right page.
    const QImage twoPages = app_process::waitForStill(*app, buttonAt(area), [&](const QImage &shot) {
        return screen_regions::meanDifference(shot.copy(buttonAt(area)), button) < 8;
    });
    ASSERT_FALSE(twoPages.isNull()) << "the speech button was not drawn at its place";
    saveScreenshot(twoPages, QStringLiteral("speech_double_1_two_pages.png"));

    from = app->mark();
    ASSERT_TRUE(app->click(area.width() - 44, area.height() - 44));
    ASSERT_TRUE(app->waitForOutput("app.click.click_readbook.book-0607 {ev: 1", from, 10000))
        << "the click did not reach the speech button\n" << app->output().mid(from).toStdString();
    app->runFor(1000);
    saveScreenshot(app_process::grabWindow(window), QStringLiteral("speech_double_2_after_click.png"));
    const QString seen = app->output().mid(from);
    EXPECT_FALSE(seen.contains("scroll to next page")) << seen.toStdString();
    EXPECT_FALSE(seen.contains("click_turning")) << seen.toStdString();

    // A click on the right page itself still turns it.
    from = app->mark();
    ASSERT_TRUE(app->click(area.width() * 3 / 4, area.height() / 2));
    EXPECT_TRUE(app->waitForOutput("scroll to next page", from, 5000)) << app->output().mid(from).toStdString();
}

} // namespace
