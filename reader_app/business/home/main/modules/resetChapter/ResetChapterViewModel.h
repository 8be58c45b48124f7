#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// Divides a book into chapters anew with another rule.
// Application-wide: made at its first lookup and kept for the whole run.
class ResetChapterViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    ResetChapterViewModel();
};
