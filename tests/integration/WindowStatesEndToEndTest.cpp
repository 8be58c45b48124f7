#include "AppProcess.h"
#include "OwnDisplay.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using app_process::App;
using app_process::Home;
using test_support::envPath;

namespace {

// The double-page decision sees the size the window takes when the window manager maximises it
// and restores it: two pages on the whole screen, one again at the window's own size.
TEST(WindowStatesEndToEndTest, MaximisingAndRestoringSwitchThePageModeToTheNewSize)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "Xvfb", "openbox", "xprop"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    own_display::Display desktop(QStringLiteral("1600x1000x24"), true);
    ASSERT_FALSE(desktop.name.isEmpty()) << "the private X server did not start";
    ASSERT_TRUE(desktop.running) << "the window manager did not start";

    Home home;
    ASSERT_TRUE(home.isValid());
    QString text = QStringLiteral("窗口书\n第一章 窗口\n");
    for (int paragraph = 0; paragraph < 60; ++paragraph)
        text += QStringLiteral("第%1段。窗口外面的天空很蓝，我们在窗前读书，一直读到太阳落山。\n").arg(paragraph);
    const QString book = home.addBook(QStringLiteral("窗口书.txt"), text);
    ASSERT_FALSE(book.isEmpty());
    App app(QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path(), {book});
    ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("double mode update: window size 800.0 600.0")) << app.output().toStdString();
    // The picture of the window at `size` once it has come to rest.
    const auto atRest = [&](const QString &what, const QSize &size) {
        const app_process::Seen seen = app_process::waitForPicture(
            app, {.what = what,
                  .ready = [size](const QImage &shot) { return shot.size() == size; },
                  .still = QRect(QPoint(0, 0), size)});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
    };
    // The caption buttons drawn where the click goes.
    atRest("the window drawn at 800 x 600", QSize(800, 600));

    // The caption button second from the right maximises; the same button restores.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(800 - 70, 26));
    EXPECT_TRUE(app.waitForOutput("double mode update: window size 1600.0 1000.0", from, 10000))
        << app.output().mid(from).toStdString();
    EXPECT_TRUE(app.waitForOutput("app.click.click_double.book-0607 {ev: 2", from, 10000))
        << "no switch to two pages\n" << app.output().mid(from).toStdString();
    atRest("the maximised window drawn", QSize(1600, 1000));
    app_process::screenshot("window_states_maximised.png");

    from = app.mark();
    ASSERT_TRUE(app.click(1600 - 70, 26));
    EXPECT_TRUE(app.waitForOutput("double mode update: window size 800.0 600.0", from, 10000))
        << app.output().mid(from).toStdString();
    EXPECT_TRUE(app.waitForOutput("app.click.click_double.book-0607 {ev: 1", from, 10000))
        << "no switch back to one page\n" << app.output().mid(from).toStdString();
    atRest("the restored window drawn", QSize(800, 600));
    app_process::screenshot("window_states_restored.png");
    app.stop();
}

} // namespace
