/*
 * Presents one voice list dialog as four rows built from the voice service's list, and rebuilds
 * them whenever that list changes. The selection and the playing demo are changed only through the
 * two services' listener callbacks, not directly by the calls that ask for them. The guide flag is
 * read, and recorded as shown, when the model opens. Teardown may run through `destroy`, `dispose`
 * and the destructor in turn. The registration flags make each removal happen once, and `existing`
 * keeps teardown from making a service.
 */
#include "business/voice/list/VoiceListDialogViewModel.h"

#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestError.h"
#include "base/user/UserInfoService.h"
#include "base/widget/ToastUtils.h"
#include "business/voice/core/VoiceDot.h"
#include "business/voice/core/VoicePlayDemoService.h"
#include "business/voice/core/VoiceService.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/utils/Console.h"
#include "framework/utils/DateUtil.h"

#include <QPointer>
#include <QVariantMap>

#include <exception>

namespace {

const QString kMine = QStringLiteral("我的语音");
const QString kFemale = QStringLiteral("女声");
const QString kMale = QStringLiteral("男声");
const QString kChild = QStringLiteral("童声");

// Compared by id, so equal voices from two fetches match; a null pointer never matches, but two
// voices that both lack an id do.
bool sameVoice(const VoiceListDialogViewModel::VoicePtr &a, const VoiceListDialogViewModel::VoicePtr &b)
{
    return a && b && a->voiceId == b->voiceId;
}

// A free coroutine holding a guarded pointer, so it does not keep the model alive and can see that
// the model has been deleted.
QCoro::Task<void> refreshWithToast(QPointer<VoiceListDialogViewModel> model)
{
    try {
        QCoro::Task<VoiceService::VoiceList> refresh = VoiceService::instance().refreshVoiceList();
        co_await std::move(refresh);
    } catch (const RequestError &e) {
        // The rows keep the voices already known; a dialog closed meanwhile says nothing.
        if (model && !model->disposed())
            showErrorToast(e.map());
    } catch (const std::exception &) {
        if (model && !model->disposed())
            showErrorToast(QVariant());
    }
}

} // namespace

VoiceListDialogViewModel::VoiceListDialogViewModel()
{
    VoiceService &voices = VoiceService::instance();
    voices.addListener(this);
    _registeredVoices = true;
    VoicePlayDemoService::instance().addListener(this);
    _registeredDemo = true;
    // Read once here; later changes arrive through `onVoiceSelected`.
    _selectedVoice = voices.selectedVoice();
    _parse();
    // The guide is for the cards: decided once, from the voices known at the opening.
    for (const VoiceListDialogCategoryItem &row : std::as_const(_categories)) {
        if (!row.isMine && !row.voices.isEmpty())
            _guideAllowed = true;
    }
    // Both calls come after `_guideAllowed` is set. `_checkGuideStatus` records the guide as shown
    // but leaves `_hasShownGuide` false, so on a first opening `guideVisible` is true until the
    // state is read again.
    _refresh();
    _checkGuideStatus();
}

VoiceListDialogViewModel::~VoiceListDialogViewModel()
{
    _unregister();
}

// Called from `dispose` and again from the destructor; the flags make the second call do nothing.
void VoiceListDialogViewModel::_unregister()
{
    if (_registeredDemo) {
        _registeredDemo = false;
        if (VoicePlayDemoService *demo = VoicePlayDemoService::existing())
            demo->removeListener(this);
    }
    if (_registeredVoices) {
        _registeredVoices = false;
        if (VoiceService *voices = VoiceService::existing())
            voices->removeListener(this);
    }
}

// Always builds all four rows, so row indexes 0 to 3 are valid. A voice can sit both in "mine" and
// in one sex row, and a voice with no sex or an unknown one appears in no sex row.
void VoiceListDialogViewModel::_parse()
{
    QList<VoiceListDialogCategoryItem> rows = {{kMine, true, {}}, {kFemale, false, {}}, {kMale, false, {}},
                                               {kChild, false, {}}};
    const bool loggedIn = UserInfoService::instance().isLogin;
    for (const VoicePtr &voice : VoiceService::instance().allVoices()) {
        if (!voice)
            continue;
        // Logged in, every voice is the user's own.
        if (voice->isSystemVoice() || loggedIn)
            rows[0].voices.append(voice);
        // A missing sex counts as 0: 2 goes to the female row, 1 to the male row and 3 to the
        // child row.
        switch (voice->sex.value_or(0)) {
        case 2:
            rows[1].voices.append(voice);
            break;
        case 1:
            rows[2].voices.append(voice);
            break;
        case 3:
            rows[3].voices.append(voice);
            break;
        default:
            break;
        }
    }
    _categories = rows;
    emit categoriesChanged();
    notifyListeners();
}

void VoiceListDialogViewModel::_refresh()
{
    runDetached(refreshWithToast(QPointer<VoiceListDialogViewModel>(this)),
                QStringLiteral("[Voice]voice list refresh failed: "));
}

void VoiceListDialogViewModel::_checkGuideStatus()
{
    Preferences &preferences = Preferences::instance();
    const QString key = QLatin1String(VoiceService::kBookVoiceListShowedKey);
    // The stored value is "1" once any dialog has opened with a page to show it on.
    _hasShownGuide = preferences.getString(key) == QStringLiteral("1");
    if (!_hasShownGuide) {
        // Recorded at once: a guide left unanswered counts as shown.
        preferences.setString(key, QStringLiteral("1"));
        const qint64 seconds = RequestAuthUtil::instance().getServerTime().toLongLong();
        // The server time is in seconds, and the stored value is in 13-digit milliseconds.
        preferences.setInt(QLatin1String(VoiceService::kBookVoiceListShowedTimeKey),
                           DateUtil::convertTo13DigitsUnixTimestamp(seconds));
    }
    notifyListeners();
}

void VoiceListDialogViewModel::selectVoice(const VoicePtr &voice, QObject *context)
{
    if (!voice)
        return;
    Console::log(QStringLiteral("[Voice]select voice/") + voice->voiceId.value_or(QString()));
    // The "1" event reports the row title found by `_titleOf`.
    VoiceDot::evtkClickVoiceInVoiceChoose(QStringLiteral("1"), voice->voiceId, _titleOf(voice),
                                          VoiceService::instance().currentBookName);
    // Stopping tells this model through `onPlayEnd`, which clears the playing voice before the
    // selection is asked for.
    if (_playingDemoVoice)
        VoicePlayDemoService::instance().stop();
    VoiceService::instance().selectVoice(voice, context);
}

void VoiceListDialogViewModel::playDemo(const VoicePtr &voice)
{
    if (!voice)
        return;
    // Pressing the playing voice again stops it.
    if (sameVoice(voice, _playingDemoVoice)) {
        VoicePlayDemoService::instance().stop();
        return;
    }
    // The "2" event is reported before the URL check, so a voice with no demo still reports the
    // press.
    VoiceDot::evtkClickVoiceInVoiceChoose(QStringLiteral("2"), voice->voiceId, _titleOf(voice),
                                          VoiceService::instance().currentBookName);
    if (!voice->demoUrl || voice->demoUrl->isEmpty())
        return;
    VoicePlayDemoService &demo = VoicePlayDemoService::instance();
    demo.play(voice);
    // Set after `play`, whose stop of the earlier demo clears it; a demo that failed at once has
    // ended already.
    if (demo.isPlaying()) {
        _playingDemoVoice = voice;
        notifyListeners();
    }
}

void VoiceListDialogViewModel::updateGuideShowStatus()
{
    _checkGuideStatus();
}

void VoiceListDialogViewModel::destroy()
{
    // Stopped while still registered, so `onPlayEnd` clears the playing voice; the voice service
    // registration is left for `dispose`.
    if (VoicePlayDemoService *demo = VoicePlayDemoService::existing())
        demo->stop();
    if (_registeredDemo) {
        _registeredDemo = false;
        if (VoicePlayDemoService *demo = VoicePlayDemoService::existing())
            demo->removeListener(this);
    }
}

void VoiceListDialogViewModel::dispose()
{
    // After `destroy` only the voice service registration remains to be removed.
    _unregister();
    BaseChangeNotifier::dispose();
}

// An index out of range gives null, which `selectVoice` ignores.
void VoiceListDialogViewModel::selectVoiceAt(int row, int index, QObject *context)
{
    selectVoice(_voiceAt(row, index), context);
}

void VoiceListDialogViewModel::playDemoAt(int row, int index)
{
    playDemo(_voiceAt(row, index));
}

void VoiceListDialogViewModel::guideListen()
{
    // The guide is hidden first, even when there is no female voice to play.
    updateGuideShowStatus();
    // Row 1 exists because `_parse` always builds four rows.
    const VoiceListDialogCategoryItem &female = _categories.at(1);
    if (female.voices.isEmpty())
        return;
    const VoicePtr voice = female.voices.first();
    playDemo(voice);
    VoiceDot::evtkClickVoiceInGuideBar(voice->voiceId);
}

void VoiceListDialogViewModel::guideClose()
{
    updateGuideShowStatus();
    VoiceDot::evtkClickCloseInGuideBar();
}

void VoiceListDialogViewModel::onVoiceListUpdated(bool fromRemote)
{
    (void)fromRemote;
    // A disposed model does not rebuild its rows, even if a notification in progress still reaches
    // it.
    if (!disposed())
        _parse();
}

void VoiceListDialogViewModel::onVoiceSelected(std::shared_ptr<const VoiceModel> voice)
{
    // Selections made from other views arrive here too.
    _selectedVoice = std::move(voice);
    notifyListeners();
}

void VoiceListDialogViewModel::onPlayEnd()
{
    // Called for every end of a demo, including stops that this model asks for.
    _playingDemoVoice.reset();
    notifyListeners();
}

VoiceListDialogViewModel::VoicePtr VoiceListDialogViewModel::_voiceAt(int row, int index) const
{
    if (row < 0 || row >= _categories.size())
        return nullptr;
    const auto &voices = _categories.at(row).voices;
    return index >= 0 && index < voices.size() ? voices.at(index) : nullptr;
}

// The "mine" row is searched first, so a system voice, or any voice while logged in, takes that
// row's title.
std::optional<QString> VoiceListDialogViewModel::_titleOf(const VoicePtr &voice) const
{
    for (const VoiceListDialogCategoryItem &row : _categories) {
        for (const VoicePtr &candidate : row.voices) {
            if (sameVoice(candidate, voice))
                return row.title;
        }
    }
    return std::nullopt;
}

QString VoiceListDialogViewModel::imageOf(const VoiceModel &voice)
{
    if (voice.avatar && !voice.avatar->isEmpty())
        return *voice.avatar;
    // A key such as "system1" gives "assets/images/voices/system1.png".
    if (voice.localImageKey && !voice.localImageKey->isEmpty())
        return QStringLiteral("assets/images/voices/") + *voice.localImageKey + QStringLiteral(".png");
    return QString::fromLatin1(kDefaultImage);
}

QVariantList VoiceListDialogViewModel::categoryItems() const
{
    // Built anew on every read; a missing id, name or description becomes "".
    QVariantList rows;
    for (const VoiceListDialogCategoryItem &row : _categories) {
        QVariantList voices;
        for (const VoicePtr &voice : row.voices) {
            voices.append(QVariantMap{{QStringLiteral("id"), voice->voiceId.value_or(QString())},
                                      {QStringLiteral("name"), voice->voiceName.value_or(QString())},
                                      {QStringLiteral("desc"), voice->voiceDesc.value_or(QString())},
                                      {QStringLiteral("image"), imageOf(*voice)}});
        }
        rows.append(QVariantMap{{QStringLiteral("title"), row.title},
                                {QStringLiteral("isMine"), row.isMine},
                                {QStringLiteral("voices"), voices}});
    }
    return rows;
}

QString VoiceListDialogViewModel::selectedVoiceId() const
{
    return _selectedVoice ? _selectedVoice->voiceId.value_or(QString()) : QString();
}

QString VoiceListDialogViewModel::playingDemoVoiceId() const
{
    return _playingDemoVoice ? _playingDemoVoice->voiceId.value_or(QString()) : QString();
}
