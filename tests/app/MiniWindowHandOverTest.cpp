#include "BookTestSupport.h"
#include "WidgetViewHost.h"
#include "fakes/FakeWindowManager.h"

#include "base/widget/AlertUtils.h"
#include "base/widget/ToastUtils.h"
#include "business/home/float/HomeFloatPageState.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/LaunchRequests.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using book_test::readFile;
using book_test::writeFile;

// The mini page's import stores into the documents folder of the user's home: a home of the
// test's own while it runs.
class OwnHome {
public:
    OwnHome()
        : _home(qgetenv("HOME"))
        , _config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", _dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", _dir.filePath(".config").toLocal8Bit());
    }
    ~OwnHome()
    {
        qputenv("HOME", _home);
        if (_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", _config);
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;
    QByteArray _home;
    QByteArray _config;
};

// The text of the toast drawn over `page`; empty when none shows there.
QString shownOver(const BasePageState &page)
{
    const QQuickItem *view = page.overlayLayer() ? page.overlayLayer()->findChild<QQuickItem *>("toastView") : nullptr;
    const QQuickItem *box = view ? view->findChild<QQuickItem *>("toastBox") : nullptr;
    const QQuickItem *text = box ? box->findChild<QQuickItem *>("toastText") : nullptr;
    return text && box->isVisible() ? text->property("text").toString() : QString();
}

// The main page as far as the library goes: its book list and import, registered as it makes them.
struct MainPage {
    explicit MainPage(VirtualTimeSource &time)
    {
        registry->init({chapters.get(), files.get()});
        time.runDue();
    }
    ~MainPage()
    {
        chapters->dispose();
        files->dispose();
    }
    std::unique_ptr<ChapterViewModel> chapters = std::make_unique<ChapterViewModel>();
    std::unique_ptr<FileManageViewModel> files = std::make_unique<FileManageViewModel>();
    std::shared_ptr<BusinessDelegator> registry = BusinessDelegator::create();
};

// Books a later launch hands over while the mini window shows, taken by the mini page's own book
// list and import: a new one is listed and told over the bar; the question about one that is there
// waits for the main window, where it is asked once and its answer is acted on.
TEST(MiniWindowHandOverTest, ANewBookIsListedThereAndOneThatIsThereIsAskedOnceInTheMainWindow)
{
    const QString title = QStringLiteral("此书籍已存在, 是否覆盖?");
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replaced" : "kept");
        OwnHome home;
        VirtualTimeSource time;
        WidgetViewHost host;
        ASSERT_TRUE(host.load());
        LaunchRequests::resetForTest();
        ToastUtils::fToast().clear();
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        ASSERT_TRUE(documents.startsWith(home.path())) << documents.toStdString();
        const QString first = home.path() + "/books/甲书.txt";
        const QString second = home.path() + "/books/乙书.txt";
        const QString again = home.path() + "/new/甲书.txt";
        ASSERT_TRUE(QDir(home.path()).mkpath("books") && QDir(home.path()).mkpath("new"));
        writeFile(first, "第一章 旧\n旧的正文。\n");
        writeFile(second, "第一章 乙\n乙的正文。\n");
        writeFile(again, "第一章 新\n新的正文。\n");

        // 甲书 imported in the main window, which then turns into the mini window.
        auto main = std::make_unique<MainPage>(time);
        main->files->importLocalFile({first});
        ASSERT_TRUE(test_support::spinUntil([&] { return main->chapters->bookList().contains("甲书.txt"); }, 60000));
        main.reset();
        FakeWindowManager window;
        auto mini = std::make_unique<HomeFloatPageState>(&window);
        mini->initState();
        QQmlComponent layer(&host.engine);
        layer.setData("import QtQuick\nItem { width: 220; height: 48 }", QUrl());
        const std::unique_ptr<QQuickItem> bar(qobject_cast<QQuickItem *>(layer.create()));
        ASSERT_TRUE(bar) << layer.errorString().toStdString();
        mini->setOverlayLayer(bar.get());

        FileManageViewModel::importLaunchPaths({second});
        const auto miniList = [&] {
            const auto *chapters = qobject_cast<ChapterViewModel *>(mini->viewModel("ChapterViewModel"));
            return chapters ? chapters->bookList() : QStringList();
        };
        ASSERT_TRUE(test_support::spinUntil(
            [&] {
                time.runDue();
                return miniList().contains("乙书.txt");
            },
            60000));
        ASSERT_TRUE(test_support::spinUntil([&] { return !shownOver(*mini).isEmpty(); }));
        EXPECT_EQ(shownOver(*mini), QStringLiteral("书籍《乙书》已导入"));

        FileManageViewModel::importLaunchPaths({again});
        ASSERT_TRUE(test_support::spinUntil([&] { return !AlertUtils::fAlert().waiting().isEmpty(); }, 60000));
        EXPECT_EQ(AlertUtils::fAlert().waiting(), QStringList{title});
        time.advance(2500 + 350);
        EXPECT_EQ(shownOver(*mini), title + " 请回到主窗口选择");

        // Back in the main window: its page is made before the mini page goes, as the window
        // builds them.
        main = std::make_unique<MainPage>(time);
        mini->dispose();
        mini.reset();
        QCoreApplication::processEvents();
        AlertUtils::injectContext(&host.state);
        const auto questions = [&] { return host.findAll("alertDialog"); };
        ASSERT_EQ(questions().size(), 1);
        EXPECT_EQ(host.find("alertTitle", questions().first())->property("text").toString(), title);
        host.click(host.centreOf(host.find(replace ? "alertConfirm" : "alertCancel", questions().first())));
        WidgetViewHost::flush();
        ASSERT_TRUE(test_support::spinUntil([&] { return !Preferences::instance().contains(LaunchRequests::kStoreKey); },
                                            60000))
            << "the answer was not acted on";
        EXPECT_EQ(readFile(documents + "/甲书.txt"),
                  QByteArray(replace ? "第一章 新\n新的正文。\n" : "第一章 旧\n旧的正文。\n"));
        EXPECT_TRUE(main->chapters->bookList().contains("甲书.txt"));
        EXPECT_TRUE(main->chapters->bookList().contains("乙书.txt"));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(questions().isEmpty()) << "asked again";
        EXPECT_TRUE(AlertUtils::fAlert().waiting().isEmpty()) << "asked again";

        AlertUtils::injectContext(nullptr);
        ToastUtils::releaseContext(&host.state);
        ToastUtils::fToast().clear();
        main.reset();
        Preferences::instance().flush();
        LaunchRequests::resetForTest();
    }
}

} // namespace
