#include "business/home/main/welcome/WelcomeViewModel.h"

#include "base/widget/SharedWidgetQmlTypes.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "business/home/main/welcome/WelcomeImportInterface.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Console.h"

WelcomeViewModel::WelcomeViewModel(QObject *parent) : BaseChangeNotifier(parent)
{
    // Its view shows images through the shared image view.
    SharedWidgetQmlTypes::registerTypes();
    _initData();
}

void WelcomeViewModel::_initData() {}

QString WelcomeViewModel::statusName() const
{
    return welcomeStatusText(_status).mid(int(sizeof("WelcomeStatus.")) - 1);
}

void WelcomeViewModel::registered()
{
    _updateStatus();
}

void WelcomeViewModel::onReadingStatusChanged()
{
    _updateStatus();
}

void WelcomeViewModel::onLoadingStatusChanged(bool loading)
{
    (void)loading;
    _updateStatus();
}

void WelcomeViewModel::_updateStatus()
{
    const ReaderDataInterface *reader = delegator() ? delegator()->dispatchInterface<ReaderDataInterface>() : nullptr;
    const bool loading = reader && reader->isLoading();
    const bool reading = reader && reader->isReading();
    _status = loading ? WelcomeStatus::loading : reading ? WelcomeStatus::hide : WelcomeStatus::import;
    Console::log(QStringLiteral("welcome status ") + welcomeStatusText(_status));
    notifyListeners();
}

void WelcomeViewModel::onOpenFileClick()
{
    if (!delegator())
        return;
    if (WelcomeImportInterface *import = delegator()->dispatchInterface<WelcomeImportInterface>())
        import->importFileWithSelector(WelcomeImportInterface::kSourceWelcome);
}
