#pragma once

#include "base/widget/CustomSliderController.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelEvent.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QString>

// The rate slider of the voice section: a slider position becomes the speech controller's
// rate, and a rate the controller reports moves the thumb. Application-wide: made at its first
// lookup and kept for the whole run.
class SettingsVoiceViewModel : public BaseChangeNotifier, public SpeechViewModelEvent {
    Q_OBJECT
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(double currentRate READ currentRate NOTIFY changed)
    Q_PROPERTY(QString currentRateText READ currentRateText NOTIFY changed)
    Q_PROPERTY(CustomSliderController *sliderController READ sliderController CONSTANT)

public:
    SettingsVoiceViewModel();

    double sliderValue() const { return _sliderValue; }
    double currentRate() const { return _currentRate; }
    QString currentRateText() const { return rateText(_currentRate); }
    CustomSliderController *sliderController() const { return _sliderController; }

    // Positions 0 to 0.5 give rates 0.5 to 1.0, positions above give up to 2.0; two decimals.
    static double rateOf(double position);
    // The position of a rate, held to 0..1.
    static double positionOf(double rate);
    // The shortest text that reads back to the rate, whole numbers with ".0" ("1.0", "0.75").
    static QString rateText(double rate);

    // A slider position, from this section or the mini window's speed panel.
    Q_INVOKABLE void updateVoiceSpeed(double position);
    // The slider's report at the end of a drag or after a tap: the rate changes and the choice
    // is tracked with the old and new rate, `bookName` and `speakerId`.
    Q_INVOKABLE void chooseSpeed(double position, const QString &bookName, const QString &speakerId);

    // "全部": tracked, then the voice list for the book.
    Q_INVOKABLE void clickVoiceAll(const QString &bookName);
    // A tap on a voice of the grid, tracked before the speech controller selects it.
    Q_INVOKABLE void clickVoice(const QString &voiceId, const QString &bookName);

    // SpeechViewModelEvent
    void onSpeakingRateChanged(double rate) override;

private:
    double _sliderValue = 0.5;
    double _currentRate = 1.0;
    CustomSliderController *_sliderController;
};
