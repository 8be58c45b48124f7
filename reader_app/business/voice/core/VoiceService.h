#pragma once

#include "base/user/UserInfoEventListener.h"
#include "business/voice/core/VoiceModel.h"
#include "framework/utils/ListenerList.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QObject;
class VoiceServiceEventListener;

// The voices the application can speak with: the system synthesiser's voices (over
// "tts_plugin") followed by the cloud voices of the server's catalogue, the voice selected last
// and the open book's display name. One object for the process; UI thread only.
class VoiceService : public UserInfoEventListener {
public:
    using VoicePtr = std::shared_ptr<const VoiceModel>;
    using VoiceList = QList<VoicePtr>;

    // "1" once the voice list has been shown with its guide, and when (13-digit milliseconds).
    static constexpr char kBookVoiceListShowedKey[] = "kBookVoiceListShowedKey";
    static constexpr char kBookVoiceListShowedTimeKey[] = "kBookVoiceListShowedTimeKey";
    // Identifier fragments of the system voices offered, in order: the Windows Mandarin voice,
    // then espeak-ng's Mandarin voice, which is what this platform's synthesiser has.
    static const QStringList &systemVoiceKeywords();
    // The names given to the matched system voices, in order; later matches are left out.
    static const QStringList &systemVoiceNames();

    // Made at its first use: registers with the account service, lists the system voices and
    // fetches the catalogue, waiting for neither.
    static VoiceService &instance();
    // The service when it has been made, else null (for those that must not make it).
    static VoiceService *existing();
    // Forgets the service (tests); work still pending then finds it gone and does nothing.
    static void resetForTests();
    ~VoiceService() override;
    VoiceService(const VoiceService &) = delete;
    VoiceService &operator=(const VoiceService &) = delete;

    // Fetches the catalogue; throws the request's RequestError (the list is then kept as it
    // was, and the listeners are told all the same).
    QCoro::Task<VoiceList> refreshVoiceList();
    // A system voice, or any voice while a user is logged in, becomes the selection and the
    // listeners are told (also when it was selected already). A cloud voice without a login
    // asks for one when a view's `context` is given, and changes nothing without one.
    void selectVoice(VoicePtr voice, QObject *context = nullptr);

    // The catalogue voices kept: those spoken by the system (0) or the cloud (1), in order.
    static VoiceList _parseVoiceList(const VoiceList &voices);

    // Once each; removing an absent listener does nothing.
    void addListener(VoiceServiceEventListener *listener);
    void removeListener(VoiceServiceEventListener *listener);
    bool hasListener(VoiceServiceEventListener *listener) const;

    const VoiceList &allVoices() const { return _allVoices; }
    const VoiceList &systemVoices() const { return _systemVoices; }
    VoicePtr selectedVoice() const { return _selectedVoice; }
    // The system voices have been listed (well or not), and a catalogue fetch has ended (well or
    // not), since the service was made: what may still join `allVoices` at start.
    bool systemVoicesListed() const { return _systemVoicesListed; }
    bool catalogueAnswered() const { return _catalogueAnswered; }
    std::optional<QString> currentBookName;

    // UserInfoEventListener: a login or logout changes which voices the catalogue offers.
    void onUserDidLogin() override;
    void onUserDidLogout() override;

private:
    VoiceService();
    QCoro::Task<void> _initDefaultVoiceList();
    QCoro::Task<VoiceList> _fetchVoiceList();
    QCoro::Task<void> _refreshQuietly();
    void _notifyListUpdated(bool fromRemote);
    void _notifySelected(const VoicePtr &voice);

    VoiceList _systemVoices;
    VoiceList _allVoices;
    VoicePtr _selectedVoice;
    bool _systemVoicesListed = false;
    bool _catalogueAnswered = false;
    ListenerList<VoiceServiceEventListener> _listeners;
    // Expires with the service, so a fetch that ends later leaves it alone.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
