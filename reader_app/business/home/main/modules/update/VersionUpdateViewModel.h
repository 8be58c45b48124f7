#pragma once

#include "base/launchConfig/OnlineVersionEventListener.h"
#include "base/launchConfig/OnlineVersionInfo.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

// Offers a newer version once per main page: a second after it is made, or when the version
// answer arrives, whichever is later; only once the installer is on disk, and never for a
// version the user chose to ignore ("kUpdateVersionIgnoreKey").
class VersionUpdateViewModel : public BaseChangeNotifier, public OnlineVersionEventListener {
    Q_OBJECT
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString releaseNote READ releaseNote NOTIFY changed)

public:
    static constexpr qint64 kStartDelayMs = 1000;

    explicit VersionUpdateViewModel(QObject *parent = nullptr);
    ~VersionUpdateViewModel() override;

    void onlineVersionDidUpdate(const OnlineVersionInfo &info) override;

    QString version() const;
    QString releaseNote() const;
    const QStringList &ignoreVersions() const { return _ignoreVersions; }
    // How often the dialog was opened (tests).
    int dialogShownCount() const { return _dialogShown; }
    // Whether the offer was decided on (shown or not).
    bool decided() const { return _decided; }
    QQuickItem *dialog() const { return _dialog; }

    // The dialog's buttons; each closes the dialog first.
    Q_INVOKABLE void onIgnoreClick();
    Q_INVOKABLE void onUpdateClick();

    static bool _haveNewVersion(const std::optional<QString> &a, const QString &b);
    // The offer is made once per run: the main page is built anew at every return from the mini
    // window, and its view model with it.
    static bool offeredThisRun() { return _offeredThisRun; }
    static void resetRunForTests() { _offeredThisRun = false; }

private:
    QCoro::Task<void> _parseData(OnlineVersionInfo info);
    void _showDialog();
    void _closeDialog();

    OnlineVersionInfo _info;
    QStringList _ignoreVersions;
    Timer _startTimer;
    bool _considered = false;
    bool _decided = false;
    int _dialogShown = 0;
    QPointer<QQuickItem> _dialog;
    static inline bool _offeredThisRun = false;
    // Expires with this object, so a late answer or download finds it gone.
    std::shared_ptr<int> _life = std::make_shared<int>(0);
};
