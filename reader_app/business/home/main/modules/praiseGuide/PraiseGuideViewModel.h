#pragma once

#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"
#include "framework/core/WindowListener.h"

#include <QString>

#include <optional>

class WindowManager;

// The rating-prompt bookkeeping: adds up how long the window had the focus and how long speech
// played, and 5 s after a start asks for the rating guide once the user has used the app long
// enough. Application-wide: made at its first lookup and kept for the whole run. Never notifies.
class PraiseGuideViewModel : public BaseChangeNotifier, public SpeechViewModelEvent, public WindowListener {
    Q_OBJECT

public:
    static inline const QString kShouldShowAlert = QStringLiteral("kShouldShowAlert");
    static inline const QString kTotalFocusTimeKey = QStringLiteral("kTotalFocusTimeKey");
    static inline const QString kTotalSpeakingTimeKey = QStringLiteral("kTotalSpeakingTimeKey");
    static inline const QString kLastShowTimeKey = QStringLiteral("kLastShowTimeKey");

    static constexpr qint64 _kMaxFocusTime = 7200;
    static constexpr qint64 _kMaxSpeakingTime = 3600;
    static constexpr qint64 _kMaxShowAgainIntervalTime = 2592000;
    static constexpr qint64 kCheckDelayMs = 5000;

    PraiseGuideViewModel();
    ~PraiseGuideViewModel() override;

    void onWindowFocus() override;
    void onWindowBlur() override;
    void onSpeakingStateChanged(TTSPlayerState state) override;
    void dispose() override;

    qint64 totalFocusTime() const { return _totalFocusTime; }
    qint64 totalSpeakingTime() const { return _totalSpeakingTime; }
    bool shouldShowAlert() const { return _shouldShowAlert; }

private:
    void _init();
    void _loadCache();
    void _showAlertIfNeeded();
    void _scheduleCheck();
    void _increaseFocusTime();
    void _increaseSpeakingTime();
    // Adds the finished period that began at `begin` to `total` and stores the sum under `key`.
    static void _closePeriod(std::optional<qint64> &begin, qint64 &total, const QString &name,
                             const QString &key);
    void _setShouldNotShow();
    bool _firstPromptPending() const;
    static qint64 _serverSeconds();

    qint64 _totalFocusTime = 0;
    // Where the periods in progress began, on the steady clock.
    std::optional<qint64> _focusBeginTime;
    qint64 _totalSpeakingTime = 0;
    std::optional<qint64> _speakingBeginTime;
    qint64 _lastShowTime = 0;
    bool _shouldShowAlert = true;
    Timer _checkTimer;
    WindowManager *_windowManager = nullptr;
};
