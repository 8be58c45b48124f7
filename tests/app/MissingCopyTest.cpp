// A listed book whose copy in the documents folder is gone, or cannot be read as its text: the
// library's view models over real files, as the main page runs them.

#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "ShownToasts.h"

#include "base/widget/ToastUtils.h"
#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/BookRedivision.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/DebounceUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using Book = std::shared_ptr<BookInfoModel>;

class ImportsFinished : public BaseChangeNotifier, public FileManageEvent {
public:
    void convertBookFinished(Book book) override { finished.append(book); }
    QList<Book> finished;
};

// Two books imported from "src" into "docs"; the main page's view models of the library and the
// reader's data on one registry, started and stopped as the app is.
class MissingCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The store leaves the folder of a case before that folder goes.
        auto fresh = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(fresh->isValid());
        QDir(fresh->path()).mkpath("src");
        QDir(fresh->path()).mkpath("docs");
        QDir(fresh->path()).mkpath("docs2");
        Preferences::useFile(fresh->filePath("preferences.json"));
        temp = std::move(fresh);
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
    }

    void TearDown() override
    {
        stop();
        DebounceUtil::cancel(ReaderDataViewModel::kLoadingFlagTag);
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
    }

    QString src(const QString &name) const { return temp->filePath("src/" + name); }
    QString docs(const QString &name) const { return temp->filePath("docs/" + name); }

    // `documents`: the documents folder of this start.
    void start(const QString &documents = QStringLiteral("docs"))
    {
        listener = std::make_unique<ImportsFinished>();
        chapter = std::make_unique<ChapterViewModel>();
        files = std::make_unique<FileManageViewModel>();
        files->setDocumentPath(temp->filePath(documents));
        files->setToast([this](const QString &text) { fileToasts.append(text); });
        files->setConfirm([this](const QString &, const QString &, auto answer) { answers.push_back(std::move(answer)); });
        reader = std::make_unique<ReaderDataViewModel>();
        registry = BusinessDelegator::create();
        registry->init({chapter.get(), files.get(), listener.get(), reader.get()});
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return chapter->loaded();
        }));
    }

    void stop()
    {
        for (BaseChangeNotifier *member :
             std::initializer_list<BaseChangeNotifier *>{chapter.get(), files.get(), listener.get(), reader.get()}) {
            if (member)
                member->dispose();
        }
        reader.reset();
        files.reset();
        chapter.reset();
        listener.reset();
        Preferences::instance().flush();
        answers.clear();
    }

    // Imports one file and waits until the reader has opened it.
    void import(const QString &name)
    {
        const qsizetype before = listener->finished.size();
        files->importLocalFile({src(name)});
        ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() > before; }, 60000));
        ASSERT_TRUE(listener->finished.last()) << "the import of " << name.toStdString() << " failed";
        waitForReaderOn(name);
    }

    // Imports the file at `path` and waits until the reader shows the record it made: `shown`.
    // With `written`, first the name of the temporary file the import writes while it reads the
    // file, waited for with the event loop held, so that nothing of what the reading made is
    // acted on yet.
    void importShown(const QString &path, Book &shown, QString *written = nullptr)
    {
        const qsizetype before = listener->finished.size();
        files->importLocalFile({path});
        if (written) {
            const QDeadlineTimer deadline(60000);
            QStringList names;
            while (names.isEmpty() && !deadline.hasExpired()) {
                names = QDir(*files->documentPath()).entryList({BookImport::temporaryPrefix() + "*"}, QDir::Files | QDir::Hidden);
                QThread::msleep(1);
            }
            ASSERT_FALSE(names.isEmpty()) << "the import wrote nothing";
            *written = names.first();
        }
        ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() > before; }, 60000));
        shown = listener->finished.last();
        ASSERT_TRUE(shown) << fileToasts.join('\n').toStdString();
        ASSERT_TRUE(test_support::spinUntil([&] {
            time.runDue();
            return reader->isReading() && reader->getCurrentReadBookInfo() == shown && reader->getCurrentReadBookData();
        }, 60000)) << fileToasts.join('\n').toStdString();
    }

    void waitForReaderOn(const QString &name)
    {
        const bool opened = test_support::spinUntil([&] {
            time.runDue();
            const Book shown = reader->getCurrentReadBookInfo();
            return reader->isReading() && shown && shown->name == name;
        }, 60000);
        const Book shown = reader->getCurrentReadBookInfo();
        ASSERT_TRUE(opened) << "the reader did not open " << name.toStdString() << "; it holds "
                            << (shown ? shown->name.value_or("a book without a name") : "no book").toStdString()
                            << ", the list: " << chapter->bookList().join(", ").toStdString();
    }

    // Waits for the reader to end the opening of the current book without a book.
    void waitForFailedOpening(qsizetype toastsBefore)
    {
        ASSERT_TRUE(test_support::spinUntil([&] { return shownToasts().size() > toastsBefore; }, 60000))
            << "no toast";
        // Without any timer: the loading notice ends with the opening.
        EXPECT_FALSE(reader->isLoading()) << "the loading notice stays";
        EXPECT_FALSE(reader->isReading());
        EXPECT_EQ(reader->getCurrentReadBookData(), nullptr) << "another book's text is still held";
    }

    ChapterViewModel::Row bookRow(const QString &name) const
    {
        for (const ChapterViewModel::Row &row : chapter->renderList())
            if (!row->chapterInfo && row->bookInfo && row->bookInfo->name == name)
                return row;
        return nullptr;
    }

    static QStringList shownToasts() { return toast_test::shown(); }

    std::unique_ptr<QTemporaryDir> temp;
    VirtualTimeSource time{0};
    BasePageState toastContext;
    QStringList fileToasts;
    std::vector<std::function<void(bool)>> answers;
    std::unique_ptr<ImportsFinished> listener;
    std::unique_ptr<ChapterViewModel> chapter;
    std::unique_ptr<FileManageViewModel> files;
    std::unique_ptr<ReaderDataViewModel> reader;
    std::shared_ptr<BusinessDelegator> registry;
};

// 甲's copy is damaged while 乙 is read. "继续阅读" on 甲, and a start with 甲 current, end the
// loading notice, let go of 乙's text and name 甲's file and why; 甲 stays listed and current.
// Importing its file again brings it back under its own name, in place of the listed one, also
// where the documents folder has moved since.
TEST_F(MissingCopyTest, ABookWhoseCopyCannotBeReadIsToldEndsTheLoadingAndCanBeImportedAgain)
{
    struct Case {
        const char *what;
        std::function<void(const QString &copy)> damage;
        // How the toast begins; %1 is the copy's path.
        QString toast;
        // Importing the file again asks to overwrite the stored copy (one is still there).
        bool asks;
        // The documents folder of the next start, where the file imported again is stored.
        QString documents;
    };
    const QList<Case> cases = {
        {"the copy is gone", [](const QString &copy) { ASSERT_TRUE(QFile::remove(copy)); },
         "书籍《甲》的文件无法读取: %1（No such file or directory）", false, "docs"},
        {"the copy is gone, and the documents folder moved", [](const QString &copy) { ASSERT_TRUE(QFile::remove(copy)); },
         "书籍《甲》的文件无法读取: %1（No such file or directory）", false, "docs2"},
        // It leads nowhere: the book's file takes its place.
        {"the copy is a link to nothing",
         [](const QString &copy) {
             ASSERT_TRUE(QFile::remove(copy));
             ASSERT_TRUE(QFile::link(copy + ".gone", copy));
         },
         "书籍《甲》的文件无法读取: %1（No such file or directory）", false, "docs"},
        // Changed since its division: divided again, which the bad bytes end.
        {"the copy is no longer valid text",
         [](const QString &copy) { book_test::writeFile(copy, "\xE7\xAC\xAC\xE4\xB8\x80\xE7\xAB\xA0 \xFF\xFE\n"); },
         "书籍《甲》的文件已改变, 重新划分章节失败: %1 既不是 UTF-8 文本（从字节偏移 10 起无效）, 也不是 GBK 文本", true, "docs"},
    };
    const QByteArray text = "第一章 开始\n甲的正文。\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        book_test::writeFile(src("甲.txt"), text);
        book_test::writeFile(src("乙.txt"), "第一章 开始\n乙的正文。\n");
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(import("甲.txt"));
        ASSERT_NO_FATAL_FAILURE(import("乙.txt"));
        ASSERT_NO_FATAL_FAILURE(c.damage(docs("甲.txt")));
        const QString toast = QString(c.toast).replace("%1", docs("甲.txt"));

        // "继续阅读" on 甲 while 乙 is shown.
        ASSERT_TRUE(bookRow("甲.txt"));
        book_test::await([&]() -> QCoro::Task<bool> {
            co_await chapter->onBookListItemContinueClicked(bookRow("甲.txt"));
            co_return true;
        }());
        ASSERT_NO_FATAL_FAILURE(waitForFailedOpening(0));
        ASSERT_EQ(shownToasts().size(), 1);
        EXPECT_TRUE(shownToasts()[0].startsWith(toast)) << shownToasts()[0].toStdString();
        EXPECT_EQ(chapter->bookList(), (QStringList{"甲.txt", "乙.txt"}));
        ASSERT_TRUE(chapter->currentReadBookInfo());
        EXPECT_EQ(chapter->currentReadBookInfo()->name, "甲.txt");

        // The next start, with 甲 current.
        stop();
        ASSERT_NO_FATAL_FAILURE(start(c.documents));
        ASSERT_NO_FATAL_FAILURE(waitForFailedOpening(1));
        ASSERT_EQ(shownToasts().size(), 2);
        EXPECT_TRUE(shownToasts()[1].startsWith(toast)) << shownToasts()[1].toStdString();
        EXPECT_EQ(chapter->bookList(), (QStringList{"甲.txt", "乙.txt"}));

        // The same file imported again takes the book's place and its file name.
        fileToasts.clear();
        files->importLocalFile({src("甲.txt")});
        if (c.asks) {
            ASSERT_TRUE(test_support::spinUntil([&] { return !answers.empty(); })) << "no question";
            answers.back()(true);
        }
        ASSERT_NO_FATAL_FAILURE(waitForReaderOn("甲.txt"));
        // In its place in the list, or after 乙 as an overwritten book is.
        QStringList listed = chapter->bookList();
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"乙.txt", "甲.txt"}));
        const QString stored = temp->filePath(c.documents + "/甲.txt");
        EXPECT_EQ(reader->getCurrentReadBookInfo()->localPathList.value_or(QStringList()), QStringList{stored});
        EXPECT_EQ(book_test::readFile(stored), text);
        EXPECT_FALSE(QFileInfo(stored).isSymLink());
        EXPECT_FALSE(QFileInfo(docs("甲.txt.gone")).exists()) << "written through the link";
        EXPECT_EQ(QDir(temp->filePath("docs")).entryList(QDir::Files),
                  c.documents == "docs" ? QStringList({"乙.txt", "甲.txt"}) : QStringList{"乙.txt"});
        // A copy put back where there was none keeps the book's record; one overwritten does not.
        const QStringList told = c.asks ? QStringList()
                                        : QStringList{"书籍《甲》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留"};
        EXPECT_EQ(fileToasts, told);
    }
}

// An EPUB book records its copy and the text extracted from it, and each is checked at its
// opening ("继续阅读" while another book is shown, and a start with it current). A copy that cannot
// be read is told with the file and why, while the text extracted before is shown; a text that is
// gone beside its copy (what a removal killed between its two deletes leaves) is extracted anew,
// at the place the book had, and told; with neither there the opening ends and names both. A copy
// gone (deleted, or a link to nothing) is put back by importing its file again: the same book, at
// its place, its text extracted from the new copy, told so; nothing " (2)".
TEST_F(MissingCopyTest, AnEpubWhoseFileCannotBeReadIsToldAtEachOpening)
{
    const QString book = QStringLiteral("甲 - 作者");
    struct Case {
        const char *what;
        // Gets the copy's path and the text's.
        std::function<void(const QString &copy, const QString &text)> damage;
        bool shown;
        // %1 is the copy, %2 the text.
        QString toast;
        // Importing the file again, after both openings, puts the copy back.
        bool putBack;
    };
    const QString none = QStringLiteral("（No such file or directory）");
    const QList<Case> cases = {
        {"the copy is gone", [](const QString &copy, const QString &) { ASSERT_TRUE(QFile::remove(copy)); }, true,
         "书籍《甲 - 作者》的文件无法读取: %1" + none + "; 显示的是此前从中提取的文本", true},
        {"the copy is a link to nothing",
         [](const QString &copy, const QString &) {
             ASSERT_TRUE(QFile::remove(copy));
             ASSERT_TRUE(QFile::link(copy + ".gone", copy));
         },
         true, "书籍《甲 - 作者》的文件无法读取: %1" + none + "; 显示的是此前从中提取的文本", true},
        {"a folder in the copy's place",
         [](const QString &copy, const QString &) {
             ASSERT_TRUE(QFile::remove(copy));
             ASSERT_TRUE(QDir().mkpath(copy));
         },
         true, "书籍《甲 - 作者》的文件无法读取: %1（Is a directory）; 显示的是此前从中提取的文本", false},
        {"the text is gone", [](const QString &, const QString &text) { ASSERT_TRUE(QFile::remove(text)); }, true,
         "书籍《甲 - 作者》的文件无法读取: %2" + none + "; 已从 %1 重新提取其文本", false},
        {"both are gone",
         [](const QString &copy, const QString &text) {
             ASSERT_TRUE(QFile::remove(copy));
             ASSERT_TRUE(QFile::remove(text));
         },
         false, "书籍《甲 - 作者》的文件无法读取: %1" + none + "; %2" + none, true},
    };
    const QByteArray epub = epub_build::book("甲", "作者", {"<p>第一段。</p>", "<p>第二段。</p>", "<p>第三段。</p>"});
    // The book again, a chapter longer.
    const QByteArray longer =
        epub_build::book("甲", "作者", {"<p>第一段。</p>", "<p>第二段。</p>", "<p>第三段。</p>", "<p>第四段。</p>"});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        book_test::writeFile(src("甲.epub"), epub);
        book_test::writeFile(src("乙.txt"), "第一章 开始\n乙的正文。\n");
        ASSERT_NO_FATAL_FAILURE(start());
        files->importLocalFile({src("甲.epub")});
        ASSERT_NO_FATAL_FAILURE(waitForReaderOn(book));
        // Read to its last chapter.
        chapter->currentReadBookInfo()->chapterIndex = 2;
        chapter->syncBookInfo(chapter->currentReadBookInfo());
        const QString extracted = QString::fromUtf8(book_test::readFile(docs("甲.epub.txt")));
        ASSERT_TRUE(extracted.contains("第三段"));
        ASSERT_NO_FATAL_FAILURE(import("乙.txt"));
        ASSERT_NO_FATAL_FAILURE(c.damage(docs("甲.epub"), docs("甲.epub.txt")));
        QString toast = QString(c.toast).replace("%1", docs("甲.epub")).replace("%2", docs("甲.epub.txt"));

        // Its opening by "继续阅读", then by the next start, with it current.
        for (const bool restarted : {false, true}) {
            SCOPED_TRACE(restarted ? "the next start" : "继续阅读");
            fileToasts.clear();
            const qsizetype before = shownToasts().size();
            if (restarted) {
                stop();
                ASSERT_NO_FATAL_FAILURE(start());
            } else {
                book_test::await([&]() -> QCoro::Task<bool> {
                    co_await chapter->onBookListItemContinueClicked(bookRow(book));
                    co_return true;
                }());
            }
            if (!c.shown) {
                ASSERT_NO_FATAL_FAILURE(waitForFailedOpening(before));
                EXPECT_EQ(shownToasts().mid(before), QStringList{toast});
                EXPECT_TRUE(fileToasts.isEmpty()) << fileToasts.join('\n').toStdString();
            } else {
                ASSERT_NO_FATAL_FAILURE(waitForReaderOn(book));
                EXPECT_EQ(fileToasts, toast.isEmpty() ? QStringList() : QStringList{toast});
                EXPECT_EQ(shownToasts().size(), before) << shownToasts().join('\n').toStdString();
                const auto tree = reader->getCurrentReadBookData();
                ASSERT_TRUE(tree);
                EXPECT_EQ(book_test::sentenceTexts(*tree).remove(u'|'), QString(extracted).remove(u'\n'));
                EXPECT_EQ(reader->getCurrentReadBookInfo()->chapterIndex, 2);
                EXPECT_EQ(QString::fromUtf8(book_test::readFile(docs("甲.epub.txt"))), extracted);
                // Once extracted anew, the book is whole: the next start tells nothing.
                if (QString(c.what) == "the text is gone")
                    toast.clear();
            }
            EXPECT_EQ(chapter->bookList(), (QStringList{book, "乙.txt"}));
        }
        if (!c.putBack)
            continue;

        SCOPED_TRACE("imported again");
        fileToasts.clear();
        const qsizetype toastsBefore = shownToasts().size();
        book_test::writeFile(src("甲.epub"), longer);
        Book back;
        ASSERT_NO_FATAL_FAILURE(importShown(src("甲.epub"), back));
        EXPECT_EQ(back->name, book);
        EXPECT_EQ(back->chapterIndex, 2);
        EXPECT_EQ(fileToasts, (QStringList{"书籍《甲 - 作者》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留",
                                           "书籍《甲 - 作者》的文件已改变, 已重新划分章节"}));
        EXPECT_EQ(shownToasts().size(), toastsBefore) << shownToasts().join('\n').toStdString();
        EXPECT_EQ(chapter->bookList(), (QStringList{book, "乙.txt"}));
        const QString text = QString::fromUtf8(book_test::readFile(docs("甲.epub.txt")));
        EXPECT_TRUE(text.contains("第四段")) << text.toStdString();
        EXPECT_EQ(book_test::sentenceTexts(*reader->getCurrentReadBookData()).remove(u'|'), QString(text).remove(u'\n'));
        EXPECT_EQ(book_test::readFile(docs("甲.epub")), longer);
        EXPECT_FALSE(QFileInfo(docs("甲.epub")).isSymLink());
        EXPECT_EQ(QDir(temp->filePath("docs")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"乙.txt", "甲.epub", "甲.epub.txt"}));
    }
}

// A main file restored from before its books' removal names them while their description files
// are gone and their files are still in the documents folder: a TXT, and an EPUB named by its
// title, whose copy has another name. Each is taken back from its copy, told once, and opens
// whole at the place its position record kept, with no word of a change; a later start tells
// nothing. With its files gone too, a book leaves the list, told so.
TEST_F(MissingCopyTest, ABookWhoseDescriptionIsGoneIsTakenBackFromItsCopy)
{
    const QString trees = QStringLiteral("Trees - 作者");
    book_test::writeFile(src("甲.epub"),
                         epub_build::book("Trees", "作者", {"<p>第一段。</p>", "<p>第二段。</p>", "<p>第三段。</p>"}));
    book_test::writeFile(src("乙.txt"), "第一章 开始\n乙的第一段。\n第二章 继续\n乙的第二段。\n");
    ASSERT_NO_FATAL_FAILURE(start());
    files->importLocalFile({src("甲.epub")});
    ASSERT_NO_FATAL_FAILURE(waitForReaderOn(trees));
    chapter->currentReadBookInfo()->chapterIndex = 2;
    chapter->syncBookInfo(chapter->currentReadBookInfo());
    const QString extracted = QString::fromUtf8(book_test::readFile(docs("甲.epub.txt")));
    ASSERT_NO_FATAL_FAILURE(import("乙.txt"));
    chapter->currentReadBookInfo()->chapterIndex = 1;
    chapter->syncBookInfo(chapter->currentReadBookInfo());
    const auto descriptionOf = [](const QString &name) {
        return Preferences::instance().valueFilePath("kBookInfoModelPrefixKey-" + name);
    };
    const QStringList descriptions = {descriptionOf(trees), descriptionOf("乙.txt")};
    stop();
    for (const QString &description : descriptions)
        ASSERT_TRUE(QFile::remove(description)) << description.toStdString();

    ToastUtils::fToast().clear();
    fileToasts.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(chapter->bookList(), (QStringList{trees, "乙.txt"}));
    EXPECT_EQ(shownToasts(), (QStringList{"书籍《Trees - 作者》的记录已不存在, 已从文件 " + docs("甲.epub") + " 重新导入",
                                          "书籍《乙》的记录已不存在, 已从文件 " + docs("乙.txt") + " 重新导入"}));
    ASSERT_NO_FATAL_FAILURE(waitForReaderOn("乙.txt"));
    EXPECT_TRUE(book_test::sentenceTexts(*reader->getCurrentReadBookData()).contains("乙的第二段。"));
    EXPECT_EQ(reader->getCurrentReadBookInfo()->chapterIndex, 1);
    book_test::await([&]() -> QCoro::Task<bool> {
        co_await chapter->onBookListItemContinueClicked(bookRow(trees));
        co_return true;
    }());
    ASSERT_NO_FATAL_FAILURE(waitForReaderOn(trees));
    EXPECT_EQ(book_test::sentenceTexts(*reader->getCurrentReadBookData()).remove(u'|'), QString(extracted).remove(u'\n'));
    EXPECT_EQ(reader->getCurrentReadBookInfo()->chapterIndex, 2);
    EXPECT_EQ(fileToasts, QStringList());
    EXPECT_EQ(shownToasts().size(), 2) << shownToasts().join('\n').toStdString();
    ASSERT_TRUE(Preferences::instance().flush());
    for (const QString &description : descriptions)
        EXPECT_TRUE(QFileInfo::exists(description)) << description.toStdString();

    SCOPED_TRACE("a later start");
    stop();
    ToastUtils::fToast().clear();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(waitForReaderOn(trees));
    EXPECT_EQ(chapter->bookList(), (QStringList{trees, "乙.txt"}));
    EXPECT_EQ(shownToasts(), QStringList());
    EXPECT_EQ(fileToasts, QStringList());

    SCOPED_TRACE("its files gone too");
    stop();
    ASSERT_TRUE(QFile::remove(descriptions.first()));
    ASSERT_TRUE(QFile::remove(docs("甲.epub.txt")));
    ASSERT_TRUE(QFile::remove(docs("甲.epub")));
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(chapter->bookList(), QStringList{"乙.txt"});
    EXPECT_EQ(shownToasts(), QStringList{"书籍《Trees - 作者》的记录和文件都已不存在, 已从书架移除"});
}

// 二, renamed 我的二 and read to its second chapter, has its copy deleted. Another file of its
// file name (another text, other chapters) is a book of its own: stored beside it under the next
// name and listed apart, with nothing told of a put-back; 我的二 keeps its name, place, chapters
// and files. Its own file, chapters appended since, is then put back: at its place, told so and
// divided anew. The same for an EPUB (listed under its title), and for a description of an
// earlier version, judged by its chapters. With the documents folder moved since, the other file
// takes the gone book's file name there but not its name in the list.
TEST_F(MissingCopyTest, AnotherFileOfTheNameOfABookWhoseCopyIsGoneIsABookOfItsOwn)
{
    const QByteArray text = "二\n第一章 春\n春天的句子。\n第二章 夏\n夏天的句子。\n第三章 秋\n秋天的句子。\n";
    const QByteArray appended = text + "第四章 冬\n冬天的句子。\n";
    const QByteArray other = "别的书\n第一回 甲\n甲的句子。\n第二回 乙\n乙的句子。\n";
    const auto epub = [](const QByteArray &title, int chapters) {
        QList<QByteArray> bodies;
        for (int i = 1; i <= chapters; ++i)
            bodies.append("<p>" + title + "的第" + QByteArray::number(i) + "段。</p>");
        return epub_build::book(title, "作者", bodies);
    };
    struct Case {
        const char *what;
        QString file;
        // What the book and the other file are listed as, and the name the other file is stored under.
        QString listed;
        QByteArray book;
        QByteArray otherFile;
        QString otherListed;
        QString otherStored;
        QByteArray bookAppended;
        bool earlierVersion = false;
        QString documents = QStringLiteral("docs");
    };
    const QList<Case> cases = {
        {"a text", "二.txt", "二.txt", text, other, "二 (1).txt", "二 (1).txt", appended},
        {"an EPUB", "树.epub", "树 - 作者", epub("树", 3), epub("别的树", 2), "别的树 - 作者", "树 (1).epub", epub("树", 4)},
        {"a text kept by an earlier version", "二.txt", "二.txt", text, other, "二 (1).txt", "二 (1).txt", appended, true},
        {"the documents folder moved", "二.txt", "二.txt", text, other, "二.txt (2)", "二.txt", {}, false, "docs2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        QDir(temp->path()).mkpath("other");
        const QString otherSource = temp->filePath("other/" + c.file);
        book_test::writeFile(src(c.file), c.book);
        book_test::writeFile(otherSource, c.otherFile);
        book_test::writeFile(src("乙.txt"), "第一章 开始\n乙的正文。\n");
        ASSERT_NO_FATAL_FAILURE(start());
        files->importLocalFile({src(c.file)});
        ASSERT_NO_FATAL_FAILURE(waitForReaderOn(c.listed));
        {
            const Book book = chapter->currentReadBookInfo();
            book->customName = QStringLiteral("我的二");
            book->chapterIndex = 2;
            if (c.earlierVersion)
                book->textDigest.reset();
            chapter->syncBookInfo(book);
        }
        const BookInfoModel before = *chapter->listedBook(c.listed);
        ASSERT_NO_FATAL_FAILURE(import("乙.txt"));
        ASSERT_TRUE(QFile::remove(docs(c.file)));
        if (c.documents != "docs") {
            stop();
            ASSERT_NO_FATAL_FAILURE(start(c.documents));
        }
        const QString stored = temp->filePath(c.documents + "/" + c.otherStored);

        fileToasts.clear();
        Book newBook;
        QString written;
        ASSERT_NO_FATAL_FAILURE(importShown(otherSource, newBook, &written));
        // Never under the gone book's name, which a kill would leave for the next start to give it.
        EXPECT_EQ(written, QFileInfo(BookImport::temporaryPath(stored)).fileName());
        EXPECT_EQ(newBook->name, c.otherListed);
        EXPECT_EQ(newBook->localPathList.value_or(QStringList()).value(0), stored);
        EXPECT_EQ(book_test::readFile(stored), c.otherFile);
        EXPECT_TRUE(fileToasts.isEmpty()) << fileToasts.join('\n').toStdString();
        QStringList listed = chapter->bookList();
        listed.sort();
        QStringList expected{c.listed, c.otherListed, "乙.txt"};
        expected.sort();
        EXPECT_EQ(listed, expected);
        const Book gone = chapter->listedBook(c.listed);
        ASSERT_TRUE(gone);
        EXPECT_TRUE(*gone == before) << testing::PrintToString(*gone) << "\nwas " << testing::PrintToString(before);
        EXPECT_FALSE(QFileInfo::exists(docs(c.file)));
        if (c.bookAppended.isEmpty())
            continue;

        SCOPED_TRACE("its own file, chapters appended");
        fileToasts.clear();
        book_test::writeFile(src(c.file), c.bookAppended);
        Book back;
        ASSERT_NO_FATAL_FAILURE(importShown(src(c.file), back));
        EXPECT_EQ(back->name, c.listed);
        EXPECT_EQ(back->customName, "我的二");
        EXPECT_EQ(back->chapterIndex, 2);
        EXPECT_EQ(fileToasts, (QStringList{"书籍《我的二》的文件已重新导入, 书名、阅读位置、章节规则和过滤均已保留",
                                           "书籍《我的二》的文件已改变, 已重新划分章节"}));
        EXPECT_EQ(book_test::readFile(docs(c.file)), c.bookAppended);
        listed = chapter->bookList();
        listed.sort();
        EXPECT_EQ(listed, expected);
    }
}

// Only a link to nothing in place of a listed book's file is the app's to replace. The copy moved
// elsewhere and linked back still leads to a file: importing the file again asks about the book,
// and "取消" leaves the link as the user made it. A link to nothing that no book records is the
// user's: a file of its name is stored beside it.
TEST_F(MissingCopyTest, ALinkThatLeadsToAFileOrIsNoBooksStaysAsItIs)
{
    const QByteArray text = "第一章 开始\n甲的正文。\n";
    book_test::writeFile(src("甲.txt"), text);
    book_test::writeFile(src("乙.txt"), "第一章 开始\n乙的正文。\n");
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(import("甲.txt"));
    const QString moved = temp->filePath("moved.txt");
    ASSERT_TRUE(QFile::rename(docs("甲.txt"), moved));
    ASSERT_TRUE(QFile::link(moved, docs("甲.txt")));

    files->importLocalFile({src("甲.txt")});
    ASSERT_TRUE(test_support::spinUntil([&] { return !answers.empty(); })) << "no question";
    answers.back()(false);
    EXPECT_EQ(QFileInfo(docs("甲.txt")).symLinkTarget(), moved);
    EXPECT_EQ(book_test::readFile(moved), text);
    EXPECT_EQ(chapter->bookList(), QStringList{"甲.txt"});

    const QString nowhere = temp->filePath("nowhere.txt");
    ASSERT_TRUE(QFile::link(nowhere, docs("乙.txt")));
    const qsizetype before = listener->finished.size();
    files->importLocalFile({src("乙.txt")});
    ASSERT_TRUE(test_support::spinUntil([&] { return listener->finished.size() > before; }, 60000));
    ASSERT_TRUE(listener->finished.last());
    EXPECT_EQ(listener->finished.last()->localPathList.value_or(QStringList()), QStringList{docs("乙 (1).txt")});
    EXPECT_EQ(QFileInfo(docs("乙.txt")).symLinkTarget(), nowhere);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_TRUE(fileToasts.isEmpty()) << fileToasts.join('\n').toStdString();
}

// A file put where a listed book's copy was is that book only by its text: the text the book's
// chapters were made from, then whatever was appended; or that text cut short, each chapter title
// it reaches at its place. A description of an earlier version, which kept no digest of the text,
// is judged by its titles alone, and only where two or more tell.
TEST(PutBackRuleTest, AFileIsTheBookWhoseTextItBeginsWithOrCutShort)
{
    const QString book = QStringLiteral("书的开头。\n第一章 春\n春天的句子。\n第二章 夏\n夏天的句子。\n第三章 秋\n秋天的句子。\n");
    const QString untitled = QStringLiteral("只有正文的一本书。\n");
    struct Case {
        const char *what;
        QString recorded;
        QString file;
        // With a digest of the text; kept by an earlier version, without one.
        bool byDigest;
        bool byTitles;
        std::optional<QString> ownRule = std::nullopt;
    };
    const QList<Case> cases = {
        {"the same text", book, book, true, true},
        {"the same text after a byte-order mark", book, QChar(0xFEFF) + book, true, true},
        {"chapters appended", book, book + QStringLiteral("第四章 冬\n冬天的句子。\n"), true, true},
        {"the last chapter longer", book, book + QStringLiteral("秋天的又一句。\n"), true, true},
        {"cut inside the last chapter", book, book.left(book.indexOf(QStringLiteral("秋天的"))), true, true},
        {"cut inside the first chapter", book, book.left(book.indexOf(QStringLiteral("春天的"))), false, false},
        {"another text", book, QStringLiteral("别的书。\n第一回 甲\n甲的句子。\n第二回 乙\n乙的句子。\n"), false, false},
        {"another text, shorter", book, QStringLiteral("别的书。\n第一回 甲\n"), false, false},
        // Nothing but the text tells an edit that keeps every title in place.
        {"a word changed", book, QString(book).replace(QStringLiteral("夏天"), QStringLiteral("冬天")), false, true},
        {"a chapter inserted", book,
         QString(book).replace(QStringLiteral("第二章"), QStringLiteral("第一章半 插\n插的。\n第二章")), false, false},
        {"one untitled chapter, the same text", untitled, untitled, true, false},
        {"one untitled chapter, appended", untitled, untitled + QStringLiteral("又一句。\n"), true, false},
        {"one untitled chapter, another text of its length", untitled, QStringLiteral("另外一本书的正文。\n"), false, false},
        {"divided by a rule of its own, cut short", book, book.left(book.indexOf(QStringLiteral("秋天的"))), true, true,
         QStringLiteral("^第.章")},
        {"divided by a rule of its own, another text", book, QStringLiteral("别的书。\n第一回 甲\n甲的句子。\n"), false, false,
         QStringLiteral("^第.章")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<BookInfoModel> recorded =
            BookInfoParser::txtBookInfo(QStringLiteral("/docs/二.txt"), c.recorded, 0, c.ownRule);
        ASSERT_TRUE(recorded->textDigest);
        EXPECT_EQ(BookRedivision::isTheBook(*recorded, c.file), c.byDigest) << "with a digest";
        recorded->textDigest.reset();
        EXPECT_EQ(BookRedivision::isTheBook(*recorded, c.file), c.byTitles) << "without one";
    }
}

} // namespace
