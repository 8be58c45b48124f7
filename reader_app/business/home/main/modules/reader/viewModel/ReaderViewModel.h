#pragma once

#include "framework/bind/BaseChangeNotifier.h"

class ReaderDataViewModel;
class ReaderProgressViewModel;

// The reading view. Application-wide; it reaches the reader data and progress through the
// providers, which therefore hold them before it.
class ReaderViewModel : public BaseChangeNotifier {
    Q_OBJECT

public:
    ReaderViewModel();

    ReaderDataViewModel *readerData() const { return _readerData; }
    ReaderProgressViewModel *readerProgress() const { return _readerProgress; }

private:
    ReaderDataViewModel *_readerData;
    ReaderProgressViewModel *_readerProgress;
};
