#pragma once

#include "framework/core/BasePageState.h"
#include "framework/core/WindowListener.h"

#include <QList>
#include <QPointer>
#include <QString>

class BaseChangeNotifier;
class FloatViewModel;
class WindowManager;

// The mini window page while it is shown: its own `FloatViewModel`, and the registry of it and
// the application-wide view models it needs, which from then on answer within this registry.
// The book files a later launch hands over meanwhile are imported here as in the main window,
// by a book list and an import of the page's own, made when the first of them comes.
class HomeFloatPageState : public BasePageState, public WindowListener {
    Q_OBJECT

public:
    // Over `windowManager`, the application's when none is given.
    explicit HomeFloatPageState(WindowManager *windowManager = nullptr, QObject *parent = nullptr);
    ~HomeFloatPageState() override;

    void initState() override;
    void dispose() override;

    FloatViewModel *floatViewModel() const { return _floatViewModel; }
    // A registered view model by class name; null when the page has none.
    Q_INVOKABLE QObject *viewModel(const QString &className) const;

private:
    void _importLaunchedFiles();

    WindowManager *_windowManager;
    QPointer<FloatViewModel> _floatViewModel;
    QList<QPointer<BaseChangeNotifier>> _registered;
    // The book list and the import, once a later launch's files came.
    QList<QPointer<BaseChangeNotifier>> _importing;
};
