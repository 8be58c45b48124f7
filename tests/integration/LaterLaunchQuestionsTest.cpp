#include "LaunchTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>

using namespace launch_test;

namespace {

// `quorvel new/a.txt new/b.txt new/c.txt` handed to a running app that stores a.txt, b.txt and
// c.txt: three questions of one wording that does not name the file. They show one at a time in
// the order the files came, so 确认, 取消, 取消 replaces a and keeps b and c. The next question is
// answered once the replaced book is shown, or at once, while it loads behind the dialog: a click
// on the dialog's button is never lost.
TEST_F(SecondLaunchTest, QuestionsOfALaterLaunchShowOneAtATimeAndEachAnswersForItsOwnFile)
{
    const QString missing = app_process::missingForDesktop({"xdotool", "import"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString shown = QStringLiteral("[Alert] show: 此书籍已存在, 是否覆盖?");
    const QString asked = QStringLiteral("[FileManageViewModel] import local file, file exist, show alert");
    const QString loading = QStringLiteral("welcome status WelcomeStatus.loading");
    const QString loaded = QStringLiteral("welcome status WelcomeStatus.hide");
    const QStringList names = {"a", "b", "c"};
    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "answered at once" : "answered once the book is shown");
        Home home;
        ASSERT_TRUE(home.isValid());
        QStringList stored, later;
        for (const QString &name : names) {
            stored.append(home.addBook(name + ".txt", bookText(name)));
            const QString path = home.scratchFile("new/" + name + ".txt");
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()) && Home::write(path, bookText("新" + name).toUtf8()));
            later.append(path);
        }
        App app(_program, home.path(), stored);
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.count(kImported) == 3; }, kStartMs))
            << app.output().toStdString();
        ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();
        const qsizetype before = app.mark();

        App launch(_program, home.path(), later);
        ASSERT_TRUE(launch.waitForExit(kStartMs)) << launch.output().toStdString();
        EXPECT_EQ(launch.exitCode(), 0) << launch.output().toStdString();
        ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(before).count(asked) == 3; }, kStartMs))
            << app.output().mid(before).toStdString();

        const bool answers[] = {true, false, false};
        qsizetype replacedAt = -1;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(app.waitUntil([&](const QString &output) { return output.mid(before).count(shown) > i; }, 30000))
                << app.output().mid(before).toStdString();
            // Nothing shows the next question before this one is answered.
            EXPECT_EQ(app.output().mid(before).count(shown), i + 1) << app.output().mid(before).toStdString();
            if (i == 0 && !atOnce)
                app_process::screenshot(QStringLiteral("second_launch_three_questions_first.png"));
            const qsizetype answeredAt = app.mark();
            ASSERT_TRUE(app_process::answerAlert(app, answers[i])) << "no question on the window";
            if (!answers[i])
                continue;
            replacedAt = answeredAt;
            // The replaced book is being opened behind the next question.
            ASSERT_TRUE(app.waitForOutput(loading, answeredAt)) << app.output().mid(answeredAt).toStdString();
            if (atOnce)
                continue;
            ASSERT_TRUE(app.waitForOutput(kImported, answeredAt, kStartMs)) << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput("[ReaderViewModel] on BookInfo update: a.txt", answeredAt))
                << app.output().mid(answeredAt).toStdString();
            ASSERT_TRUE(app.waitForOutput(loaded, answeredAt)) << app.output().mid(answeredAt).toStdString();
        }
        const QString window = app.visibleWindow();
        ASSERT_TRUE(spinUntil([&] { return !app_process::alertConfirmButton(window); }, 10000))
            << "a question stayed after its answer";
        ASSERT_TRUE(app.waitForOutput(loaded, replacedAt)) << app.output().mid(replacedAt).toStdString();
        if (atOnce) {
            // Whether the answers came before the book was shown depends on the machine's speed:
            // said, not required.
            const QString since = app.output().mid(replacedAt);
            std::printf("the last question %s while the replaced book loaded\n",
                        since.lastIndexOf(shown) < since.indexOf(loaded) ? "was shown" : "was not shown");
        }
        app.stop();

        EXPECT_EQ(app.output().mid(before).count(kImported), 1) << app.output().mid(before).toStdString();
        EXPECT_EQ(listedBooks(home), QStringList({"a.txt", "b.txt", "c.txt"}));
        const QDir documents(QDir(home.path()).filePath("Documents"));
        EXPECT_EQ(documents.entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"a.txt", "b.txt", "c.txt"}));
        for (const QString &name : names) {
            QFile copy(documents.filePath(name + ".txt"));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(QString::fromUtf8(copy.readAll()), bookText(name == "a" ? "新a" : name)) << name.toStdString();
        }
    }
}

} // namespace
