// The command line as a user types it: book files whose names start with "-", --help, --version
// and a mistyped option, at a first launch and at a later one while the app runs.

#include "LaunchTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace launch_test;

namespace {

const QString kHandedOver = QStringLiteral("[ReaderApp] a later launch handed over");
// A launch that only answers its command line makes the application object and ends: seconds
// on a loaded machine, never the time a start takes.
constexpr int kAnswerMs = 30000;

// The app's environment as a terminal with no display has it (a login over ssh, a text console).
QProcessEnvironment noDisplay(const QString &home)
{
    QProcessEnvironment environment = app_process::appEnvironment(home);
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

// `quorvel -x.txt -- -y.txt` in the books' folder imports both; so does a later launch's
// `quorvel -z.txt`, handed to the app that runs.
TEST_F(SecondLaunchTest, BookFilesWhoseNamesStartWithADashAreImported)
{
    const QString x = book("-x");
    const QString y = book("-y");
    const QString z = book("-z");
    ASSERT_FALSE(x.isEmpty() || y.isEmpty() || z.isEmpty());
    const QString books = QFileInfo(x).absolutePath();

    App first(_program, _home.path(), {"-x.txt", "--", "-y.txt"}, books);
    ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
    EXPECT_TRUE(storedBooksAre({"-x.txt", "-y.txt"})) << storedBooks().join(",").toStdString();

    const qsizetype before = first.mark();
    App later(_program, _home.path(), {"-z.txt"}, books);
    ASSERT_TRUE(later.waitForExit(kStartMs)) << later.output().toStdString();
    EXPECT_EQ(later.exitCode(), 0) << later.output().toStdString();
    EXPECT_TRUE(later.output().contains("handed 1 file(s) to the running instance")) << later.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(kHandedOver + " 1 file(s)", before)) << first.output().mid(before).toStdString();
    EXPECT_TRUE(storedBooksAre({"-x.txt", "-y.txt", "-z.txt"})) << storedBooks().join(",").toStdString();
}

// Files no import takes, named beside a book: each is told with its name on the window, and only
// the book is copied and listed; so is a file of another kind that a later launch hands over.
TEST_F(SecondLaunchTest, EachFileThatCannotBeImportedIsToldByItsName)
{
    const QString good = book("好书");
    const QString pdf = _home.addBook("book.pdf", "%PDF-1.4\n");
    const QString blank = _home.addBook("blank.txt", " \t\n\n\t \n");
    const QString chm = _home.addBook("notes.chm", "ITSF");
    ASSERT_FALSE(good.isEmpty() || pdf.isEmpty() || blank.isEmpty() || chm.isEmpty());
    const QString books = QFileInfo(good).absolutePath();
    ASSERT_TRUE(QDir(books).mkdir("somefolder"));
    const QDir documents(QDir(_home.path()).filePath("Documents"));

    App first(_program, _home.path(), {"好书.txt", "somefolder", "book.pdf", "blank.txt"}, books);
    ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
    for (const QString &told : {QStringLiteral("文件解析异常: somefolder"),
                                QStringLiteral("不支持的文件格式: book.pdf, 只能导入 TXT 和 EPUB 文件"),
                                QStringLiteral("文件为空, 导入失败: blank.txt")})
        EXPECT_TRUE(first.waitForOutput("[Toast] " + told)) << told.toStdString() << "\n" << first.output().toStdString();
    EXPECT_TRUE(storedBooksAre({"好书.txt"})) << storedBooks().join(",").toStdString();

    const qsizetype before = first.mark();
    App later(_program, _home.path(), {"notes.chm"}, books);
    ASSERT_TRUE(later.waitForExit(kStartMs)) << later.output().toStdString();
    ASSERT_TRUE(first.waitForOutput("[Toast] 不支持的文件格式: notes.chm, 只能导入 TXT 和 EPUB 文件", before))
        << first.output().mid(before).toStdString();
    first.stop();
    EXPECT_EQ(documents.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"好书.txt"});
    EXPECT_EQ(storedBooks(), QStringList{"好书.txt"});
}

// --help and --version answer on standard output and end at once with 0: nothing is loaded, no
// window opens, and the home is not touched (no lock taken, no settings written).
TEST_F(SecondLaunchTest, HelpAndVersionAnswerAndEndWithoutStarting)
{
    QFile stored(_home.configFile("preferences.json"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray storedBefore = stored.readAll();
    stored.close();
    struct Case {
        QStringList arguments;
        QStringList out;
    };
    const Case cases[] = {
        {{"--version"}, {"quorvel " + QStringLiteral(QUORVEL_VERSION) + "\n"}},
        {{"-v"}, {"quorvel " + QStringLiteral(QUORVEL_VERSION) + "\n"}},
        {{"--help"}, {"Usage: " + _program + " [options] [book files...]", "-h, --help", "-v, --version", "book files"}},
        {{"-h", book("甲书")}, {"Usage: " + _program + " [options] [book files...]"}},
    };
    // Also from a terminal with no display.
    std::vector<std::pair<Case, std::optional<QProcessEnvironment>>> runs;
    for (const Case &c : cases)
        runs.emplace_back(c, std::nullopt);
    runs.emplace_back(cases[0], noDisplay(_home.path()));
    runs.emplace_back(cases[2], noDisplay(_home.path()));
    for (const auto &[c, environment] : runs) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + (environment ? " (no display)" : ""));
        const app_process::Ended ended =
            app_process::runToEnd(_program, _home.path(), c.arguments, kAnswerMs, environment);
        ASSERT_TRUE(ended.ended) << "still running after " << ended.elapsedMs << " ms";
        EXPECT_TRUE(ended.normally);
        EXPECT_EQ(ended.exitCode, 0) << ended.err.toStdString();
        for (const QString &part : c.out)
            EXPECT_TRUE(ended.out.contains(part)) << part.toStdString() << " not in:\n" << ended.out.toStdString();
        if (c.arguments.first() == "--version") {
            EXPECT_EQ(ended.out, c.out.first()) << "the version alone";
        }
        EXPECT_FALSE(ended.out.contains("[Host]")) << "plug-ins were loaded\n" << ended.out.toStdString();
        EXPECT_FALSE(ended.out.contains(kShown)) << ended.out.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(_home.configFile("instance.lock"))) << "a launch took the lock";
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), storedBefore) << "a launch wrote the preferences";
    EXPECT_TRUE(storedBooks().isEmpty());
}

// A mistyped option, at a first launch and at a later one while the app runs, from a desktop and
// from a terminal with no display: named on standard error with the usage, exit 2, and nothing
// started or handed over, not even the file beside it.
TEST_F(SecondLaunchTest, AnUnknownOptionIsNamedAndTheLaunchEndsWithTwoHandingNothingOver)
{
    const QString second = book("乙书");
    ASSERT_FALSE(second.isEmpty());
    const auto expectRefused = [&](const QStringList &arguments, const QString &option) {
        for (const bool display : {true, false}) {
            SCOPED_TRACE(display ? "on the desktop" : "with no display");
            const app_process::Ended ended =
                app_process::runToEnd(_program, _home.path(), arguments, kAnswerMs,
                                      display ? std::nullopt : std::optional(noDisplay(_home.path())));
            ASSERT_TRUE(ended.ended) << "still running after " << ended.elapsedMs << " ms";
            EXPECT_TRUE(ended.normally) << ended.err.toStdString();
            EXPECT_EQ(ended.exitCode, 2) << ended.out.toStdString() << ended.err.toStdString();
            EXPECT_TRUE(ended.err.contains("quorvel: Unknown option '" + option + "'.")) << ended.err.toStdString();
            EXPECT_TRUE(ended.err.contains("Usage: " + _program + " [options] [book files...]")) << ended.err.toStdString();
            EXPECT_FALSE(ended.out.contains("[Host]")) << ended.out.toStdString();
            EXPECT_FALSE(ended.out.contains("[SingleInstance]")) << ended.out.toStdString();
        }
    };

    ASSERT_NO_FATAL_FAILURE(expectRefused({"--bogus", second}, "bogus"));
    EXPECT_FALSE(QFileInfo::exists(_home.configFile("instance.lock"))) << "the refused launch took the lock";

    App first(_program, _home.path(), {book("甲书")});
    ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
    const qsizetype before = first.mark();
    // "-没有.txt" names no file: an option, and a mistake.
    ASSERT_NO_FATAL_FAILURE(expectRefused({second, "-没有.txt"}, "没有.txt"));

    // A later launch's files are taken in the order the launches came: once a good launch's are
    // in, a hand-over by the refused one would have been told before them.
    App third(_program, _home.path());
    ASSERT_TRUE(third.waitForExit(kStartMs)) << third.output().toStdString();
    ASSERT_TRUE(first.waitForOutput(kHandedOver + " 0 file(s)", before)) << first.output().mid(before).toStdString();
    EXPECT_EQ(first.output().mid(before).count(kHandedOver), 1) << first.output().mid(before).toStdString();
    first.stop();
    EXPECT_EQ(storedBooks(), QStringList{"甲书.txt"});
}

// With no display (a login over ssh, a text console, a display that is gone) a launch naming a
// book cannot start the app, and Qt would end it with an abort: with none running it says so on
// standard error, names the book not imported and ends with 1, leaving no lock; with one running
// (on the desktop) it hands the book over its socket, which needs no display, and ends with 0.
TEST_F(SecondLaunchTest, ALaunchWithNoDisplayHandsItsBookToTheRunningAppOrSaysWhyNot)
{
    const QString first = book("甲书");
    const QString second = book("乙书");
    ASSERT_FALSE(first.isEmpty() || second.isEmpty());
    QProcessEnvironment goneDisplay = noDisplay(_home.path());
    // No X server has this number.
    goneDisplay.insert("DISPLAY", ":65000");
    const std::pair<const char *, QProcessEnvironment> terminals[] = {
        {"no display set", noDisplay(_home.path())},
        {"a display that is not there", goneDisplay},
    };
    for (const auto &[what, environment] : terminals) {
        SCOPED_TRACE(what);
        for (const QStringList &arguments : {QStringList{second}, QStringList{}}) {
            const app_process::Ended ended = app_process::runToEnd(_program, _home.path(), arguments, kAnswerMs, environment);
            ASSERT_TRUE(ended.ended) << "still running after " << ended.elapsedMs << " ms";
            EXPECT_TRUE(ended.normally) << ended.err.toStdString();
            EXPECT_EQ(ended.exitCode, 1) << ended.out.toStdString() << ended.err.toStdString();
            const QString told = arguments.isEmpty()
                ? QStringLiteral("quorvel: no display could be opened; not started\n")
                : "quorvel: no display could be opened, and no quorvel runs to take the files; not imported: " + second + "\n";
            EXPECT_TRUE(ended.err.endsWith(told)) << ended.err.toStdString();
            EXPECT_FALSE(ended.out.contains(kShown)) << ended.out.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(_home.configFile("instance.lock"))) << "a launch with no display kept the lock";
    EXPECT_TRUE(storedBooks().isEmpty());

    App running(_program, _home.path(), {first});
    ASSERT_TRUE(running.waitForImportedBook()) << running.output().toStdString();
    const QString handed[] = {second, book("丙书")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(terminals[i].first);
        const qsizetype before = running.mark();
        const app_process::Ended ended =
            app_process::runToEnd(_program, _home.path(), {handed[i]}, kAnswerMs, terminals[i].second);
        ASSERT_TRUE(ended.ended) << "still running after " << ended.elapsedMs << " ms";
        EXPECT_TRUE(ended.normally) << ended.err.toStdString();
        EXPECT_EQ(ended.exitCode, 0) << ended.out.toStdString() << ended.err.toStdString();
        EXPECT_TRUE(ended.out.contains("handed 1 file(s) to the running instance")) << ended.out.toStdString();
        ASSERT_TRUE(running.waitForOutput(kHandedOver + " 1 file(s)", before)) << running.output().mid(before).toStdString();
    }
    EXPECT_TRUE(storedBooksAre({"丙书.txt", "乙书.txt", "甲书.txt"})) << storedBooks().join(",").toStdString();
}

} // namespace
