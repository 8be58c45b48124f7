#include "business/index/Index.h"

#include "base/tts/platform/TTSAliYunPlatform.h"
#include "base/tts/player/TTSAudioPlayer.h"
#include "base/widget/SharedWidgetQmlTypes.h"
#include "base/widget/ToastUtils.h"
#include "base/widget/WidgetQmlTypes.h"
#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"

#include "business/home/main/base/appearance/AppearanceViewModel.h"
#include "business/home/main/base/hardware/HardWareViewModel.h"
#include "business/home/main/base/shortcut/ShortcutViewModel.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "business/home/main/dot/ApplicationDot.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/resetChapter/ResetChapterViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "business/home/main/modules/textFilter/TextFilterViewModel.h"
#include "business/injection/Injection.h"
#include "business/route/Route.h"
#include "business/userCenter/UserCenterQmlTypes.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/Detached.h"
#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"
#include "framework/core/QtWindowManager.h"
#include "framework/utils/Workers.h"
#include "framework/widget/PageContainer.h"

#include "embedding/UiTaskQueue.h"

#include <atomic>

namespace {

// Set as the pool goes: what is started afterwards runs on the caller.
std::atomic<bool> bookWorkersGone{false};

// One object, so the threads are joined before the queue they hand back to goes.
struct BookWorkers {
    ~BookWorkers() { bookWorkersGone = true; }

    host::UiTaskQueue handBack;
    WorkerPool pool{2};
};

BookWorkers &bookWorkers()
{
    static BookWorkers workers;
    return workers;
}

// What failed, in the app's words around the system's reason, and only what will be lost: the
// reading positions are kept apart, and go only when their own folder cannot be written either.
QString storeFailureText(const Preferences::Failure &failure)
{
    using Kind = Preferences::Failure::Kind;
    const QString changes = BookPositions::writable() ? QStringLiteral("书籍列表和设置的更改")
                                                      : QStringLiteral("书籍列表、设置和阅读进度的更改");
    switch (failure.kind) {
    case Kind::writeFailed:
        return QStringLiteral("书库无法保存: 无法写入 %1（%2）; %3会在能写入时保存, 退出前仍不能写入则会丢失")
            .arg(failure.file, failure.reason, changes);
    case Kind::unreadable:
        return QStringLiteral("书库无法保存: 无法读取 %1（%2）; 为不覆盖它, 本次%3都不会保存")
            .arg(failure.file, failure.reason, changes);
    case Kind::notKeptAside:
        return QStringLiteral("书库无法保存: %1 已损坏, 也无法另存一份（%2）; 为不覆盖它, 本次%3都不会保存")
            .arg(failure.file, failure.reason, changes);
    case Kind::noFolder:
        break;
    }
    return QStringLiteral("书库无法保存: 找不到保存设置的文件夹; 本次%1都不会保存").arg(changes);
}

} // namespace

WorkerPool &Index::workerPool()
{
    return bookWorkers().pool;
}

host::UiTaskQueue &Index::uiTasks()
{
    return bookWorkers().handBack;
}

void Index::startOnWorkers(std::function<void()> task)
{
    if (bookWorkersGone)
        task();
    else
        workerPool().start(std::move(task));
}

QCoro::Task<void> Index::main(QQmlEngine &engine)
{
    co_await prepareFramework();
    co_await prepareBusiness();
    Provider::launch(Route::globalRoutes(), engine);
}

QCoro::Task<void> Index::prepareFramework()
{
    // The hand-back queue belongs to the thread that makes it.
    workerPool();
    installStoreFailureNotice();
    // Named here so the linker keeps every type module of the static core in the app.
    ThemeQmlTypes::registerTypes();
    WidgetQmlTypes::registerTypes();
    SharedWidgetQmlTypes::registerTypes();
    ReaderViewQmlTypes::registerTypes();
    UserCenterQmlTypes::registerTypes();
    co_return;
}

void Index::installStoreFailureNotice()
{
    Preferences::instance().setFailureNotice([](const Preferences::Failure &failure) {
        ToastOptions options;
        // Long enough to read the reason; kept until the page can show it.
        options.duration = 8000;
        showToast(storeFailureText(failure), options);
    });
}

QCoro::Task<void> Index::prepareBusiness()
{
    Injection::start();
    // The speech engine reaches the cloud voices only through what is installed here.
    TTSAliYunPlatform::install();
    TTSAudioPlayer::install();
    ApplicationDot::prepare();
    co_return;
}

QCoro::Task<void> Index::launchApp(RouteTable routes, QQmlEngine &engine)
{
    PageManager &pages = PageManager::instance();
    co_await pages.prepare(std::move(routes));
    pages.pageContainer()->mount(engine, QtWindowManager::instance().window());
}

void Provider::declareProviders()
{
    // The order of the provider list; each is made at its first lookup, not here.
    AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
    AppProviders::declare<AppearanceViewModel>([] { return new AppearanceViewModel(); });
    AppProviders::declare<SpeechViewModel>([] { return new SpeechViewModel(); });
    AppProviders::declare<ReaderDataViewModel>([] { return new ReaderDataViewModel(); });
    AppProviders::declare<ReaderProgressViewModel>([] { return new ReaderProgressViewModel(); });
    AppProviders::declare<ReaderViewModel>([] { return new ReaderViewModel(); });
    AppProviders::declare<SettingsVoiceViewModel>([] { return new SettingsVoiceViewModel(); });
    AppProviders::declare<HardWareViewModel>([] { return new HardWareViewModel(); });
    AppProviders::declare<ShortcutViewModel>([] { return new ShortcutViewModel(); });
    AppProviders::declare<PraiseGuideViewModel>([] { return new PraiseGuideViewModel(); });
    AppProviders::declare<TextFilterViewModel>([] { return new TextFilterViewModel(); });
    AppProviders::declare<SleepReminderViewModel>([] { return new SleepReminderViewModel(); });
    AppProviders::declare<ResetChapterViewModel>([] { return new ResetChapterViewModel(); });
}

void Provider::launch(RouteTable routes, QQmlEngine &engine)
{
    declareProviders();
    runDetached(Index::launchApp(std::move(routes), engine),
                QStringLiteral("[Index] launch failed: "));
}
