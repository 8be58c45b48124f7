// A start that finds the preference file damaged, deleted, naming no book or only some takes the
// books back from their description files; a kill -9 at any moment of it, or of its first write,
// loses no book: the main file is as it was or names every book, the next start lists every one
// again, and a copy an import left under its temporary name has taken its own. A kill -9 at any
// step of a book's removal never has that book taken back so, and the next start finishes it.

#include "BookTestSupport.h"
#include "EpubBuilder.h"
#include "LibraryStart.h"
#include "ShownToasts.h"
#include "TestSupport.h"

#include "base/widget/ToastUtils.h"

#include "business/home/main/base/model/BookImport.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"
#include "framework/core/SingleInstance.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using book_test::readFile;
using book_test::writeFile;

const char *kRecoveryWorkVariable = "QUORVEL_RECOVERY_KILL_DIR";
const char *kRecoveryHoldVariable = "QUORVEL_RECOVERY_KILL_HOLD";
const char *kRemovalHoldVariable = "QUORVEL_REMOVAL_KILL_HOLD";

const QStringList kRecoveredBooks = {"一.txt", "二.epub", "三.txt"};
// How long the child's event loop turns between the store's opening and the book list's start.
constexpr int kOpeningMs = 40;

// A home whose store lists three books, each with its description file; the third is current.
// Its copies are in "docs", the last one still under the temporary name of an import killed
// before it named it; the EPUB's text beside its copy.
void makeLibraryHome(const QString &work)
{
    QDir(work).mkpath("docs");
    Preferences store(work + "/preferences.json");
    for (int i = 0; i < kRecoveredBooks.size(); ++i) {
        const QString &name = kRecoveredBooks[i];
        const QString copy = work + "/docs/" + name;
        std::shared_ptr<BookInfoModel> book;
        if (name.endsWith(".epub")) {
            // Named by its file, having no title.
            const QByteArray bytes = epub_build::book("", "", {"<p>二的第一段。</p>", "<p>二的第二段。</p>"});
            writeFile(copy, bytes);
            const BookInfoParser::Described described = BookInfoParser::epubBookInfo(bytes, copy, std::nullopt);
            writeFile(BookInfoParser::epubTextPath(copy), described.text->toUtf8());
            book = described.book;
            ASSERT_EQ(book->name, name);
            book->chapterIndex = i;
        } else {
            writeFile(name == kRecoveredBooks.last() ? BookImport::temporaryPath(copy) : copy, name.toUtf8());
            BookInfoModel::ChapterList chapters;
            for (int c = 0; c <= i; ++c) {
                auto chapter = std::make_shared<ChapterInfoModel>();
                chapter->index = c;
                chapter->name = QStringLiteral("第%1章").arg(c + 1);
                chapters.append(chapter);
            }
            book = std::make_shared<BookInfoModel>(BookInfoModel::Init{
                .name = name, .localPathList = QStringList{copy}, .chapterList = chapters, .chapterIndex = i});
        }
        store.setUtf8("kBookInfoModelPrefixKey-" + name, book->toJsonText());
    }
    store.setStringList("kBookListKey", kRecoveredBooks);
    store.setString("kCurrentReadBookKey", kRecoveredBooks.last());
    store.setInt("kAppFirstGuideKey", 1);
    ASSERT_TRUE(store.flush());
}

// The child's part: starts the book list on the home named by kRecoveryWorkVariable in the app's
// order, and says "started" just before the store opens and "recovered" once the books are listed
// and the store's file holds them, then waits to be killed. With kRecoveryHoldVariable set, the
// store's writer stops for good just before its first commit, puts what it was writing in the
// file "held" beside the home and says "holding".
TEST(LibraryRecoveryKillChild, DISABLED_RecoversUntilKilled)
{
    const QString work = QString::fromLocal8Bit(qgetenv(kRecoveryWorkVariable));
    ASSERT_FALSE(work.isEmpty());
    const auto say = [](const QByteArray &line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    };
    say("started");
    Preferences::useFile(work + "/preferences.json");
    const bool hold = qEnvironmentVariableIsSet(kRecoveryHoldVariable);
    std::atomic<bool> holding{false};
    if (hold) {
        Preferences::instance().setBeforeCommitForTest([=, &holding](const QByteArray &bytes) {
            QFile held(work + "/held");
            if (held.open(QIODevice::WriteOnly))
                held.write(bytes);
            held.close();
            holding = true;
            say("holding");
            for (;;)
                QThread::sleep(1);
        });
    }
    // The app opens its window between the store's opening and the book list's start, which
    // takes it a second or more while the event loop turns; a shorter while here, so that the
    // kills land before, in and after it.
    test_support::spinUntil([] { return false; }, kOpeningMs);
    // A write the store started meanwhile has reached its commit before the book list starts.
    if (hold && Preferences::instance().writesHandedOver() > 0) {
        ASSERT_TRUE(test_support::spinUntil([&] { return holding.load(); }, 30000));
    }
    ChapterViewModel chapters;
    FileManageViewModel files;
    files.setDocumentPath(work + "/docs");
    auto registry = BusinessDelegator::create();
    registry->init({&chapters, &files});
    ASSERT_TRUE(test_support::spinUntil([&] { return chapters.loaded(); }, 30000));
    ASSERT_TRUE(Preferences::instance().flush());
    say("recovered");
    for (;;)
        QThread::sleep(1);
}

TEST(LibraryRecoveryKillTest, AKillAtAnyMomentOfARecoveringStartLosesNoBook)
{
    // How the home lost its library: a damaged main file, or one deleted or naming no book.
    struct Kind {
        std::string name;
        std::function<void(const QString &preferences)> make;
        bool damaged;
    };
    std::vector<Kind> kinds;
    for (const book_test::MainFileDamage &damage : book_test::mainFileDamages())
        kinds.push_back({damage.name,
                         [damage](const QString &preferences) {
                             writeFile(preferences, damage.damage(readFile(preferences)));
                         },
                         true});
    for (const book_test::MainFileLoss &loss : book_test::mainFileLosses())
        kinds.push_back({loss.name, loss.lose, false});
    // An older copy restored: the first of the books in the order of their names, current.
    kinds.push_back({"naming only the first book",
                     [](const QString &preferences) { book_test::nameOnly(preferences, {kRecoveredBooks.first()}); },
                     false});

    struct Kill {
        std::string name;
        QByteArray after; // the child's line the kill waits for
        int delayMs;
        bool hold;
        std::size_t kind;
    };
    std::vector<Kill> kills;
    // From before the store opens to after its first write, each kind in turn.
    const int delays[] = {0, 1, 2, 4, 7, 10, 15, 20, 30, 45, 70, 110};
    for (std::size_t i = 0; i < std::size(delays); ++i)
        kills.push_back({"started + " + std::to_string(delays[i]) + " ms", "started", delays[i], false, i % kinds.size()});
    // Between the store's opening and its first write reaching the disk, for certain.
    for (std::size_t kind = 0; kind < kinds.size(); ++kind)
        kills.push_back({"the first write held", "holding", 0, true, kind});
    kills.push_back({"recovered", "recovered", 0, false, 0});
    kills.push_back({"recovered", "recovered", 0, false, kinds.size() - 1});

    for (const Kill &kill : kills) {
        const Kind &kind = kinds[kill.kind];
        SCOPED_TRACE(kill.name + ", " + kind.name);
        QTemporaryDir work;
        ASSERT_TRUE(work.isValid());
        const QString preferences = work.filePath("preferences.json");
        makeLibraryHome(work.path());
        kind.make(preferences);
        const bool hadMainFile = QFileInfo::exists(preferences);
        const QByteArray made = readFile(preferences);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRecoveryWorkVariable, work.path());
        if (kill.hold)
            environment.insert(kRecoveryHoldVariable, "1");
        const test_support::KilledChild child =
            test_support::killChildAfter("LibraryRecoveryKillChild.DISABLED_RecoversUntilKilled", environment, kill.after, kill.delayMs);
        ASSERT_TRUE(child.reached) << "the child never said \"" << kill.after.constData() << "\":\n"
                                   << child.said.constData();

        const QStringList aside = QDir(work.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files);
        EXPECT_LE(aside.size(), kind.damaged ? 1 : 0) << aside.join(' ').toStdString();
        // Whenever the kill came, the main file is as the loss left it, or names every book.
        const bool asMade = QFileInfo::exists(preferences) == hadMainFile && readFile(preferences) == made;
        if (!asMade) {
            const QString lacking = book_test::booksNotNamed(readFile(preferences), kRecoveredBooks);
            EXPECT_TRUE(lacking.isEmpty()) << "the main file the kill left: " << lacking.toStdString();
        }
        if (kill.hold) {
            // The kill came after the store opened (and kept a damaged file aside) and before its
            // first write reached the disk; that write named every book.
            EXPECT_EQ(aside.size(), kind.damaged ? 1 : 0);
            EXPECT_TRUE(asMade);
            const QString lacking = book_test::booksNotNamed(readFile(work.filePath("held")), kRecoveredBooks);
            EXPECT_TRUE(lacking.isEmpty()) << "the store's first write: " << lacking.toStdString();
        }

        // The next start lists every book, in the order of their names, as a start that took them
        // back does (this one or the one killed), the first current.
        QStringList all = kRecoveredBooks;
        all.sort();
        VirtualTimeSource time;
        Preferences::useFile(preferences);
        {
            ChapterViewModel chapters;
            FileManageViewModel files;
            files.setDocumentPath(work.filePath("docs"));
            auto registry = BusinessDelegator::create();
            registry->init({&chapters, &files});
            time.runDue();
            ASSERT_TRUE(chapters.loaded());
            EXPECT_EQ(chapters.bookList(), all);
            QStringList stored = all + QStringList{"二.epub.txt"};
            stored.sort();
            EXPECT_EQ(QDir(work.filePath("docs")).entryList(QDir::Files | QDir::Hidden, QDir::Name), stored);
            ASSERT_TRUE(chapters.currentReadBookInfo());
            EXPECT_EQ(chapters.currentReadBookInfo()->name, all.first());
            chapters.dispose();
        }
        ASSERT_TRUE(Preferences::instance().flush());
        // And for good: a later start finds a whole file naming them.
        Preferences::useFile(preferences);
        EXPECT_FALSE(Preferences::instance().damagedAtStart());
        EXPECT_FALSE(Preferences::instance().orphanedValuesAtStart());
        EXPECT_EQ(Preferences::instance().getStringList("kBookListKey"), all);
        for (const QString &name : all)
            EXPECT_TRUE(Preferences::instance().getString("kBookInfoModelPrefixKey-" + name)) << name.toStdString();
    }
}

const char *kNamedWithoutDescription = "a main file naming the book without its description";
const char *kRemovedVariable = "QUORVEL_REMOVAL_KILL_BOOK";

// The child's part of the removal: starts the book list on the home named by
// kRecoveryWorkVariable, says "removing" and removes the book kRemovedVariable names as the panel's
// delete does, then says "removed" and waits to be killed. From just before "removing", each rename
// and unlink under the home is a step the preloaded file_steps library tells ("step <call> <path>"),
// and the one kRemovalHoldVariable names ("<call> <n> <path>") is held for good instead, after
// "holding" (see FileSteps.cpp). Before each commit of the main file it says
// kNamedWithoutDescription where the main file there, or the one to be written, names the book while
// its description is gone.
TEST(LibraryRemovalKillChild, DISABLED_RemovesUntilKilled)
{
    const QString work = QString::fromLocal8Bit(qgetenv(kRecoveryWorkVariable));
    const QString removed = QString::fromLocal8Bit(qgetenv(kRemovedVariable));
    ASSERT_FALSE(work.isEmpty());
    const auto say = [](const QByteArray &line) {
        std::fputs((line + '\n').constData(), stdout);
        std::fflush(stdout);
    };
    using Watch = void (*)(const char *folder, const char *hold);
    const auto watch = reinterpret_cast<Watch>(::dlsym(RTLD_DEFAULT, "file_steps_watch"));
    ASSERT_TRUE(watch) << "file_steps is not preloaded";
    Preferences::useFile(work + "/preferences.json");
    ChapterViewModel chapters;
    FileManageViewModel files;
    files.setToast([](const QString &) {});
    files.setDocumentPath(work + "/docs");
    auto registry = BusinessDelegator::create();
    registry->init({&chapters, &files});
    ASSERT_TRUE(test_support::spinUntil([&] { return chapters.loaded(); }, 30000));
    ASSERT_TRUE(Preferences::instance().flush());
    const QString preferences = work + "/preferences.json";
    const QString description = Preferences::instance().valueFilePath("kBookInfoModelPrefixKey-" + removed);
    ASSERT_FALSE(description.isEmpty());
    Preferences::instance().setBeforeCommitForTest([=](const QByteArray &bytes) {
        const auto names = [&](const QByteArray &main) { return book_test::booksNotNamed(main, {removed}).isEmpty(); };
        if (!QFileInfo::exists(description) && (names(bytes) || names(readFile(preferences))))
            say(kNamedWithoutDescription);
    });
    ChapterViewModel::Row row;
    for (const ChapterViewModel::Row &candidate : chapters.renderList())
        if (!candidate->chapterInfo && candidate->listedName == removed)
            row = candidate;
    ASSERT_TRUE(row);
    watch(QFile::encodeName(work).constData(), qgetenv(kRemovalHoldVariable).constData());
    say("removing");
    book_test::await([&]() -> QCoro::Task<bool> {
        co_await chapters.onBookListDeleteClicked(row);
        co_return true;
    }());
    say("removed");
    for (;;)
        QThread::sleep(1);
}

// A kill -9 at any step of a TXT's and of an EPUB's removal (the removal recorded, its text deleted,
// then its copy, its position record, the main file that no longer names it written, its
// description deleted; each step a rename or unlink the removal makes, so the main file's writes
// leave the temporary file a kill before their rename leaves): the main file names the book only
// while its description is there, and the disk never holds an EPUB's text without its copy. The
// next start, holding the instance lock, removes the main file's temporaries and finishes the
// removal once it was recorded, saying nothing: the book is listed whole, or gone with every file
// of it. A main file naming the other books alone (an older copy restored) never brings it back
// once its copy is gone, while the other books come back.
TEST(LibraryRecoveryKillTest, AKillAtAnyStepOfARemovalHasTheNextStartFinishIt)
{
    for (const QString &removed : {QStringLiteral("三.txt"), QStringLiteral("二.epub")}) {
        SCOPED_TRACE(removed.toStdString());
        const bool epub = removed.endsWith(".epub");
        struct Kill {
            std::string name;
            QByteArray after;
            int delayMs;
            QByteArray hold;
            // Whether the removal was on the disk before the kill; none where the kill's moment
            // does not tell.
            std::optional<bool> recorded;
        };
        const auto run = [&](const QString &work, const Kill &kill) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("LD_PRELOAD", FILE_STEPS_PATH);
            environment.insert(kRecoveryWorkVariable, work);
            environment.insert(kRemovedVariable, removed);
            environment.insert(kRemovalHoldVariable, QString::fromUtf8(kill.hold).replace("~/", work + "/"));
            return test_support::killChildAfter("LibraryRemovalKillChild.DISABLED_RemovesUntilKilled", environment,
                                                kill.after, kill.delayMs);
        };

        // The steps of a removal that is not cut short, each to be killed just before.
        std::vector<Kill> kills;
        {
            QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            makeLibraryHome(work.path());
            const test_support::KilledChild child = run(work.path(), {"removed", "removed", 0, {}, true});
            ASSERT_TRUE(child.reached) << child.said.constData();
            QMap<QByteArray, int> seen;
            const QByteArray copy = QFile::encodeName(work.filePath("docs/" + removed));
            for (const QByteArray &line : child.said.split('\n')) {
                if (!line.startsWith("step "))
                    continue;
                const QByteArray step = line.mid(5);
                const QByteArray call = step.left(step.indexOf(' '));
                // In the home of each run.
                const QByteArray path = step.mid(call.size() + 1).replace(QFile::encodeName(work.path()) + '/', "~/");
                const QByteArray hold = call + ' ' + QByteArray::number(++seen[step]) + ' ' + path;
                // The first step records the removal: nothing went before it.
                kills.push_back({"before " + hold.toStdString(), "holding", 0, hold, !kills.empty()});
            }
            ASSERT_FALSE(kills.empty());
            EXPECT_TRUE(seen.contains("unlink " + copy)) << child.said.constData();
            EXPECT_EQ(seen.value("rename " + QFile::encodeName(work.filePath("preferences.json"))), 2)
                << child.said.constData();
        }
        for (const int delay : epub ? std::vector<int>{0, 1, 2, 4, 7, 10, 15, 25, 40} : std::vector<int>{0, 2, 7, 20})
            kills.push_back({"removing + " + std::to_string(delay) + " ms", "removing", delay, {}, std::nullopt});
        kills.push_back({"removed", "removed", 0, {}, true});
        QStringList others = kRecoveredBooks;
        others.removeAll(removed);

        for (const Kill &kill : kills) {
            SCOPED_TRACE(kill.name);
            QTemporaryDir work;
            ASSERT_TRUE(work.isValid());
            const QString preferences = work.filePath("preferences.json");
            makeLibraryHome(work.path());
            QString description;
            {
                const Preferences store(preferences);
                description = store.valueFilePath("kBookInfoModelPrefixKey-" + removed);
            }
            const QByteArray older = readFile(preferences);
            const QStringList bookFiles = {work.filePath("docs/" + removed), work.filePath("docs/" + removed + ".txt"),
                                           description, BookPositions::filePath(removed)};

            const test_support::KilledChild child = run(work.path(), kill);
            ASSERT_TRUE(child.reached) << "the child never said \"" << kill.after.constData() << "\":\n"
                                       << child.said.constData();
            const QByteArray left = readFile(preferences);
            const bool named = book_test::booksNotNamed(left, {removed}).isEmpty();
            const bool copyThere = QFileInfo::exists(work.filePath("docs/" + removed));
            const bool textThere = QFileInfo::exists(work.filePath("docs/" + removed + ".txt"));
            // The files go first: a main file without the book comes after them, the description
            // after it; the text before the copy.
            if (!named) {
                EXPECT_FALSE(copyThere);
                EXPECT_FALSE(textThere);
            }
            if (named) {
                EXPECT_TRUE(QFileInfo::exists(description)) << kNamedWithoutDescription;
            }
            EXPECT_FALSE(child.said.contains(kNamedWithoutDescription)) << child.said.constData();
            EXPECT_FALSE(textThere && !copyThere) << "the text without its copy";
            // A kill just before the main file's rename leaves what it was writing beside it.
            const auto leftovers = [&] { return QDir(work.path()).entryList({"preferences.json.??????"}, QDir::Files); };
            if (kill.hold.startsWith("rename ") && kill.hold.endsWith("/preferences.json")) {
                EXPECT_EQ(leftovers().size(), 1);
            }
            // `lock`: as the app starts, holding the instance lock, which lets it remove those.
            // The books listed are one of `expected`.
            const auto startOver = [&](const QList<QStringList> &expected, bool lock) {
                std::optional<SingleInstance> instance;
                if (lock) {
                    instance.emplace(work.path());
                    ASSERT_EQ(instance->claim({}), SingleInstance::Outcome::First);
                }
                Preferences::useFile(preferences);
                if (instance && instance->holdsLock())
                    Preferences::instance().removeLeftoverWrites();
                BasePageState page;
                ToastUtils::fToast().clear();
                ToastUtils::injectContext(&page);
                {
                    book_test::LibraryStart start(work.filePath("docs"));
                    ASSERT_TRUE(start.loaded);
                    EXPECT_TRUE(expected.contains(start.chapters.bookList()))
                        << start.chapters.bookList().join(", ").toStdString();
                    // Listed, it opens whole; otherwise nothing of it is left.
                    if (start.chapters.bookList().contains(removed)) {
                        for (const ChapterViewModel::Row &row : start.chapters.renderList()) {
                            if (row->chapterInfo || row->listedName != removed)
                                continue;
                            ASSERT_TRUE(row->bookInfo);
                            const std::shared_ptr<BookDataModel> tree = start.open(row->bookInfo);
                            ASSERT_TRUE(tree) << "not whole";
                            if (epub) {
                                EXPECT_TRUE(book_test::sentenceTexts(*tree).contains("二的第二段")) << "not whole";
                            }
                        }
                    } else {
                        // Its description stays beside a main file that never named it as removed.
                        for (const QString &file : lock ? bookFiles : bookFiles.mid(0, 2))
                            EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
                    }
                    if (lock) {
                        EXPECT_EQ(start.toasts, QStringList());
                        EXPECT_EQ(toast_test::shown(), QStringList());
                        EXPECT_EQ(leftovers(), QStringList());
                    }
                }
                ASSERT_TRUE(Preferences::instance().flush());
                ToastUtils::fToast().clear();
                ToastUtils::injectContext(nullptr);
            };

            // An older main file naming the first book alone: the others come back, the removed one
            // only where its copy is still there (the kill came before it was deleted).
            {
                SCOPED_TRACE("an older main file");
                book_test::writeFile(preferences, older);
                book_test::nameOnly(preferences, {kRecoveredBooks.first()});
                QStringList expected = kRecoveredBooks;
                if (!copyThere)
                    expected.removeAll(removed);
                const QString first = expected.takeFirst();
                expected.sort();
                expected.prepend(first);
                startOver({expected}, false);
            }

            // The main file the kill left: the book listed, whole, only while its removal was not
            // recorded; once it was, the start finishes it.
            {
                SCOPED_TRACE("the main file the kill left");
                book_test::writeFile(preferences, left);
                if (!kill.recorded)
                    startOver({kRecoveredBooks, others}, true);
                else
                    startOver({*kill.recorded ? others : kRecoveredBooks}, true);
            }
        }
    }
}

} // namespace
