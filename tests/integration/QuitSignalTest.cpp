#include "AppProcess.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using app_process::App;
using app_process::Home;
using test_support::envPath;

namespace {

const QString kBook = QStringLiteral("长夜书.txt");

// A book long enough for several pages.
QString bookText()
{
    QString text = QStringLiteral("长夜书\n第一章 开始\n");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("这是第%1段，讲一件很平常的小事。\n").arg(i + 1);
    return text;
}

// The paragraph of the last position the app saved, from its log line.
std::optional<int> lastSyncedParagraph(const QString &output)
{
    static const QRegularExpression sync(QStringLiteral(R"(book info sync: chapter\(\d+\)-paragraph\((\d+)\))"));
    std::optional<int> last;
    for (auto it = sync.globalMatch(output); it.hasNext();)
        last = it.next().captured(1).toInt();
    return last;
}

// The book's paragraph in the stored record.
std::optional<int> storedParagraph(const Home &home)
{
    const QJsonObject record = home.storedBook(kBook);
    if (!record["paragraphIndex"].isDouble())
        return std::nullopt;
    return record["paragraphIndex"].toInt();
}

// A logout or Ctrl+C while reading: the app quits as when its window is closed, and the store
// holds the position reached a moment before.
TEST(QuitSignalTest, TermAndInterruptQuitNormallyAndKeepTheLastPosition)
{
    const QString missing = app_process::missingForDesktop({"xdotool"});
    ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
    const QString program = QDir(envPath("QUORVEL_BIN_DIR")).filePath("quorvel");

    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        Home home;
        ASSERT_TRUE(home.isValid());
        App app(program, home.path(), {home.addBook(kBook, bookText())});
        ASSERT_TRUE(app.waitForImportedBook()) << app.output().toStdString();

        // Pages forward until a position past the start is saved, then the signal at once.
        const qsizetype before = app.mark();
        ASSERT_TRUE(app.keys({"Right", "Right", "Right"}));
        ASSERT_TRUE(app.waitUntil([&](const QString &output) {
            const std::optional<int> paragraph = lastSyncedParagraph(output.mid(before));
            return paragraph && *paragraph > 0;
        }, 30000)) << app.output().mid(before).toStdString();
        ::kill(pid_t(app.pid()), signal);

        ASSERT_TRUE(app.waitForExit(15000)) << app.output().toStdString();
        EXPECT_TRUE(app.exitedNormally() && app.exitCode() == 0) << "the app did not quit normally\n"
                                                                 << app.output().toStdString();
        EXPECT_TRUE(app.output().contains(signal == SIGTERM ? "[Host] SIGTERM received: quitting"
                                                            : "[Host] SIGINT received: quitting"));
        const std::optional<int> last = lastSyncedParagraph(app.output());
        ASSERT_TRUE(last);
        EXPECT_EQ(storedParagraph(home), last) << app.output().mid(before).toStdString();
    }
}

} // namespace
