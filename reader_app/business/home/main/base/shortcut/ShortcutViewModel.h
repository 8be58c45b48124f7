#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The keyboard-shortcut table and its recording.
// Application-wide: made at its first lookup and kept for the whole run.
class ShortcutViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    ShortcutViewModel();
};
