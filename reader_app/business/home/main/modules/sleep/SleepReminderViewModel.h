#pragma once

#include "base/widget/DialogHandle.h"
#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "business/home/main/modules/sleep/ISleepReminderEvent.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"
#include "framework/core/WindowListener.h"
#include "system_plugin/SystemPluginEventListener.h"

#include <QPointer>
#include <QString>

#include <memory>

class DisplayWakeLock;
class WindowManager;

// The idle reminder: after an hour without the user touching the app (focus, keys, pointer
// moves), or when the computer is about to suspend, it holds the speech that plays or loads and
// asks whether to rest or to go on. It also keeps the display on while speech plays or loads.
// Application-wide: made at its first lookup and kept for the run. Never notifies.
class SleepReminderViewModel : public BaseChangeNotifier,
                               public SpeechViewModelEvent,
                               public HardWareViewModelEvent,
                               public WindowListener,
                               public SystemPluginEventListener,
                               public ISleepReminderEvent {
    Q_OBJECT

public:
    static constexpr qint64 kTickMs = 60 * 1000;
    static constexpr int kIdleMinutes = 60;
    static constexpr qint64 kMouseMoveDebounceMs = 10 * 1000;
    static inline const QString kMouseMoveTag = QStringLiteral("sleep_reminder_mouse_move");
    static inline const QString kResetLine = QStringLiteral("时间重置了-点击弹窗按钮");

    // Answers of the reminder dialog.
    static constexpr int kAnswerRest = 0;
    static constexpr int kAnswerContinue = 1;

    // `wakeLock` keeps the display on; none: the desktop's screensaver inhibit.
    explicit SleepReminderViewModel(std::shared_ptr<DisplayWakeLock> wakeLock = nullptr);
    ~SleepReminderViewModel() override;

    int idleMinutes() const { return _idleMinutes; }
    bool isShowingTip() const { return _isShowingTip; }
    // The main window's reminder dialog while it is open.
    DialogHandle *dialog() const { return _dialog; }

    // The dialog's answer: 0 rest, 1 go on listening.
    void onSleepTipAnswer(int answer);

    void dispose() override;

    // WindowListener
    void onWindowFocus() override;
    // HardWareViewModelEvent
    void virtualKeyDown(const QStringList &keys) override;
    void mouseMove() override;
    // SpeechViewModelEvent
    void onSpeakingStateChanged(TTSPlayerState state) override;
    // SystemPluginEventListener
    void willSleepNotification() override;

private:
    void _restartTimer();
    void _onTick();
    void _sleepCheck();
    // What an answer and the compact reminder's close have in common.
    void _resetTip();
    QString _bookName() const;
    static bool _showsMainPage();

    int _idleMinutes = 0;
    Timer _timer;
    bool _isShowingTip = false;
    QPointer<DialogHandle> _dialog;
    std::shared_ptr<DisplayWakeLock> _wakeLock;
    WindowManager *_windowManager = nullptr;
    bool _listensForSleep = false;
};
