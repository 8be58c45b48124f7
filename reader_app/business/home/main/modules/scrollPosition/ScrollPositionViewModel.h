#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The back-to-position button's view model. It holds nothing: the button reads the reader and
// speech view models directly.
class ScrollPositionViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    explicit ScrollPositionViewModel(QObject *parent = nullptr);
};
