#pragma once

#include "framework/bind/BaseChangeNotifier.h"

// The title-bar entry to the mini window page. A page view model of the main page.
class FloatButtonViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    explicit FloatButtonViewModel(QObject *parent = nullptr);

    // Switches to the mini window page.
    Q_INVOKABLE void onFloatButtonClick();
    // The button's tap: the switch, then its tracking event.
    Q_INVOKABLE void onFloatButtonTap();
};
