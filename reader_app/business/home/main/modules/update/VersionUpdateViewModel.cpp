#include "business/home/main/modules/update/VersionUpdateViewModel.h"

#include "base/launchConfig/OnlineVersionService.h"
#include "base/network/RequestAuthUtil.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Detached.h"
#include "framework/core/GlobalContext.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

namespace {
const QString kIgnoreKey = QStringLiteral("kUpdateVersionIgnoreKey");
const QString kDialogUrl =
    QStringLiteral("qrc:/Quorvel/Reader/business/home/main/modules/update/VersionUpdateAlertWidget.qml");
} // namespace

VersionUpdateViewModel::VersionUpdateViewModel(QObject *parent) : BaseChangeNotifier(parent)
{
    _startTimer.start(kStartDelayMs, [this] {
        OnlineVersionService &service = OnlineVersionService::instance();
        if (service.info)
            onlineVersionDidUpdate(*service.info);
        else
            service.addListener(this);
    });
}

VersionUpdateViewModel::~VersionUpdateViewModel()
{
    OnlineVersionService::instance().removeListener(this);
    _closeDialog();
}

bool VersionUpdateViewModel::_haveNewVersion(const std::optional<QString> &a, const QString &b)
{
    return OnlineVersionService::isHigherVersion(a, b);
}

QString VersionUpdateViewModel::version() const
{
    return _info.detailsInfo ? _info.detailsInfo->winReleaseVersion.value_or(QString()) : QString();
}

QString VersionUpdateViewModel::releaseNote() const
{
    return _info.detailsInfo ? _info.detailsInfo->winReleaseNote.value_or(QString()) : QString();
}

void VersionUpdateViewModel::onlineVersionDidUpdate(const OnlineVersionInfo &info)
{
    if (_considered)
        return;
    _considered = true;
    runDetached(_parseData(info), QStringLiteral("[Upgrade]offer failed: "));
}

QCoro::Task<void> VersionUpdateViewModel::_parseData(OnlineVersionInfo info)
{
    _info = info;
    if (info.enable != QStringLiteral("1") || !info.detailsInfo) {
        _decided = true;
        co_return;
    }
    const QString local = RequestAuthUtil::localVersion();
    const std::optional<QString> release = info.detailsInfo->winReleaseVersion;
    if (!release) {
        _decided = true;
        co_return;
    }
    const bool newer = _haveNewVersion(release, local);
    _ignoreVersions = Preferences::instance().getStringList(kIgnoreKey).value_or(QStringList());
    if (!newer || _ignoreVersions.contains(*release) || _offeredThisRun) {
        _decided = true;
        co_return;
    }
    const std::weak_ptr<int> alive = _life;
    const bool ready = co_await OnlineVersionService::instance().waitingForDialog();
    if (alive.expired() || disposed())
        co_return;
    _decided = true;
    if (!ready || _offeredThisRun)
        co_return;
    _offeredThisRun = true;
    notifyListeners();
    _showDialog();
}

void VersionUpdateViewModel::_showDialog()
{
    BasePageState *context = GlobalContext::get();
    QQuickItem *layer = context ? context->overlayLayer() : nullptr;
    QQmlEngine *engine = layer ? qmlEngine(layer) : nullptr;
    ++_dialogShown;
    if (!engine) {
        Console::log(QStringLiteral("[Upgrade]no page to show the update dialog on"));
        return;
    }
    QQmlComponent component(engine, QUrl(kDialogUrl));
    QObject *made = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(this)}}, qmlContext(layer));
    auto *item = qobject_cast<QQuickItem *>(made);
    if (!item) {
        Console::log(QStringLiteral("[Upgrade]update dialog failed: ") + component.errorString());
        delete made;
        return;
    }
    item->setParentItem(layer);
    item->setParent(layer);
    _dialog = item;
}

void VersionUpdateViewModel::_closeDialog()
{
    if (_dialog)
        _dialog->deleteLater();
    _dialog = nullptr;
}

void VersionUpdateViewModel::onIgnoreClick()
{
    _closeDialog();
    if (!_info.detailsInfo || !_info.detailsInfo->winReleaseVersion)
        return;
    _ignoreVersions.append(*_info.detailsInfo->winReleaseVersion);
    Preferences::instance().setStringList(kIgnoreKey, _ignoreVersions);
}

void VersionUpdateViewModel::onUpdateClick()
{
    _closeDialog();
    runDetached(
        []() -> QCoro::Task<void> { co_await OnlineVersionService::instance().update(); }(),
        QStringLiteral("[Upgrade]install failed: "));
}
