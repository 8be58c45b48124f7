#include "business/home/float/HomeFloatPageState.h"

#include "base/widget/ToastUtils.h"
#include "business/home/float/viewModel/FloatViewModel.h"
#include "business/home/main/base/hardware/HardWareViewModel.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/fileManage/LaunchRequests.h"
#include "business/home/main/modules/praiseGuide/PraiseGuideViewModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerProgress/ReaderProgressViewModel.h"
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"
#include "business/home/main/modules/sleep/SleepReminderViewModel.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"
#include "framework/bind/AppProviders.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/PageManager.h"
#include "framework/core/WindowManager.h"

HomeFloatPageState::HomeFloatPageState(WindowManager *windowManager, QObject *parent)
    : BasePageState(parent)
    , _windowManager(windowManager ? windowManager : &PageManager::instance().windowManager())
    , _floatViewModel(new FloatViewModel(_windowManager))
{
    _floatViewModel->setParent(this);
    // What the user is told while the mini window is shown (after a press on its play button,
    // say) is shown over its bar, never kept for the main window.
    connect(this, &BasePageState::overlayLayerChanged, this, [this] {
        if (overlayLayer() && !disposed())
            ToastUtils::injectContext(this);
    });
}

HomeFloatPageState::~HomeFloatPageState()
{
    if (!disposed())
        FileManageViewModel::setLaunchWaitingHandler({});
    if (_windowManager)
        _windowManager->removeListener(this);
}

void HomeFloatPageState::initState()
{
    const QList<BaseChangeNotifier *> members = {
        _floatViewModel.data(),
        AppProviders::lookup<SpeechViewModel>(),
        AppProviders::lookup<ReaderViewModel>(),
        AppProviders::lookup<SettingsVoiceViewModel>(),
        AppProviders::lookup<HardWareViewModel>(),
        AppProviders::lookup<PraiseGuideViewModel>(),
        AppProviders::lookup<ReaderDataViewModel>(),
        AppProviders::lookup<ReaderProgressViewModel>(),
        AppProviders::lookup<SleepReminderViewModel>(),
    };
    QList<BaseChangeNotifier *> present;
    for (BaseChangeNotifier *member : members) {
        if (member) {
            present.append(member);
            _registered.append(member);
        }
    }
    BusinessDelegator::create()->init(present);
    runDetached(_floatViewModel->initPosition(), QStringLiteral("[floatVM] initPosition failed: "));
    _windowManager->addListener(this);
    FileManageViewModel::setLaunchWaitingHandler([self = QPointer<HomeFloatPageState>(this)] {
        if (self && !self->disposed())
            self->_importLaunchedFiles();
    });
    // Handed over while the window turned into the mini window.
    if (LaunchRequests::anyWaiting())
        _importLaunchedFiles();
}

void HomeFloatPageState::_importLaunchedFiles()
{
    if (!_importing.isEmpty() || !_floatViewModel || !_floatViewModel->delegator())
        return;
    auto *chapters = new ChapterViewModel(this);
    // Takes the waiting files and imports them once it is registered.
    auto *files = new FileManageViewModel();
    files->setParent(this);
    files->setConfirm([](const QString &title, const QString &content, std::function<void(bool)> answer) {
        // The question opens over the main window; the mini window says it waits there.
        showToast(title + QStringLiteral(" 请回到主窗口选择"));
        FileManageViewModel::askInAlert(title, content, std::move(answer));
    });
    _importing = {chapters, files};
    // In the main page's order: the book list hears of a finished import before the reader.
    QList<BaseChangeNotifier *> members{_floatViewModel.data(), chapters, files};
    for (const QPointer<BaseChangeNotifier> &member : std::as_const(_registered)) {
        if (member && member != _floatViewModel)
            members.append(member);
    }
    _registered.clear();
    for (BaseChangeNotifier *member : std::as_const(members))
        _registered.append(member);
    _floatViewModel->delegator()->init(members);
}

void HomeFloatPageState::dispose()
{
    FileManageViewModel::setLaunchWaitingHandler({});
    for (const QPointer<BaseChangeNotifier> &member : std::as_const(_importing)) {
        if (member)
            member->dispose();
    }
    ToastUtils::releaseContext(this);
    if (_windowManager)
        _windowManager->removeListener(this);
    if (_floatViewModel)
        _floatViewModel->dispose();
    BasePageState::dispose();
}

QObject *HomeFloatPageState::viewModel(const QString &className) const
{
    for (const QPointer<BaseChangeNotifier> &viewModel : _registered) {
        if (viewModel && className == QLatin1String(viewModel->metaObject()->className()))
            return viewModel;
    }
    return nullptr;
}
