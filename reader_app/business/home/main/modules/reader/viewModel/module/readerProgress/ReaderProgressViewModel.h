#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// Writes the reading and speech positions into the current book description.
// Application-wide: made at its first lookup and kept for the whole run.
class ReaderProgressViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    ReaderProgressViewModel();
};
