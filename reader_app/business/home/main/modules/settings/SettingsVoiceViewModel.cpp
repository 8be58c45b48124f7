/*
 * Maps the voice slider's position to a speech rate and back. User moves go updateVoiceSpeed to
 * setRate; rates the speech controller reports go onSpeakingRateChanged to the slider controller.
 * Both directions share _sliderValue and _currentRate.
 */
#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"

#include "business/home/main/modules/settings/SettingsDot.h"
#include "business/home/main/modules/speech/viewModel/SpeechViewModelInterface.h"
#include "business/voice/list/VoiceListService.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/NumberText.h"

#include <algorithm>

SettingsVoiceViewModel::SettingsVoiceViewModel() : _sliderController(new CustomSliderController(this)) {}

double SettingsVoiceViewModel::rateOf(double position)
{
    // Two linear pieces meeting at 1.0: position 0.25 gives 0.75, 0.5 gives 1.0, 0.75 gives 1.5, 1
    // gives 2.0.
    const double rate = position > 0.5 ? 2 * position : position + 0.5;
    // Through two-decimal text, so 0.8333 is 0.83 exactly as written.
    return QString::number(rate, 'f', 2).toDouble();
}

double SettingsVoiceViewModel::positionOf(double rate)
{
    // Inverse of rateOf: 1.5 gives 0.75, 1.0 gives 0.5, 0.75 gives 0.25; rates below 0.5 or above
    // 2 land on the ends.
    return std::clamp(rate > 1 ? rate * 0.5 : rate - 0.5, 0.0, 1.0);
}

QString SettingsVoiceViewModel::rateText(double rate)
{
    return NumberText::realText(rate);
}

void SettingsVoiceViewModel::updateVoiceSpeed(double position)
{
    _sliderValue = position;
    _currentRate = rateOf(position);
    if (BusinessDelegator *registry = delegator()) {
        if (SpeechViewModelInterface *speech = registry->dispatchInterface<SpeechViewModelInterface>())
            speech->setRate(_currentRate);
    }
    notifyListeners();
}

void SettingsVoiceViewModel::chooseSpeed(double position, const QString &bookName, const QString &speakerId)
{
    // Read before the update, since updateVoiceSpeed overwrites _currentRate.
    const QString old = rateText(_currentRate);
    updateVoiceSpeed(position);
    SettingsDot::evtkChooseSpeedInSetting(rateText(_currentRate), old, bookName, speakerId);
}

void SettingsVoiceViewModel::clickVoiceAll(const QString &bookName)
{
    SettingsDot::evtkClickVoiceAllInSetting(bookName);
    // An empty book name is passed on as no book at all.
    VoiceListService::show(bookName.isEmpty() ? std::nullopt : std::optional<QString>(bookName));
}

void SettingsVoiceViewModel::clickVoice(const QString &voiceId, const QString &bookName)
{
    SettingsDot::evtkClickVoiceInSetting(voiceId, bookName);
}

void SettingsVoiceViewModel::onSpeakingRateChanged(double rate)
{
    _currentRate = rate;
    _sliderValue = positionOf(rate);
    // Only the thumb moves here; setRate is not called, so this method does not push a reported
    // rate back to speech.
    _sliderController->reload(_sliderValue);
    notifyListeners();
}
