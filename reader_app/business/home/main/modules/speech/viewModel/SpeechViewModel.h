#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// Reads the current book aloud. Starts in the stopped state.
// Application-wide: made at its first lookup and kept for the whole run.
class SpeechViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    SpeechViewModel();
};
