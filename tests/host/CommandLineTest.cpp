#include "embedding/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using host::CommandLine;
using Action = host::CommandLine::Action;

namespace {

const char *actionName(Action action)
{
    switch (action) {
    case Action::run:
        return "run";
    case Action::help:
        return "help";
    case Action::version:
        return "version";
    case Action::refuse:
        return "refuse";
    }
    return "?";
}

// Run in a folder that holds the files "-x.txt", "--help" and "a.txt" and the folder "-folder",
// as a shell in the books' folder runs it.
class CommandLineTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (const char *name : {"-x.txt", "--help", "a.txt"}) {
            QFile file(QDir(folder.path()).filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir("-folder"));
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        name = QCoreApplication::applicationName();
        version = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationName(QStringLiteral("quorvel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
    }

    QTemporaryDir folder;
    QString previous;
    QString name;
    QString version;
};

TEST_F(CommandLineTest, FilesOptionsAndMistakes)
{
    struct Case {
        QStringList arguments;
        Action action;
        QStringList files;
        // What `text` holds (each of them).
        QStringList text;
    };
    const QString usage = QStringLiteral("[options] [book files...]");
    const Case cases[] = {
        {{}, Action::run, {}, {}},
        {{"b.txt", "a.txt", "书.epub"}, Action::run, {"b.txt", "a.txt", "书.epub"}, {}},
        // Files of the user's whose names start with "-", in their places among the others.
        {{"b.txt", "-x.txt", "a.txt"}, Action::run, {"b.txt", "-x.txt", "a.txt"}, {}},
        {{"-folder"}, Action::run, {"-folder"}, {}},
        {{"--help"}, Action::run, {"--help"}, {}},
        {{"-"}, Action::run, {"-"}, {}},
        // After "--" everything is a file, there or not.
        {{"--", "-破折号.txt", "--version", "--", "a.txt"}, Action::run, {"-破折号.txt", "--version", "--", "a.txt"}, {}},
        {{"a.txt", "--", "-x.txt"}, Action::run, {"a.txt", "-x.txt"}, {}},
        {{"-h"}, Action::help, {}, {"Usage: ", usage, "-h, --help", "-v, --version", "\"--\""}},
        {{"a.txt", "-help"}, Action::help, {}, {usage}},
        {{"--version"}, Action::version, {}, {"quorvel 1.2.3\n"}},
        {{"-v", "a.txt"}, Action::version, {}, {"quorvel 1.2.3\n"}},
        {{"-h", "--version"}, Action::help, {}, {usage}},
        // A mistake names itself and shows the usage, whatever else the line asks.
        {{"--bogus"}, Action::refuse, {}, {"quorvel: Unknown option 'bogus'.", usage}},
        {{"-破折号.txt", "a.txt"}, Action::refuse, {}, {"Unknown option '破折号.txt'.", usage}},
        {{"--help", "--bogus"}, Action::refuse, {}, {"Unknown option 'bogus'."}},
        {{"--version=2"}, Action::refuse, {}, {"'--version'", usage}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(QStringList{"/usr/bin/quorvel"} + c.arguments);
        EXPECT_STREQ(actionName(line.action), actionName(c.action)) << line.text.toStdString();
        EXPECT_EQ(line.files, c.files);
        for (const QString &part : c.text)
            EXPECT_TRUE(line.text.contains(part)) << part.toStdString() << " not in:\n" << line.text.toStdString();
        if (c.text.isEmpty()) {
            EXPECT_TRUE(line.text.isEmpty()) << line.text.toStdString();
        }
    }
}

// The line is read before the application object takes Qt's own options from it, so that a launch
// with no display can still be answered: with them it reads as it does once they are taken, and the
// help names none of them.
TEST_F(CommandLineTest, QtsOwnOptionsReadAsTheyDoOnceQtHasTakenThem)
{
    const std::pair<QStringList, QStringList> cases[] = {
        {{"-platform", "offscreen", "a.txt"}, {"a.txt"}},
        {{"-display", ":1", "-reverse", "-h"}, {"-h"}},
        {{"--style=fusion", "-qmljsdebugger=port:1", "-v"}, {"-v"}},
        {{"-name", "q", "-title", "t", "-geometry", "10x10", "--bogus"}, {"--bogus"}},
        {{"-platformtheme", "x", "-nograb", "-widgetcount", "-x.txt", "b.txt"}, {"-x.txt", "b.txt"}},
        // After "--" they are files.
        {{"--", "-reverse"}, {"--", "-reverse"}},
    };
    for (const auto &[raw, taken] : cases) {
        SCOPED_TRACE(raw.join(' ').toStdString());
        const CommandLine before = CommandLine::parse(QStringList{"/usr/bin/quorvel"} + raw);
        const CommandLine after = CommandLine::parse(QStringList{"/usr/bin/quorvel"} + taken);
        EXPECT_STREQ(actionName(before.action), actionName(after.action)) << before.text.toStdString();
        EXPECT_EQ(before.files, after.files);
        EXPECT_EQ(before.text, after.text);
    }
    const QString help = CommandLine::parse({"/usr/bin/quorvel", "--help"}).text;
    for (const char *qt : {"platform", "display", "reverse", "style"})
        EXPECT_FALSE(help.contains(QString::fromLatin1(qt))) << qt << " in:\n" << help.toStdString();
}

// What the host hands the application module names the same files again, however they start.
TEST_F(CommandLineTest, TheFilesHandedOnAreReadBackAsThemselves)
{
    const QStringList files = {"-x.txt", "--help", "--", "-h", "-没有的.txt", "a.txt", "-"};
    const CommandLine line = CommandLine::parse(CommandLine::naming(QStringLiteral("quorvel"), files));
    EXPECT_STREQ(actionName(line.action), "run");
    EXPECT_EQ(line.files, files);
}

} // namespace
