#pragma once

#include "business/home/main/modules/reader/viewModel/ReaderDataEvent.h"
#include "business/home/main/welcome/WelcomeStatus.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QString>

// The panel over the reading area while no book is shown, following the reader's two flags.
class WelcomeViewModel : public BaseChangeNotifier, public ReaderDataEvent {
    Q_OBJECT
    // "import", "loading" or "hide".
    Q_PROPERTY(QString status READ statusName NOTIFY changed)

public:
    explicit WelcomeViewModel(QObject *parent = nullptr);

    WelcomeStatus status() const { return _status; }
    QString statusName() const;

    // A page built anew over a book the reader already shows must not greet over it.
    void registered() override;
    void onReadingStatusChanged() override;
    void onLoadingStatusChanged(bool loading) override;

    // The open-file button: starts the import when one is registered, else does nothing.
    Q_INVOKABLE void onOpenFileClick();

private:
    void _initData();
    void _updateStatus();

    WelcomeStatus _status = WelcomeStatus::import;
};
