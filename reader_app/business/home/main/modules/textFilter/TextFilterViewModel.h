#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The texts the reader cuts out of sentences.
// Application-wide: made at its first lookup and kept for the whole run.
class TextFilterViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    TextFilterViewModel();
};
