#include "business/home/main/modules/settings/SettingsVoiceViewModel.h"

SettingsVoiceViewModel::SettingsVoiceViewModel() = default;
