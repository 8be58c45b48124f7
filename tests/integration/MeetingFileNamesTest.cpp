#include "LaunchTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

using namespace launch_test;

namespace {

// `quorvel a.epub a.epub.txt`, in either order: the EPUB's extracted text and the text book's copy
// would share a name. Each book keeps files of its own, and a restart finds both whole.
TEST_F(SecondLaunchTest, BooksOnTheCommandLineWhoseFileNamesMeetKeepTheirOwnFiles)
{
    const QString fixture = test_support::envPath("QUORVEL_FIXTURES_DIR") + "/books/trees.epub";
    if (!QFileInfo::exists(fixture))
        GTEST_SKIP() << test_support::kFixturesAbsent << "books/trees.epub";
    QFile epubFile(fixture);
    ASSERT_TRUE(epubFile.open(QIODevice::ReadOnly));
    const QByteArray epub = epubFile.readAll();
    const QByteArray text = bookText("文本书").toUtf8();
    struct Case {
        QStringList order;
        QMap<QString, QByteArray> documents; // what the documents folder holds afterwards
    };
    const QList<Case> cases = {
        {{"a.epub", "a.epub.txt"}, {{"a.epub", epub}, {"a.epub (1).txt", text}}},
        {{"a.epub.txt", "a.epub"}, {{"a.epub.txt", text}, {"a (1).epub", epub}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order.join(" ").toStdString());
        Home home;
        ASSERT_TRUE(home.isValid());
        QStringList paths;
        for (const QString &name : c.order)
            paths.append(home.addBook(name, QString()));
        ASSERT_TRUE(Home::write(paths[c.order.indexOf("a.epub")], epub));
        ASSERT_TRUE(Home::write(paths[c.order.indexOf("a.epub.txt")], text));

        App app(_program, home.path(), paths);
        ASSERT_TRUE(app.waitUntil([](const QString &output) { return output.count(kImported) == 2; }, kStartMs))
            << app.output().toStdString();
        app.stop();
        EXPECT_FALSE(app.output().contains("naming the copy failed")) << app.output().toStdString();
        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray().size(), 2);
        const QDir documents(QDir(home.path()).filePath("Documents"));
        QStringList expected = c.documents.keys();
        for (const QString &name : c.documents.keys()) {
            QFile stored(documents.filePath(name));
            ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_TRUE(stored.readAll() == c.documents.value(name)) << name.toStdString() << " holds another book";
            if (name.endsWith(".epub"))
                expected.append(name + ".txt");
        }
        expected.sort();
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Each book records its own files: the log's descriptions name no file twice.
        QStringList recorded;
        for (const QString &line : app_process::linesStartingWith(
                 app.output(), "[FileManageViewModel] import local file, generate BookInfo: ")) {
            const QJsonObject book = QJsonDocument::fromJson(line.section(": ", 1).toUtf8()).object();
            for (const QJsonValue &path : book["localPathList"].toArray())
                recorded.append(QFileInfo(path.toString()).fileName());
        }
        recorded.sort();
        EXPECT_EQ(recorded, expected);

        App again(_program, home.path());
        ASSERT_TRUE(again.waitForOutput(kShown, 0, kStartMs)) << again.output().toStdString();
        // The library read back and its book shown; a loss would come with that, and a second
        // lets a late one show.
        ASSERT_TRUE(again.waitForOutput("welcome status WelcomeStatus.hide", 0, kStartMs)) << again.output().toStdString();
        again.runFor(1000);
        again.stop();
        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray().size(), 2);
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    }
}

} // namespace
