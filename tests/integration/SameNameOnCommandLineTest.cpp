#include "LaunchTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace launch_test;

namespace {

// A file named on the command line whose name a book already has: it meets the stored copy before
// the page can show a question, at once when the book was stored at an earlier start, as a rule
// when the first of two files of one name stores it. The question shows all the same, and each
// answer does what it says.
TEST_F(SecondLaunchTest, AFileOfAStoredBooksNameOnTheCommandLineAsksAndEachAnswerDoesWhatItSays)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    struct Case {
        const char *name;
        QStringList earlier; // stored at an earlier start
        QStringList launch;
        bool confirm;
        QString kept;
    };
    const Case cases[] = {
        {"quorvel 乙书/x.txt over the stored 甲书, confirmed", {"甲书"}, {"乙书"}, true, "乙书"},
        {"quorvel 甲书/x.txt 乙书/x.txt, confirmed", {}, {"甲书", "乙书"}, true, "乙书"},
        {"quorvel 甲书/x.txt 乙书/x.txt, cancelled", {}, {"甲书", "乙书"}, false, "甲书"},
    };
    int shot = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        ASSERT_TRUE(home.isValid());
        const auto bookFile = [&home](const QString &name) {
            const QString folder = home.scratchFile(name);
            const QString path = folder + "/x.txt";
            return QDir().mkpath(folder) && Home::write(path, bookText(name).toUtf8()) ? path : QString();
        };
        QStringList earlier, launch;
        for (const QString &name : c.earlier)
            earlier.append(bookFile(name));
        for (const QString &name : c.launch)
            launch.append(bookFile(name));
        ASSERT_FALSE(earlier.contains(QString()) || launch.contains(QString()));
        if (!earlier.isEmpty()) {
            App first(_program, home.path(), earlier);
            ASSERT_TRUE(first.waitForImportedBook()) << first.output().toStdString();
        }

        App app(_program, home.path(), launch);
        ASSERT_TRUE(app.waitForOutput("[Alert] show: 此书籍已存在, 是否覆盖?", 0, kStartMs)) << app.output().toStdString();
        ASSERT_TRUE(app.waitForOutput("welcome status WelcomeStatus.hide", 0, kStartMs)) << app.output().toStdString();
        app_process::screenshot(QStringLiteral("second_launch_same_name_%1_asked.png").arg(++shot));
        const qsizetype answeredAt = app.mark();
        ASSERT_TRUE(app_process::answerAlert(app, c.confirm)) << "no question on the window";
        if (c.confirm) {
            ASSERT_TRUE(app.waitForOutput(kImported, answeredAt, kStartMs)) << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: x.txt", answeredAt))
                << app.output().mid(answeredAt).toStdString();
        }
        const QString window = app.visibleWindow();
        ASSERT_TRUE(spinUntil([&] { return !app_process::alertConfirmButton(window); }, 10000))
            << "the question stayed after its answer";
        app.stop();

        EXPECT_EQ(home.preferences()["kBookListKey"].toObject()["value"].toArray(), QJsonArray{"x.txt"});
        const QDir documents(QDir(home.path()).filePath("Documents"));
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden), QStringList{"x.txt"});
        QFile copy(documents.filePath("x.txt"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(copy.readAll()), bookText(c.kept));
        EXPECT_EQ(app.output().count(kImported), launch.size() - 1 + (c.confirm ? 1 : 0)) << app.output().toStdString();
    }
}

} // namespace
