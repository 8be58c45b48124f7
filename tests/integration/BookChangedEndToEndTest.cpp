#include "AppProcess.h"
#include "GbkText.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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

const QString kName = QStringLiteral("连载小说");

// Chapters `from` to `to` of a serialised novel, each a title line and three lines of two
// sentences.
QString chapters(int from, int to)
{
    QString text;
    for (int k = from; k <= to; ++k) {
        text += QStringLiteral("第%1章 第%1回\n").arg(k);
        for (int p = 1; p <= 3; ++p)
            text += QStringLiteral("第%1章的第%2段在这里。这里是第二句。\n").arg(k).arg(p);
    }
    return text;
}

QString program()
{
    return QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
}

// The last line the welcome panel logged about its state, after `from`.
QString lastWelcomeStatus(const QString &output, qsizetype from)
{
    const qsizetype at = output.lastIndexOf(QStringLiteral("welcome status "));
    if (at < from)
        return {};
    return output.mid(at, output.indexOf('\n', at) - at).trimmed();
}

class BookChangedEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"});
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(home.isValid());
    }

    // Starts the app with the novel's first twenty chapters on its command line; answers where
    // the app keeps its copy once it is open.
    QString importNovel(std::optional<App> &app)
    {
        const QString book = home.addBook(kName + ".txt", chapters(1, 20));
        EXPECT_FALSE(book.isEmpty());
        app.emplace(program(), home.path(), QStringList{book});
        EXPECT_TRUE(app->waitForImportedBook()) << app->output().toStdString();
        const QJsonArray paths = home.storedBook(kName + ".txt")["localPathList"].toArray();
        return paths.isEmpty() ? QString() : paths.first().toString();
    }

    // Opens the chapter panel from the title bar, scrolls its list to its end and double-clicks
    // its last row: the book's last chapter.
    void chooseLastChapter(App &app)
    {
        const std::optional<QSize> size = app.windowSize();
        ASSERT_TRUE(size);
        const QRect panel(size->width() - 222, 101, 222, size->height() - 101);
        const QImage closed = app_process::grabWindow(app.visibleWindow());
        ASSERT_FALSE(closed.isNull());
        qsizetype at = app.mark();
        ASSERT_TRUE(app.click(size->width() - 162, 26));
        ASSERT_TRUE(app.waitForOutput("[RightSidebar] opened chapters", at)) << app.output().mid(at).toStdString();
        const app_process::Seen opened = app_process::waitForPicture(
            app, {.what = "the chapter panel open", .ready = app_process::changedFrom(closed, panel), .still = panel});
        ASSERT_TRUE(opened) << opened.failure.toStdString();
        ASSERT_TRUE(xdotool({"mousemove", "--window", app.visibleWindow(), QString::number(panel.center().x()),
                             QString::number(panel.center().y()), "click", "--repeat", "40", "--delay", "30", "5"}));
        // Already there when the panel revealed the current chapter near the end.
        const app_process::Seen end =
            app_process::waitForPicture(app, {.what = "the chapter panel scrolled to its end", .still = panel});
        ASSERT_TRUE(end) << end.failure.toStdString();
        ASSERT_TRUE(xdotool({"mousemove", "--window", app.visibleWindow(), QString::number(panel.center().x()),
                             QString::number(size->height() - 17), "click", "--repeat", "2", "--delay", "80", "1"}));
    }

    Home home;
};

// A serialised novel's copy gets two chapters appended while the app is closed: the next start
// divides it again, says so, keeps the reading place in chapter 20, and chapter 22 can be chosen
// in the panel. A start after that finds nothing changed.
TEST_F(BookChangedEndToEndTest, ChaptersAppendedBetweenRunsAreListedAndReachedAtTheNextStart)
{
    std::optional<App> app;
    const QString copy = importNovel(app);
    ASSERT_FALSE(copy.isEmpty());
    qsizetype at = app->mark();
    ASSERT_NO_FATAL_FAILURE(chooseLastChapter(*app));
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(19)", at, 10000))
        << app->output().mid(at).toStdString();
    app.reset();
    QJsonObject stored = home.storedBook(kName + ".txt");
    ASSERT_EQ(stored["chapterList"].toArray().size(), 20);
    ASSERT_EQ(stored["chapterIndex"].toInt(), 19);

    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(file.write(chapters(21, 22).toUtf8()) > 0);
    }
    app.emplace(program(), home.path());
    ASSERT_TRUE(app->waitForOutput(QStringLiteral("[Toast] 书籍《%1》的文件已改变, 已重新划分章节").arg(kName)))
        << app->output().toStdString();
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(19)")) << app->output().toStdString();
    ASSERT_TRUE(app->waitUntil(
        [](const QString &output) { return lastWelcomeStatus(output, 0) == "welcome status WelcomeStatus.hide"; }, 30000))
        << app->output().toStdString();
    EXPECT_TRUE(app->output().contains(QStringLiteral("divided %1.txt again: 22 chapters").arg(kName)))
        << app->output().toStdString();
    ASSERT_FALSE(app->visibleWindow().isEmpty());
    screenshot("book_changed_e2e_1_divided_again.png");
    at = app->mark();
    ASSERT_NO_FATAL_FAILURE(chooseLastChapter(*app));
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(21)", at, 10000))
        << app->output().mid(at).toStdString();
    screenshot("book_changed_e2e_2_last_chapter.png");
    app.reset();
    stored = home.storedBook(kName + ".txt");
    EXPECT_EQ(stored["chapterList"].toArray().size(), 22);
    EXPECT_EQ(stored["chapterIndex"].toInt(), 21);
    EXPECT_EQ(stored["copyStamps"].toArray().first().toObject()["bytes"].toInteger(), QFileInfo(copy).size());

    app.emplace(program(), home.path());
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(21)")) << app->output().toStdString();
    ASSERT_TRUE(app->waitForOutput("welcome status WelcomeStatus.hide")) << app->output().toStdString();
    EXPECT_FALSE(app->output().contains("dividing them again")) << app->output().toStdString();
    EXPECT_FALSE(app->output().contains(QStringLiteral("重新划分章节"))) << app->output().toStdString();
}

// The novel downloaded again in GBK, two chapters longer, in place of the copy while the app is
// closed: the next start reads it as an import would, divides it again, says so and shows it; the
// copy is stored as UTF-8, and a start after that finds nothing changed.
TEST_F(BookChangedEndToEndTest, ACopyReplacedByAGbkTextIsReadAtTheNextStart)
{
    std::optional<App> app;
    const QString copy = importNovel(app);
    ASSERT_FALSE(copy.isEmpty());
    app.reset();
    const QString longer = chapters(1, 22);
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray gbk = test_support::gbkBytes(longer);
        ASSERT_EQ(file.write(gbk), gbk.size());
    }
    app.emplace(program(), home.path());
    ASSERT_TRUE(app->waitForOutput(QStringLiteral("[Toast] 书籍《%1》的文件已改变, 已重新划分章节").arg(kName)))
        << app->output().toStdString();
    ASSERT_TRUE(app->waitUntil(
        [](const QString &output) { return lastWelcomeStatus(output, 0) == "welcome status WelcomeStatus.hide"; }, 30000))
        << app->output().toStdString();
    EXPECT_TRUE(app->output().contains(QStringLiteral("divided %1.txt again: 22 chapters").arg(kName)))
        << app->output().toStdString();
    EXPECT_FALSE(app->output().contains(QStringLiteral("重新划分章节失败"))) << app->output().toStdString();
    ASSERT_FALSE(app->visibleWindow().isEmpty());
    screenshot("book_changed_e2e_4_gbk.png");
    app.reset();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), longer.toUtf8());
    EXPECT_EQ(home.storedBook(kName + ".txt")["chapterList"].toArray().size(), 22);

    app.emplace(program(), home.path());
    ASSERT_TRUE(app->waitForOutput("welcome status WelcomeStatus.hide")) << app->output().toStdString();
    EXPECT_FALSE(app->output().contains("dividing them again")) << app->output().toStdString();
}

// The copy's modification time moved with not a byte changed (touched, or restored by a tool that
// keeps whole seconds): the next start takes the new time with no word and shows the book at its
// place.
TEST_F(BookChangedEndToEndTest, ACopyTouchedBetweenRunsOpensAtItsPlaceWithNoToast)
{
    std::optional<App> app;
    const QString copy = importNovel(app);
    ASSERT_FALSE(copy.isEmpty());
    const qsizetype at = app->mark();
    ASSERT_NO_FATAL_FAILURE(chooseLastChapter(*app));
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(19)", at, 10000))
        << app->output().mid(at).toStdString();
    app.reset();
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime before = file.fileTime(QFileDevice::FileModificationTime);
        QDateTime whole = before.addMSecs(-before.time().msec());
        if (whole == before)
            whole = before.addSecs(-1);
        ASSERT_TRUE(file.setFileTime(whole, QFileDevice::FileModificationTime));
    }
    app.emplace(program(), home.path());
    ASSERT_TRUE(app->waitForOutput(QStringLiteral("the files of %1.txt divide as before").arg(kName)))
        << app->output().toStdString();
    ASSERT_TRUE(app->waitForOutput("book info updated, current: chapter(19)")) << app->output().toStdString();
    ASSERT_TRUE(app->waitUntil(
        [](const QString &output) { return lastWelcomeStatus(output, 0) == "welcome status WelcomeStatus.hide"; }, 30000))
        << app->output().toStdString();
    // Told, had it been, before the book showed.
    EXPECT_FALSE(app->output().contains(QStringLiteral("重新划分章节"))) << app->output().toStdString();
    app.reset();
    const QJsonObject stored = home.storedBook(kName + ".txt");
    EXPECT_EQ(stored["chapterIndex"].toInt(), 19);
    EXPECT_EQ(stored["copyStamps"].toArray().first().toObject()["modifiedMs"].toInteger(),
              QFileInfo(copy).lastModified().toMSecsSinceEpoch());
}

// A copy cut inside a character between two runs is neither UTF-8 nor GBK: it cannot be divided
// again, the loading notice ends, the welcome page offers to open a file, and a toast names the
// file and the byte where the text stops being UTF-8.
TEST_F(BookChangedEndToEndTest, ACopyCutInsideACharacterEndsItsOpeningWithAToast)
{
    std::optional<App> app;
    const QString copy = importNovel(app);
    ASSERT_FALSE(copy.isEmpty());
    app.reset();
    // The text ends in "。\n": its line feed and the last byte of "。" go.
    const qint64 cutTo = QFileInfo(copy).size() - 2;
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(cutTo));
    }
    app.emplace(program(), home.path());
    const QString toast =
        QStringLiteral("[Toast] 书籍《%1》的文件已改变, 重新划分章节失败: %2 既不是 UTF-8 文本（从字节偏移 %3 起无效）, 也不是 GBK 文本")
            .arg(kName, copy)
            .arg(cutTo - 2);
    ASSERT_TRUE(app->waitForOutput(toast)) << app->output().toStdString();
    ASSERT_TRUE(app->waitUntil(
        [](const QString &output) { return lastWelcomeStatus(output, 0) == "welcome status WelcomeStatus.import"; }, 30000))
        << app->output().toStdString();
    ASSERT_FALSE(app->visibleWindow().isEmpty());
    screenshot("book_changed_e2e_3_cut.png");
}

} // namespace
