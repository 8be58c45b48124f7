// The real app over a home whose book copies changed behind its back: a copy deleted from the
// documents folder, and a copy left in the documents folder of an earlier start.

#include "AppProcess.h"
#include "EpubBuilder.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

using app_process::App;
using app_process::Home;
using app_process::screenshot;
using test_support::envPath;

namespace {

const QString kImported = QStringLiteral("[FileManageViewModel] import local file, convert finished");
const QString kLoading = QStringLiteral("welcome status WelcomeStatus.loading");
const QString kImport = QStringLiteral("welcome status WelcomeStatus.import");
const QString kShown = QStringLiteral("welcome status WelcomeStatus.hide");
// %1: the name the panel shows.
const QString kPutBack = QStringLiteral("书籍《%1》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留");

QString program()
{
    return QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");
}

class MissingCopyEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = app_process::missingForDesktop({"xdotool", "import"}, true);
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(home.isValid());
    }

    QString documents(const QString &name) const { return QDir(home.path()).filePath("Documents/" + name); }

    // One start that imports `book` and quits: the books are listed in the order of these starts,
    // the last one current.
    void importAndQuit(const QString &book)
    {
        App app(program(), home.path(), {book});
        ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
        app.stop();
    }

    // The speech button, 48 by 48, 20 from the right and the bottom of the reading area, which
    // reaches the window's right edge while the sidebar is closed.
    static bool clickSpeechButton(App &app)
    {
        const std::optional<QSize> size = app.windowSize();
        return size && app.click(size->width() - 20 - 24, size->height() - 20 - 24);
    }

    // The chapter panel opened from the title bar, drawn and at rest; its first book row's middle.
    static QPoint openChapterPanel(App &app, QImage &opened)
    {
        const std::optional<QSize> size = app.windowSize();
        EXPECT_TRUE(size);
        if (!size)
            return {};
        const QRect panel(size->width() - 200, 100, 180, 200);
        const QImage closed = app_process::grabWindow(app.visibleWindow());
        const qsizetype from = app.mark();
        EXPECT_TRUE(app.click(size->width() - 162, 26));
        EXPECT_TRUE(app.waitForOutput("[RightSidebar] opened chapters", from)) << app.output().mid(from).toStdString();
        const app_process::Seen seen = app_process::waitForPicture(
            app, {.what = "the chapter panel open", .ready = app_process::changedFrom(closed, panel), .still = panel});
        EXPECT_TRUE(seen) << seen.failure.toStdString();
        opened = seen.image;
        return QPoint(size->width() - 150, 123);
    }

    // Chooses the `item`th entry (from 0, 33 apart) of the menu of the book row at `onRow`.
    static void chooseFromMenu(App &app, const QImage &opened, const QPoint &onRow, int item)
    {
        ASSERT_TRUE(app.click(onRow.x(), onRow.y(), 3));
        const QRect menu(onRow.x(), onRow.y() + 4, 100, 110);
        const app_process::Seen shown = app_process::waitForPicture(
            app, {.what = "the book's menu open", .ready = app_process::changedFrom(opened, menu), .still = menu});
        ASSERT_TRUE(shown) << shown.failure.toStdString();
        ASSERT_TRUE(app.click(onRow.x() + 40, onRow.y() + 17 + item * 33));
    }

    static void closeChapterPanel(App &app)
    {
        const std::optional<QSize> size = app.windowSize();
        ASSERT_TRUE(size);
        const qsizetype from = app.mark();
        ASSERT_TRUE(app.click(size->width() - 162, 26));
        ASSERT_TRUE(app.waitForOutput("[RightSidebar] closed", from)) << app.output().mid(from).toStdString();
    }

    // After `from`, the opening of the book whose copy cannot be read ended: a toast names it and
    // its file, and the loading notice, shown for the opening, ends and does not come back.
    static void expectToldAndNotLoading(App &app, qsizetype from, const QString &toast)
    {
        ASSERT_TRUE(app.waitForOutput("[Toast] " + toast, from)) << app.output().mid(from).toStdString();
        ASSERT_TRUE(app.waitForOutput(kImport, from)) << app.output().mid(from).toStdString();
        // Something that does not happen: checked for a while after the state that would show it.
        app.runFor(3000);
        const QString after = app.output().mid(from);
        EXPECT_GT(after.lastIndexOf(kImport), after.lastIndexOf(kLoading))
            << "the loading notice came back\n" << after.toStdString();
    }

    // The speech button on a book without its text says why, and speaks nothing.
    static void expectTheSpeechButtonSaysWhy(App &app, const QString &toast)
    {
        const qsizetype clicked = app.mark();
        ASSERT_TRUE(clickSpeechButton(app));
        ASSERT_TRUE(app.waitForOutput("[Toast] " + toast, clicked)) << app.output().mid(clicked).toStdString();
        app.runFor(2000);
        const QString after = app.output().mid(clicked);
        for (const char *spoken : {"[TTS]:prepare", "TTSPlayerState.loading", "click_readbook", "请先导入书籍"})
            EXPECT_FALSE(after.contains(QLatin1String(spoken))) << spoken << " after the click\n" << after.toStdString();
    }

    // A start shows the book at `place` and says nothing.
    void expectAStartOpensItSilently(const QString &place) const
    {
        App app(program(), home.path());
        // As long as a start may take.
        ASSERT_TRUE(app.waitForOutput(place, 0, app_process::kStartMs)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
        app.runFor(2000);
        app.stop();
        QStringList told = app_process::linesStartingWith(app.output(), "[Toast] ");
        told.removeIf([](const QString &line) { return line.startsWith("[Toast] shown over "); });
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    }

    // Names the listed book `listed` `renamed` and puts its reading place at the second
    // paragraph of its second chapter, in its description and its position record.
    bool renameAndPlace(const QString &listed, const QString &renamed) const
    {
        const auto sha1 = [](const QString &key) {
            return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
        };
        const auto edit = [](const QString &path, const QJsonObject &fields) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            file.close();
            for (auto it = fields.begin(); it != fields.end(); ++it)
                object.insert(it.key(), it.value());
            return !object.isEmpty() && Home::write(path, QJsonDocument(object).toJson());
        };
        return edit(home.configFile("preferences.d/" + sha1("kBookInfoModelPrefixKey-" + listed) + ".json"),
                    {{"customName", renamed}})
               && edit(home.configFile("positions/" + sha1(listed) + ".json"),
                       {{"chapterIndex", 1}, {"paragraphIndex", 1}, {"sentenceIndex", 0}});
    }

    Home home;
};

// 甲书's copy is deleted from ~/Documents while 乙书 is current. "继续阅读" on 甲书, and the next
// start with 甲书 current, show a toast naming its file instead of loading for good, and the
// speech button says why instead of reading 乙书. 甲书 stays listed; its file handed to the app
// again brings it back under its own name.
TEST_F(MissingCopyEndToEndTest, ABookWhoseCopyIsGoneSaysSoAndTheSpeechButtonReadsNoOtherBook)
{
    const QString first = home.addBook("甲书.txt", Home::oneChapterText("甲书", "第一章 甲", "甲书的句子。", 40));
    const QString second = home.addBook("乙书.txt", Home::oneChapterText("乙书", "第一章 乙", "乙书的句子。", 40));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(first));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(second));
    ASSERT_TRUE(QFile::remove(documents("甲书.txt")));
    const QString unreadable = "书籍《甲书》的文件无法读取: " + documents("甲书.txt") + "（No such file or directory）";
    const QString noSpeech = QStringLiteral("书籍《甲书》的文件无法读取, 无法朗读");

    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
        ASSERT_FALSE(app.visibleWindow().isEmpty());
        QImage opened;
        const QPoint firstRow = openChapterPanel(app, opened);
        ASSERT_FALSE(firstRow.isNull());
        // 甲书 heads the list, folded; the second entry of its menu is "继续阅读".
        const qsizetype chosen = app.mark();
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(app, opened, firstRow, 1));
        ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: 甲书.txt", chosen))
            << app.output().mid(chosen).toStdString();
        ASSERT_NO_FATAL_FAILURE(expectToldAndNotLoading(app, chosen, unreadable));
        screenshot("missing_copy_e2e_1_continued.png");
        ASSERT_NO_FATAL_FAILURE(closeChapterPanel(app));
        ASSERT_NO_FATAL_FAILURE(expectTheSpeechButtonSaysWhy(app, noSpeech));
        app.stop();
    }
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
        ASSERT_NO_FATAL_FAILURE(expectToldAndNotLoading(app, 0, unreadable));
        ASSERT_FALSE(app.visibleWindow().isEmpty());
        screenshot("missing_copy_e2e_2_started.png");
        ASSERT_NO_FATAL_FAILURE(expectTheSpeechButtonSaysWhy(app, noSpeech));

        // The file handed over by a later launch takes the listed book's place and name.
        const qsizetype handed = app.mark();
        App later(program(), home.path(), {first});
        EXPECT_TRUE(later.waitForExit()) << later.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kImported, handed)) << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, handed)) << app.output().mid(handed).toStdString();
        screenshot("missing_copy_e2e_3_imported_again.png");
        app.stop();
    }
    EXPECT_EQ(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files),
              (QStringList{"乙书.txt", "甲书.txt"}));
    EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray().size(), 2)
        << QJsonDocument(home.preferences()).toJson().toStdString();
}

// 甲书's copy replaced by a symbolic link to a file that does not exist, 甲书 current: the start
// says its file cannot be read, and the file handed to the app again takes the book's place and
// name as a file of its own; no "甲书 (1).txt" is made beside the link.
TEST_F(MissingCopyEndToEndTest, ACopyReplacedByALinkToNothingIsImportedAgainInItsPlace)
{
    const QString first = home.addBook("甲书.txt", Home::oneChapterText("甲书", "第一章 甲", "甲书的句子。", 40));
    const QString second = home.addBook("乙书.txt", Home::oneChapterText("乙书", "第一章 乙", "乙书的句子。", 40));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(second));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(first));
    ASSERT_TRUE(QFile::remove(documents("甲书.txt")));
    ASSERT_TRUE(QFile::link(QDir(home.path()).filePath("moved/甲书.txt"), documents("甲书.txt")));
    const QString unreadable = "书籍《甲书》的文件无法读取: " + documents("甲书.txt") + "（No such file or directory）";
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
        ASSERT_NO_FATAL_FAILURE(expectToldAndNotLoading(app, 0, unreadable));
        const qsizetype handed = app.mark();
        App later(program(), home.path(), {first});
        EXPECT_TRUE(later.waitForExit()) << later.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kImported, handed)) << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, handed)) << app.output().mid(handed).toStdString();
        screenshot("missing_copy_e2e_5_link_replaced.png");
        app.stop();
        // The book as it was, told so; nothing else.
        EXPECT_EQ(app_process::linesStartingWith(app.output().mid(handed), "[Toast] "),
                  QStringList{"[Toast] " + kPutBack.arg("甲书")})
            << app.output().mid(handed).toStdString();
    }
    EXPECT_EQ(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files | QDir::System),
              (QStringList{"乙书.txt", "甲书.txt"}));
    EXPECT_FALSE(QFileInfo(documents("甲书.txt")).isSymLink());
    const QJsonArray listed = home.preferences()["kBookListKey"].toObject()["value"].toArray();
    EXPECT_EQ(listed, (QJsonArray{"乙书.txt", "甲书.txt"})) << QJsonDocument(home.preferences()).toJson().toStdString();
}

// 甲书, renamed and read to its second chapter, is current when its copy is deleted: the start says
// its file cannot be read; its file handed over by a later launch puts the copy back, and the book
// opens under its own name at its place, one row in the panel, told so. The next start opens it
// there with no word.
TEST_F(MissingCopyEndToEndTest, ACopyPutBackKeepsTheBooksNameAndPlace)
{
    QString text = QStringLiteral("甲书\n");
    for (const QString &chapter : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")})
        text += QStringLiteral("第%1章 甲\n").arg(chapter) + QStringLiteral("第%1章的句子。").arg(chapter).repeated(40) + '\n';
    const QString first = home.addBook("甲书.txt", text);
    const QString second = home.addBook("乙书.txt", Home::oneChapterText("乙书", "第一章 乙", "乙书的句子。", 40));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(second));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(first));
    // Renamed in the panel and read to the second chapter, as a run before left it.
    const QString renamed = QStringLiteral("改名的书");
    ASSERT_TRUE(renameAndPlace("甲书.txt", renamed));
    ASSERT_TRUE(QFile::remove(documents("甲书.txt")));
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("[ReaderApp] main window shown")) << app.output().toStdString();
        ASSERT_NO_FATAL_FAILURE(expectToldAndNotLoading(
            app, 0, "书籍《" + renamed + "》的文件无法读取: " + documents("甲书.txt") + "（No such file or directory）"));
        const qsizetype handed = app.mark();
        App later(program(), home.path(), {first});
        EXPECT_TRUE(later.waitForExit()) << later.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Toast] " + kPutBack.arg(renamed), handed)) << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput("book info updated, current: chapter(1)-paragraph(1)-sentence(0)", handed))
            << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, handed)) << app.output().mid(handed).toStdString();
        ASSERT_FALSE(app.visibleWindow().isEmpty());
        QImage opened;
        ASSERT_FALSE(openChapterPanel(app, opened).isNull());
        screenshot("missing_copy_e2e_6_put_back.png");
        app.stop();
    }
    const QJsonObject stored = home.storedBook("甲书.txt");
    EXPECT_EQ(stored["customName"].toString(), renamed);
    EXPECT_EQ(stored["chapterIndex"].toInt(), 1);
    EXPECT_EQ(stored["chapterList"].toArray().size(), 4);
    EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray(), (QJsonArray{"乙书.txt", "甲书.txt"}));
    EXPECT_EQ(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files), (QStringList{"乙书.txt", "甲书.txt"}));
    expectAStartOpensItSilently("book info updated, current: chapter(1)-paragraph(1)-sentence(0)");
}

// 甲书.epub, listed under its title "甲书 - 作者", renamed and read to its second chapter, is current
// when its .epub copy is deleted, its extracted text left beside it: the start shows that text and
// says its copy cannot be read. The .epub handed over by a later launch puts the copy back: one
// book, under its own name, at its place, told so, its two files and no "(1)" or "(2)" beside them.
// The next start opens it there with no word. With its text gone too, the file named on the
// command line of a start puts it back the same way.
TEST_F(MissingCopyEndToEndTest, AnEpubsCopyPutBackKeepsTheBookAndItsPlace)
{
    QList<QByteArray> chapters;
    for (const QString &n : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
        chapters.append(("<p>" + QStringLiteral("第%1章的句子。").arg(n).repeated(40) + "</p>\n<p>"
                         + QStringLiteral("第%1章的第二段。").arg(n).repeated(20) + "</p>\n")
                            .toUtf8());
    }
    const QString first = home.scratchFile("甲书.epub");
    ASSERT_TRUE(Home::write(first, epub_build::book("甲书", "作者", chapters)));
    const QString second = home.addBook("乙书.txt", Home::oneChapterText("乙书", "第一章 乙", "乙书的句子。", 40));
    ASSERT_FALSE(second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(second));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(first));
    const QString listed = QStringLiteral("甲书 - 作者");
    const QString renamed = QStringLiteral("改名的书");
    ASSERT_TRUE(renameAndPlace(listed, renamed));
    ASSERT_TRUE(QFile::remove(documents("甲书.epub")));
    const QString place = QStringLiteral("book info updated, current: chapter(1)-paragraph(1)-sentence(0)");
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput("[Toast] 书籍《" + renamed + "》的文件无法读取: " + documents("甲书.epub")
                                      + "（No such file or directory）; 显示的是此前从中提取的文本"))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(place)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
        ASSERT_FALSE(app.visibleWindow().isEmpty());
        screenshot("missing_copy_e2e_7_epub_text_shown.png");

        const qsizetype handed = app.mark();
        App later(program(), home.path(), {first});
        EXPECT_TRUE(later.waitForExit()) << later.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Toast] " + kPutBack.arg(renamed), handed)) << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(place, handed)) << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, handed)) << app.output().mid(handed).toStdString();
        QImage opened;
        ASSERT_FALSE(openChapterPanel(app, opened).isNull());
        screenshot("missing_copy_e2e_8_epub_put_back.png");
        app.stop();
        // The book as it was, told so; nothing else.
        QStringList told = app_process::linesStartingWith(app.output().mid(handed), "[Toast] ");
        told.removeIf([](const QString &line) { return line.startsWith("[Toast] shown over "); });
        EXPECT_EQ(told, QStringList{"[Toast] " + kPutBack.arg(renamed)}) << app.output().mid(handed).toStdString();
    }
    const QJsonObject stored = home.storedBook(listed);
    EXPECT_EQ(stored["customName"].toString(), renamed);
    EXPECT_EQ(stored["chapterIndex"].toInt(), 1);
    EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray(), (QJsonArray{"乙书.txt", listed}));
    EXPECT_EQ(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"乙书.txt", "甲书.epub", "甲书.epub.txt"}));
    expectAStartOpensItSilently(place);

    // Its copy and its text gone, the file named on the command line of a start: its import
    // begins before the book list is read, and puts the copy back all the same.
    ASSERT_TRUE(QFile::remove(documents("甲书.epub")));
    ASSERT_TRUE(QFile::remove(documents("甲书.epub.txt")));
    {
        App app(program(), home.path(), {first});
        ASSERT_TRUE(app.waitForOutput("[Toast] " + kPutBack.arg(renamed))) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(place)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
        screenshot("missing_copy_e2e_9_epub_put_back_at_start.png");
        app.stop();
    }
    EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray(), (QJsonArray{"乙书.txt", listed}));
    EXPECT_EQ(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"乙书.txt", "甲书.epub", "甲书.epub.txt"}));
}

// 二.txt, renamed 我的二 and read to its second chapter, and 树.epub, renamed 我的树, have their
// copies deleted. Another 二.txt (another text) and another book's EPUB saved as 树.epub, handed
// over by a later launch, are books of their own beside them: nothing says a copy was put back,
// the renamed books keep their names, places and files, and the next start divides nothing and
// tells no failure. The books' own files, a chapter appended to each since, named on that start's
// command line, then put their copies back.
TEST_F(MissingCopyEndToEndTest, AnotherFileOfTheNameOfAGoneCopyIsABookOfItsOwn)
{
    const auto text = [](const QString &title, int chapters) {
        QString text = title + '\n';
        for (int i = 1; i <= chapters; ++i)
            text += QStringLiteral("第%1章 %2\n").arg(i).arg(title) + QStringLiteral("%1的第%2章的句子。").arg(title).arg(i).repeated(40) + '\n';
        return text;
    };
    const auto epub = [](const QByteArray &title, int chapters) {
        QList<QByteArray> bodies;
        for (int i = 1; i <= chapters; ++i)
            bodies.append("<p>" + (QString::fromUtf8(title) + QStringLiteral("的第%1章的句子。").arg(i)).repeated(40).toUtf8() + "</p>\n");
        return epub_build::book(title, "作者", bodies);
    };
    const QString two = home.addBook("二.txt", text("二", 3));
    const QString trees = home.scratchFile("树.epub");
    const QString second = home.addBook("乙书.txt", Home::oneChapterText("乙书", "第一章 乙", "乙书的句子。", 40));
    ASSERT_TRUE(QDir(home.scratchFile("")).mkpath("other"));
    const QString otherTwo = home.scratchFile("other/二.txt");
    const QString otherTrees = home.scratchFile("other/树.epub");
    ASSERT_TRUE(Home::write(trees, epub("树", 3)));
    ASSERT_TRUE(Home::write(otherTwo, text("别的书", 2).toUtf8()));
    ASSERT_TRUE(Home::write(otherTrees, epub("别的树", 2)));
    ASSERT_FALSE(two.isEmpty() || second.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(two));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(trees));
    ASSERT_NO_FATAL_FAILURE(importAndQuit(second));
    ASSERT_TRUE(renameAndPlace("二.txt", "我的二"));
    ASSERT_TRUE(renameAndPlace("树 - 作者", "我的树"));
    ASSERT_TRUE(QFile::remove(documents("二.txt")));
    ASSERT_TRUE(QFile::remove(documents("树.epub")));
    const auto toasts = [](const QString &output) {
        QStringList told = app_process::linesStartingWith(output, "[Toast] ");
        told.removeIf([](const QString &line) { return line.startsWith("[Toast] shown over "); });
        return told;
    };
    {
        App app(program(), home.path());
        ASSERT_TRUE(app.waitForOutput(kShown, 0, app_process::kStartMs)) << app.output().toStdString();
        const qsizetype handed = app.mark();
        App later(program(), home.path(), {otherTwo, otherTrees});
        EXPECT_TRUE(later.waitForExit()) << later.output().toStdString();
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(handed).count(kImported) == 2; },
                                  app_process::kStartMs))
            << app.output().mid(handed).toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, app.output().lastIndexOf(kImported))) << app.output().mid(handed).toStdString();
        screenshot("missing_copy_e2e_10_other_files_imported.png");
        app.stop();
        EXPECT_TRUE(toasts(app.output().mid(handed)).isEmpty()) << app.output().mid(handed).toStdString();
    }
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    // The two files handed over together are listed in the order their imports ended.
    const auto listed = [&] {
        QStringList names;
        for (const QJsonValue &name : home.preferences()["kBookListKey"].toObject()["value"].toArray())
            names.append(name.toString());
        return sorted(names);
    };
    const QStringList five = sorted({"二.txt", "树 - 作者", "乙书.txt", "二 (1).txt", "别的树 - 作者"});
    EXPECT_EQ(listed(), five);
    for (const auto &[name, renamed, copy] : {std::tuple("二.txt", "我的二", "二.txt"), std::tuple("树 - 作者", "我的树", "树.epub")}) {
        const QJsonObject stored = home.storedBook(name);
        EXPECT_EQ(stored["customName"].toString(), renamed);
        EXPECT_EQ(stored["chapterIndex"].toInt(), 1);
        EXPECT_EQ(stored["localPathList"].toArray().first().toString(), documents(copy));
    }
    const auto stored = [&] {
        return sorted(QDir(QDir(home.path()).filePath("Documents")).entryList(QDir::Files | QDir::Hidden));
    };
    EXPECT_EQ(stored(), sorted({"乙书.txt", "二 (1).txt", "树 (1).epub", "树 (1).epub.txt", "树.epub.txt"}));

    // The books' own files, a chapter longer.
    ASSERT_TRUE(Home::write(two, text("二", 4).toUtf8()));
    ASSERT_TRUE(Home::write(trees, epub("树", 4)));
    {
        App app(program(), home.path(), {two, trees});
        ASSERT_TRUE(app.waitForOutput("[Toast] " + kPutBack.arg("我的树"), 0, app_process::kStartMs))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("[Toast] " + kPutBack.arg("我的二"))) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput(kShown, app.output().lastIndexOf(kImported))) << app.output().toStdString();
        screenshot("missing_copy_e2e_11_own_files_put_back.png");
        app.stop();
        for (const QString &told : toasts(app.output()))
            EXPECT_FALSE(told.contains("失败")) << app.output().toStdString();
    }
    EXPECT_EQ(listed(), five);
    for (const char *book : {"二.txt", "树 - 作者"})
        EXPECT_EQ(home.storedBook(book)["chapterIndex"].toInt(), 1) << book;
    EXPECT_EQ(stored(), sorted({"乙书.txt", "二 (1).txt", "二.txt", "树 (1).epub", "树 (1).epub.txt", "树.epub",
                                "树.epub.txt"}));
}

// The documents folder moved between two starts (the desktop's XDG documents folder renamed): the
// book whose copy lies in the earlier folder is removed from the chapter panel, and a toast says
// that its copy stays, and where.
TEST_F(MissingCopyEndToEndTest, RemovingABookWhoseCopyLiesInAnEarlierDocumentsFolderSaysWhereItStays)
{
    const QString book = home.addBook("测试书.txt", Home::oneChapterText("测试书", "第一章 测试", "测试的句子。", 40));
    ASSERT_FALSE(book.isEmpty());
    ASSERT_NO_FATAL_FAILURE(importAndQuit(book));
    ASSERT_TRUE(QDir(home.path()).mkdir("文档"));
    ASSERT_TRUE(Home::write(home.configFile("../user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\n"));

    App app(program(), home.path());
    ASSERT_TRUE(app.waitForOutput(kShown)) << app.output().toStdString();
    ASSERT_FALSE(app.visibleWindow().isEmpty());
    QImage opened;
    const QPoint row = openChapterPanel(app, opened);
    ASSERT_FALSE(row.isNull());
    // The current book's menu: "修改书名", "广告过滤", "重新划分章节", "删除".
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(app, opened, row, 3));
    const qsizetype confirmed = app.mark();
    ASSERT_TRUE(app_process::answerAlert(app, true)) << "no confirmation of the removal";
    const QString toast = "书籍已删除, 以下文件保留在原处: " + documents("测试书.txt") + "（不在文档文件夹 "
        + QDir(home.path()).filePath("文档") + " 中）";
    ASSERT_TRUE(app.waitForOutput("[Toast] " + toast, confirmed)) << app.output().mid(confirmed).toStdString();
    screenshot("missing_copy_e2e_4_removed.png");
    app.stop();
    EXPECT_TRUE(QFileInfo::exists(documents("测试书.txt")));
    EXPECT_TRUE(home.preferences()["kBookListKey"].toObject()["value"].toArray().isEmpty())
        << QJsonDocument(home.preferences()).toJson().toStdString();
}

} // namespace
