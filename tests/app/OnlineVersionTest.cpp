/*
 * Tests the online version check and the handling of the installer against a test server, on
 * virtual time. Two plain tests pin down the pure rules: when one version string counts as higher
 * than another, and how an installer URL becomes a save path. The OnlineVersionTest fixture sets
 * the installed version to 1.2.0, a save folder under the test directory and a hook that records
 * toasts. Each test then has the server offer a version and drives OnlineVersionService and
 * VersionUpdateViewModel, covering whether the dialog shows, how often per run, how failed
 * downloads are retried and how the Linux update step reveals the installer over a private D-Bus.
 */
#include "BackendFixture.h"
#include "FolderOpener.h"
#include "PrivateBus.h"

#include "base/launchConfig/OnlineVersionEventListener.h"
#include "base/utils/FileReveal.h"
#include "business/home/main/modules/update/VersionUpdateViewModel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace {

using namespace backend;

TEST(OnlineVersionDecisionTest, IsHigherVersionTable)
{
    struct Row {
        std::optional<QString> a;
        QString b;
        bool higher;
    } rows[] = {
        {"1.2.1", "1.2.0", true},   {"1.2.0", "1.2.0", false}, {"1.2", "1.2.0", false},
        {"2.0.0", "10.0.0", false}, {"1.10.0", "1.9.9", true}, {"", "1.0.0", false},
        {std::nullopt, "1.0.0", false}, {"1.0.0", "", false},  {"1.2.0.1", "1.2.0", false},
        {"1.x.0", "1.0.0", false},  {"2", "1.9", true},        {"1.0.1", "1.0", false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(OnlineVersionService::isHigherVersion(row.a, row.b), row.higher)
            << row.a.value_or("<none>").toStdString() << " vs " << row.b.toStdString();
    }
}

TEST(OnlineVersionDecisionTest, InstallerNamesArePlainFileNames)
{
    // A fixed folder makes the expected paths exact. It is cleared at the end so later tests set
    // their own.
    OnlineVersionService::setSaveFolder("/support");
    // The rows expect a query to be dropped and .exe to be added when missing. A name that is
    // empty, starts with a dot, or carries a slash or backslash, encoded or not, gives no path at
    // all.
    struct Row {
        QString url;
        std::optional<QString> path;
    } rows[] = {
        {"https://cdn/x/Setup_1.2.1.exe", "/support/Setup_1.2.1.exe"},
        {"https://cdn/x/Setup.exe?sign=x", "/support/Setup.exe"},
        {"https://cdn/x/Setup", "/support/Setup.exe"},
        {"https://cdn/x/..exe", std::nullopt},
        {"https://cdn/x/.hidden.exe", std::nullopt},
        {"https://cdn/x/", std::nullopt},
        {"https://cdn/x/a%2F..%2Fb.exe", std::nullopt},
        {"https://cdn/x/a\\..\\b.exe", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(OnlineVersionService::_upgradeExeSavePath(row.url), row.path) << row.url.toStdString();
    OnlineVersionService::setSaveFolder({});
}

class OnlineVersionTest : public BackendTest {
protected:
    // Virtual time starts at a fixed moment in milliseconds, and SetUp hands the server the same
    // moment in seconds.
    VirtualTimeSource time{1700000000000};
    QStringList toasts;
    QList<qint64> toastDurations;

    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        OnlineVersionService::setSaveFolder(dir.filePath("support"));
        // Toasts are recorded with their durations instead of being shown, so tests can check
        // both.
        OnlineVersionService::setToast([this](const QString &text, const ToastOptions &options) {
            toasts << text;
            toastDurations << options.duration;
        });
        // The installed version that every offer is compared against.
        QCoreApplication::setApplicationVersion("1.2.0");
    }
    void TearDown() override
    {
        // Clears the once-per-run mark so the next test starts a new run.
        VersionUpdateViewModel::resetRunForTests();
        QCoreApplication::setApplicationVersion({});
        BackendTest::TearDown();
    }

    // devserver offers `version` with its installer at files/Setup_VERSION.exe.
    void offer(const QString &version, const QString &enable = "1")
    {
        // An enable of "0" switches the offer off at the server even when the version is higher.
        ASSERT_TRUE(server.config({{"onlineVersion", version}, {"enable", enable}}));
    }
    static QString installerFile(const QString &version) { return "files/Setup_" + version + ".exe"; }
    // Where the service should save the installer of the given version, inside the fixture's
    // support folder.
    QString installerPath(const QString &version) const { return dir.filePath("support/Setup_" + version + ".exe"); }
};

TEST_F(OnlineVersionTest, TheOfferTable)
{
    struct Row {
        const char *name;
        QString version;
        QString enable;
        QStringList ignored;
        bool offered;
    } rows[] = {
        {"switched off", "1.3.0", "0", {}, false},
        {"same version", "1.2.0", "1", {}, false},
        {"ignored version", "1.3.0", "1", {"1.3.0"}, false},
        {"a higher version than the ignored one", "1.3.1", "1", {"1.3.0"}, true},
        {"newer", "1.3.0", "1", {}, true},
    };
    // The service's output is captured only to keep the log quiet; it is never checked.
    testing::internal::CaptureStdout();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        OnlineVersionService::resetForTests();
        // Each row is a run of its own.
        VersionUpdateViewModel::resetRunForTests();
        // Each row starts with no saved installer and an empty request log, so the counts below
        // belong to that row alone.
        QFile::remove(installerPath(row.version));
        ASSERT_TRUE(server.control("DELETE", "requests"));
        offer(row.version, row.enable);
        Preferences::instance().setStringList("kUpdateVersionIgnoreKey", row.ignored);
        VersionUpdateViewModel viewModel;
        OnlineVersionService::instance().setup();
        // The view model checks only after kStartDelayMs, so time is moved exactly that far.
        time.advance(VersionUpdateViewModel::kStartDelayMs);
        ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.decided(); }));
        EXPECT_EQ(viewModel.dialogShownCount(), row.offered ? 1 : 0);
        // Each row makes one version request, answered without a transport error, whether or not
        // an offer follows.
        EXPECT_EQ(server.count("v1/book/getOnlineVersion"), 1);
        EXPECT_EQ(server.requests("v1/book/getOnlineVersion").front().error(), 0);
        EXPECT_EQ(server.count(installerFile(row.version)), row.offered ? 1 : 0) << "no download without an offer";
        EXPECT_EQ(QFile::exists(installerPath(row.version)), row.offered);
    }
    testing::internal::GetCapturedStdout();
}

// Every return from the mini window builds the main page, and its view model, anew: the offer
// still shows once per run, until the version is ignored.
TEST_F(OnlineVersionTest, TheOfferShowsOncePerRunWhateverThePageIsBuiltAgain)
{
    testing::internal::CaptureStdout();
    OnlineVersionService::resetForTests();
    VersionUpdateViewModel::resetRunForTests();
    offer("1.3.0");
    Preferences::instance().setStringList("kUpdateVersionIgnoreKey", {});
    OnlineVersionService::instance().setup();
    // setup runs once for the whole run, while each pass builds a new view model as a freshly
    // built main page would.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        VersionUpdateViewModel viewModel;
        time.advance(VersionUpdateViewModel::kStartDelayMs);
        ASSERT_TRUE(test_support::spinUntil([&] { return viewModel.decided(); }));
        // Only the first page shows the dialog; later pages decide without showing it.
        EXPECT_EQ(viewModel.dialogShownCount(), page == 0 ? 1 : 0);
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(OnlineVersionTest, TheDownloadRetriesTwiceFiveSecondsApart)
{
    offer("1.3.0");
    // The server answers the installer with HTTP 500 twice, so the third attempt is the first that
    // can succeed.
    ASSERT_TRUE(server.script(installerFile("1.3.0"), {{"mode", "http500"}, {"count", 2}}));
    testing::internal::CaptureStdout();
    // Loads the offer first so that waitingForDialog has an installer to fetch.
    ASSERT_TRUE(runVoid(OnlineVersionService::instance()._loadData()));
    std::vector<qint64> attempts;
    // Shared with the download, which may outlive a test that stops early.
    struct Outcome {
        bool done = false;
        bool ready = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    // Started without being awaited, so it runs on the event loop while the loop below moves time.
    [](std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        out->ready = co_await OnlineVersionService::instance().waitingForDialog();
        out->done = true;
    }(outcome);
    // Stays valid while outcome holds the struct, which the coroutine also holds.
    const bool &done = outcome->done;
    // Virtual time stands still while an attempt is on the wire, and moves only once the failed
    // attempt has left the service waiting: to the first timer sooner than a reply's time-out.
    // An attempt is made at the virtual time it was sent, however long the machine takes.
    const QString installer = installerFile("1.3.0");
    const auto retryPending = [&] {
        const std::optional<qint64> due = time.nextDueMs();
        return due && *due - time.steadyMs() < Request::kDownloadTimeoutMs;
    };
    for (int attempt = 1; attempt <= OnlineVersionService::kDownloadAttempts && !done; ++attempt) {
        SCOPED_TRACE(attempt);
        // Waits until the server has seen this many installer requests, then notes the virtual
        // time of this attempt.
        ASSERT_TRUE(test_support::spinUntil([&] { return server.count(installer) >= attempt; }, 60000));
        attempts.push_back(time.nowMs());
        ASSERT_TRUE(test_support::spinUntil([&] { return done || retryPending(); }, 60000));
        if (!done)
            time.advance(*time.nextDueMs() - time.steadyMs());
    }
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_TRUE(outcome->ready);
    // Two failures and one success make three attempts, and each gap between them must equal
    // kRetryDelayMs.
    ASSERT_EQ(attempts.size(), 3u);
    for (std::size_t i = 1; i < attempts.size(); ++i)
        EXPECT_EQ(attempts[i] - attempts[i - 1], OnlineVersionService::kRetryDelayMs);
    const auto sent = server.requests(installerFile("1.3.0"));
    EXPECT_EQ(sent[0].status(), 500);
    EXPECT_EQ(sent[2].status(), 200);
    EXPECT_TRUE(QFile::exists(installerPath("1.3.0")));

    // Found again: no second download.
    EXPECT_EQ(run(OnlineVersionService::instance().waitingForDialog()), true);
    // The request count stays at three, because the saved installer is reused.
    EXPECT_EQ(server.count(installerFile("1.3.0")), 3);

    QFile file(installerPath("1.3.0"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), server.fetch(installerFile("1.3.0"))) << "devserver's installer, whole";
}

// The file manager's side of org.freedesktop.FileManager1: notes what it was asked to show.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    // Only ShowItems is answered. Any other member returns false and is left to the connection.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        // Keeps the first argument, the list of URLs to show; any further arguments are ignored.
        shown.append(message.arguments().value(0).toStringList());
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};


// "前往更新" on Linux: the verified installer is shown in the file manager, never run; an
// installer that is missing or not the one downloaded gives the toast and a new download.
TEST_F(OnlineVersionTest, UpdatingShowsTheVerifiedInstallerAndNeverRunsIt)
{
    // The test needs a bus of its own, so it is skipped where no dbus-daemon can be found.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "needs dbus-daemon (listed in scripts/packages.txt)";
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "the private bus did not start";
    // Two connections to one bus: FileReveal uses the client, and the other plays the file
    // manager, so each request really travels over the bus.
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-client"));
    QDBusConnection manager = QDBusConnection::connectToBus(bus.address, QStringLiteral("reveal-file-manager"));
    ASSERT_TRUE(client.isConnected() && manager.isConnected());
    FileReveal::setBus(client);
    FakeFileManager fileManager;
    std::optional<FolderOpener> opener;
    // Held in an optional so that one row can take the folder opener away and a later row can
    // bring it back.
    opener.emplace();

    offer("1.3.0");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runVoid(OnlineVersionService::instance()._loadData()));
    ASSERT_EQ(run(OnlineVersionService::instance().waitingForDialog()), true);
    const QString installer = installerPath("1.3.0");
    const QByteArray downloaded = server.fetch(installerFile("1.3.0"));
    // Writes the downloaded bytes back, undoing any change a row made to the installer.
    const auto restore = [&] {
        QFile file(installer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(downloaded);
    };

    // Every way out names where the installer lies, as the file manager may show nothing.
    const QString shownToast = QStringLiteral("新版本安装包已下载，位于：%1").arg(installer);
    // Guards the rows below: the success toast must name the installer's folder.
    ASSERT_TRUE(shownToast.contains(QFileInfo(installer).absolutePath()));
    struct Row {
        const char *name;
        std::function<void()> prepare;
        bool fileManagerOnBus;
        bool result;
        bool downloadedAgain;
        QString toast;
        QStringList shown;  // by the file manager
        QStringList opened; // folders opened in its place
    } rows[] = {
        {"the file manager shows it", [] {}, true, true, false, shownToast,
         {QUrl::fromLocalFile(installer).toString()}, {}},
        {"no file manager on the bus: its folder opens", [] {}, false, true, false, shownToast, {},
         {QFileInfo(installer).absolutePath()}},
        {"nothing can open its folder", [&] { opener.reset(); }, false, false, false,
         QStringLiteral("未能打开文件管理器，新版本安装包位于：%1").arg(installer), {}, {}},
        {"missing", [&] { opener.emplace(); QFile::remove(installer); }, true, false, true,
         QStringLiteral("升级失败(-1001)"), {}, {}},
        {"changed since the download", [&] {
             // Starts from the downloaded bytes and then appends more, so the content no longer
             // matches the download.
             restore();
             QFile file(installer);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("#!/bin/sh\ntouch ran\n");
         }, true, false, true, QStringLiteral("升级失败(-1001)"), {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        toasts.clear();
        toastDurations.clear();
        fileManager.shown.clear();
        if (opener)
            opener->opened.clear();
        // The file manager service is registered only for rows that ask for it, and it is
        // unregistered at the end of every row.
        if (row.fileManagerOnBus) {
            ASSERT_TRUE(manager.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
            ASSERT_TRUE(manager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        }
        row.prepare();
        const int downloads = server.count(installerFile("1.3.0"));
        // The rows expect true only when the installer was shown or its folder was opened.
        EXPECT_EQ(run(OnlineVersionService::instance().update()), row.result);
        EXPECT_EQ(toasts, QStringList{row.toast});
        // A path takes longer to read than a plain notice.
        EXPECT_EQ(toastDurations, QList<qint64>{row.toast.contains(installer) ? 6000 : 2500});
        EXPECT_EQ(fileManager.shown, row.shown);
        EXPECT_EQ(opener ? opener->opened : QStringList(), row.opened);
        // A missing or changed installer starts a new download. The loop waits for one more
        // request and for the file, then for its full size.
        if (row.downloadedAgain) {
            // Downloaded again, and whole.
            ASSERT_TRUE(test_support::spinUntil([&] {
                return server.count(installerFile("1.3.0")) == downloads + 1 && QFile::exists(installer);
            }));
            test_support::spinUntil([&] { QFile file(installer); return file.size() == downloaded.size(); });
        }
        EXPECT_FALSE(QFileInfo(installer).isExecutable()) << "a downloaded file is never made executable";
        manager.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        manager.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    testing::internal::GetCapturedStdout();
    // Puts FileReveal back on its default bus and closes both named connections, so no later test
    // sees them.
    FileReveal::setBus(std::nullopt);
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("reveal-file-manager"));
}

} // namespace
