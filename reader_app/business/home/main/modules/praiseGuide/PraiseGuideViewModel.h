#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The rating-prompt bookkeeping.
// Application-wide: made at its first lookup and kept for the whole run.
class PraiseGuideViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    PraiseGuideViewModel();
};
