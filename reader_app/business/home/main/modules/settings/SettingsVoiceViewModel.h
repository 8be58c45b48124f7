#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The rate slider of the voice section.
// Application-wide: made at its first lookup and kept for the whole run.
class SettingsVoiceViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    SettingsVoiceViewModel();
};
