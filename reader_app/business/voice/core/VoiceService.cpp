/*
 * Keeps one voice list for the process: system voices found through the TTS plugin come first,
 * then the catalogue voices of the server that are kept. It also holds the selection and tells the
 * listeners of every change. `instance` makes the service and starts the two lookups without
 * waiting, and each lookup may finish first. Every coroutine holds a weak pointer to `_life` and
 * leaves the members alone once the service has been deleted. A login or logout fetches the
 * catalogue again.
 */
#include "business/voice/core/VoiceService.h"

#include "base/user/UserInfoService.h"
#include "base/widget/ToastUtils.h"
#include "business/userCenter/login/LoginBusinessService.h"
#include "business/voice/core/VoiceRequestApi.h"
#include "business/voice/core/VoiceServiceEventListener.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "tts_plugin/TtsPlugin.h"

#include <algorithm>
#include <exception>

namespace {

// Never destroyed at exit: it lives for the process, and the account service it is registered
// with may be gone by then.
VoiceService *&slot()
{
    static VoiceService *service = nullptr;
    return service;
}

// Gets a readable message by rethrowing the stored failure; it is called only after a fetch that
// produced no answer, so `failure` is set.
QString reason(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

const QStringList &VoiceService::systemVoiceKeywords()
{
    // Matched case-insensitively against platform voice identifiers, in this order; the first
    // keyword's matches take the first names.
    static const QStringList keywords = {QStringLiteral("huihui"), QStringLiteral("cmn")};
    return keywords;
}

const QStringList &VoiceService::systemVoiceNames()
{
    // Indexed by match count: the first matched voice takes entry 0 and image key "system1", the
    // second takes entry 1 and "system2".
    static const QStringList names = {QStringLiteral("Quorvel"), QStringLiteral("听听")};
    return names;
}

VoiceService &VoiceService::instance()
{
    if (!slot()) {
        slot() = new VoiceService();
        // Started once the object is in place, so a listener asking for it meanwhile finds it.
        runDetached(slot()->_initDefaultVoiceList(), QStringLiteral("[Voice]system voices failed: "));
        runDetached(slot()->_refreshQuietly(), QStringLiteral("[Voice]voice list failed: "));
    }
    return *slot();
}

VoiceService *VoiceService::existing()
{
    return slot();
}

void VoiceService::resetForTests()
{
    // The destructor unregisters from the account service, and dropping `_life` expires every
    // pending coroutine's weak pointer.
    delete slot();
    slot() = nullptr;
}

VoiceService::VoiceService()
{
    UserInfoService::instance().addListener(this);
}

VoiceService::~VoiceService()
{
    UserInfoService::instance().removeListener(this);
}

// Keyword by keyword, scans the platform voices and takes each one not taken yet whose identifier
// contains the keyword, until there is one per name. With two names, if three identifiers match
// the first keyword, the first two get names 0 and 1 and the scan stops.
QCoro::Task<void> VoiceService::_initDefaultVoiceList()
{
    const std::weak_ptr<int> alive = _life;
    VoiceList matched;
    try {
        QCoro::Task<QList<TTSPluginVoice>> listing = TtsPlugin::instance().getAvailableVoices();
        const QList<TTSPluginVoice> voices = co_await std::move(listing);
        const QStringList &names = systemVoiceNames();
        QStringList taken;
        for (const QString &keyword : systemVoiceKeywords()) {
            for (const TTSPluginVoice &platformVoice : voices) {
                if (matched.size() >= names.size())
                    break;
                // `taken` keeps a voice that matches both keywords from being counted twice.
                if (taken.contains(platformVoice.identifier)
                    || !platformVoice.identifier.toLower().contains(keyword.toLower()))
                    continue;
                auto voice = std::make_shared<VoiceModel>();
                voice->voiceId = platformVoice.identifier;
                voice->voiceName = names.at(matched.size());
                voice->localImageKey = QStringLiteral("system%1").arg(matched.size() + 1);
                voice->ttsPlatform = 0;
                taken << platformVoice.identifier;
                matched.append(voice);
            }
        }
    } catch (const std::exception &e) {
        // The application then works with the catalogue's voices alone.
        Console::log(QStringLiteral("[Voice]system voices unavailable: ") + QString::fromUtf8(e.what()));
    }
    // Checked after the await, because the service may have been deleted while the plugin
    // answered.
    if (alive.expired())
        co_return;
    _systemVoices = matched;
    // If the catalogue answered first, its voices are kept after the system ones; `contains`
    // compares pointers, so no entry is duplicated.
    VoiceList all = matched;
    for (const VoicePtr &voice : std::as_const(_allVoices)) {
        if (!all.contains(voice))
            all.append(voice);
    }
    _allVoices = all;
    _systemVoicesListed = true;
    _notifyListUpdated(false);
}

QCoro::Task<VoiceService::VoiceList> VoiceService::refreshVoiceList()
{
    QCoro::Task<VoiceList> fetch = _fetchVoiceList();
    co_return co_await std::move(fetch);
}

QCoro::Task<void> VoiceService::_refreshQuietly()
{
    try {
        QCoro::Task<VoiceList> fetch = _fetchVoiceList();
        co_await std::move(fetch);
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[Voice]voice list not fetched: ") + QString::fromUtf8(e.what()));
    }
}

// The failure is held rather than thrown at once, so that the listeners are told of a failed fetch
// too; it is rethrown only after they have been told.
QCoro::Task<VoiceService::VoiceList> VoiceService::_fetchVoiceList()
{
    const std::weak_ptr<int> alive = _life;
    std::optional<VoiceListModel> answer;
    std::exception_ptr failure;
    try {
        QCoro::Task<VoiceListModel> request = VoiceRequestApi::getVoiceList();
        answer = co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the service gone, a failure still reaches the caller, and a success yields an empty
    // list.
    if (alive.expired()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return VoiceList();
    }
    if (answer) {
        // Each successful answer rebuilds the list as the current system voices followed by the
        // filtered catalogue, dropping the catalogue voices of any earlier fetch.
        VoiceList all = _systemVoices;
        all.append(_parseVoiceList(answer->voiceList));
        _allVoices = all;
    } else {
        Console::log(QStringLiteral("[Voice]fetch voice list failed: ") + reason(failure));
    }
    _catalogueAnswered = true;
    _notifyListUpdated(true);
    // After the views have the list: until then a voice of the catalogue cannot be chosen.
    if (answer && !alive.expired())
        Console::log(QStringLiteral("[Voice]voice list fetched: %1 voices").arg(_allVoices.size()));
    if (failure)
        std::rethrow_exception(failure);
    // A copy: QCoro moves from whatever `co_return` names, members included.
    VoiceList result = _allVoices;
    co_return result;
}

VoiceService::VoiceList VoiceService::_parseVoiceList(const VoiceList &voices)
{
    VoiceList kept;
    for (const VoicePtr &voice : voices) {
        // A voice with no platform counts as -1 and is dropped.
        const int platform = voice->ttsPlatform.value_or(-1);
        if (platform == 0 || platform == 1)
            kept.append(voice);
    }
    return kept;
}

void VoiceService::selectVoice(VoicePtr voice, QObject *context)
{
    if (!voice)
        return;
    // Only the service's listeners update what is shown as selected; a refused voice changes
    // nothing here.
    if (voice->isSystemVoice() || UserInfoService::instance().isLogin) {
        _selectedVoice = voice;
        _notifySelected(voice);
        return;
    }
    if (!context)
        return;
    // Once the voice list has been shown, a cloud voice asks for a login; before that, the voice
    // list opens first, and it does nothing if a list is already showing.
    if (Preferences::instance().getString(QLatin1String(kBookVoiceListShowedKey)) == QStringLiteral("1")) {
        showToast(QStringLiteral("特色语音需登录使用"));
        LoginBusinessService::instance().showLoginAlert(context);
    } else {
        VoiceListService::show(currentBookName);
    }
}

void VoiceService::addListener(VoiceServiceEventListener *listener)
{
    _listeners.add(listener);
}

void VoiceService::removeListener(VoiceServiceEventListener *listener)
{
    _listeners.remove(listener);
}

bool VoiceService::hasListener(VoiceServiceEventListener *listener) const
{
    return _listeners.contains(listener);
}

void VoiceService::_notifyListUpdated(bool fromRemote)
{
    _listeners.tell([fromRemote](VoiceServiceEventListener *listener) { listener->onVoiceListUpdated(fromRemote); });
}

void VoiceService::_notifySelected(const VoicePtr &voice)
{
    // Capturing by reference is enough here, because `tell` calls every listener before returning.
    _listeners.tell([&voice](VoiceServiceEventListener *listener) { listener->onVoiceSelected(voice); });
}

void VoiceService::onUserDidLogin()
{
    // Logging in or out changes which catalogue voices the server lists.
    runDetached(_refreshQuietly(), QStringLiteral("[Voice]voice list failed: "));
}

void VoiceService::onUserDidLogout()
{
    runDetached(_refreshQuietly(), QStringLiteral("[Voice]voice list failed: "));
}
