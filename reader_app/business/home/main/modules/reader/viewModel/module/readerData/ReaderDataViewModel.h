#pragma once

#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"

// The book the reader holds and whether one is loading. Application-wide: made at its first
// lookup and kept for the run; starts neither reading nor loading.
class ReaderDataViewModel : public BaseChangeNotifier, public ReaderDataInterface {
    Q_OBJECT
    Q_PROPERTY(bool reading READ isReading NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)

public:
    ReaderDataViewModel();

    bool isReading() const override { return _isReading; }
    bool isLoading() const override { return _isLoading; }

    // Each notifies and broadcasts only when the value changes.
    void setReading(bool reading);
    void setLoading(bool loading);

private:
    bool _isReading = false;
    bool _isLoading = false;
};
