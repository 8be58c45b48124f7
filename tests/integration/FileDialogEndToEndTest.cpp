#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPoint>

#include <gtest/gtest.h>

using namespace app_process;

namespace {

// Typed into the dialog's focused window, then the key.
bool typeInto(const QString &window, const QString &text, const QString &key)
{
    return xdotool({"windowfocus", "--sync", window}) && typeAscii(text, 20) && xdotool({"key", key});
}

// A user imports books through the app's own dialog: a cancelled dialog imports nothing; in a
// second one the user goes to a folder and picks two books of either letter case by name.
TEST(FileDialogEndToEndTest, BooksChosenInTheOpenFileDialogAreImported)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run it under scripts/with-xvfb.sh";
    ASSERT_FALSE(QStandardPaths::findExecutable("xdotool").isEmpty()) << "needs xdotool (scripts/packages.txt)";

    Home home;
    ASSERT_TRUE(home.isValid());
    const QString text = home.addBook("little.TXT", "小书\n第一章 开始\n春天来了。小草发芽了。\n第二章 结束\n夏天很热。\n");
    ASSERT_FALSE(text.isEmpty());
    const QDir books = QFileInfo(text).absoluteDir();
    const QString epub = test_support::envPath("QUORVEL_FIXTURES_DIR") + "/books/trees.epub";
    if (!QFile::exists(epub))
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/trees.epub";
    ASSERT_TRUE(QFile::copy(epub, books.filePath("trees.epub")));

    App app(QDir(test_support::envPath("QUORVEL_BIN_DIR")).filePath("quorvel"), home.path());
    ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
    ASSERT_TRUE(app.waitForOutput("KeyProc - listen")) << app.output().toStdString();
    ASSERT_FALSE(app.visibleWindow().isEmpty()) << "no visible window of the app";
    const std::optional<QSize> size = app.windowSize();
    ASSERT_TRUE(size);
    // The welcome page's open-file button, below the middle of the page's centred content.
    const QPoint button(size->width() / 2, size->height() / 2 + 147);
    screenshot("file_dialog_0_welcome.png");

    // Opened by a click, closed with Escape: nothing is imported.
    qsizetype from = app.mark();
    ASSERT_TRUE(app.click(button.x(), button.y()));
    QString dialog = app.waitForWindows(2);
    ASSERT_FALSE(dialog.isEmpty()) << "the click opened no dialog\n" << app.output().mid(from).toStdString();
    screenshot("file_dialog_1_open.png");
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", dialog}));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(app.waitForOutput("[FilePicker] cancelled", from)) << app.output().mid(from).toStdString();
    EXPECT_FALSE(app.waitForWindows(1).isEmpty()) << "the dialog stayed open";
    EXPECT_FALSE(app.output().mid(from).contains("import local file")) << app.output().mid(from).toStdString();

    // Opened again: the folder by its path, then both books by name.
    from = app.mark();
    ASSERT_TRUE(app.click(button.x(), button.y()));
    dialog = app.waitForWindows(2);
    ASSERT_FALSE(dialog.isEmpty()) << "the second click opened no dialog\n" << app.output().mid(from).toStdString();
    ASSERT_TRUE(typeInto(dialog, books.absolutePath(), "Return"));
    ASSERT_TRUE(typeInto(dialog, "\"little.TXT\" \"trees.epub\"", "Return"));
    ASSERT_TRUE(app.waitForOutput("[FilePicker] chosen: 2", from)) << app.output().mid(from).toStdString();
    ASSERT_TRUE(app.waitUntil(
        [&](const QString &output) { return output.mid(from).count("import local file, convert finished") == 2; },
        60000))
        << app.output().mid(from).toStdString();
    ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide", from)) << app.output().mid(from).toStdString();
    screenshot("file_dialog_2_imported.png");

    // Both are in the book list, copied into the documents folder; the originals stay.
    app.stop();
    const QStringList list = home.preferences().value("kBookListKey").toObject().value("value").toVariant().toStringList();
    EXPECT_EQ(list.size(), 2) << QJsonDocument(home.preferences()).toJson().toStdString();
    EXPECT_TRUE(QFileInfo::exists(books.filePath("little.TXT")));
    EXPECT_TRUE(QFileInfo::exists(books.filePath("trees.epub")));
    const QStringList stored = QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files);
    EXPECT_TRUE(stored.contains("little.TXT") && stored.contains("trees.epub")) << stored.join(", ").toStdString();
}

} // namespace
