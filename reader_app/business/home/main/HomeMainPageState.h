#pragma once

#include "business/home/main/HomeMainViewModels.h"
#include "framework/core/BasePageState.h"
#include "framework/core/TimeSource.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class BaseChangeNotifier;

// The main page while it is in the window: its own view models, made with it, and the
// registry it fills with them and the application-wide ones. 300 ms after initialisation it
// becomes the context that dialogs, alerts and toasts open on.
class HomeMainPageState : public BasePageState {
    Q_OBJECT

public:
    static constexpr qint64 kPublishContextMs = 300;

    explicit HomeMainPageState(QObject *parent = nullptr);
    // Over another table (tests).
    explicit HomeMainPageState(const HomeMainViewModels::Table &table, QObject *parent = nullptr);
    ~HomeMainPageState() override;

    void initState() override;
    // Disposes the page's own view models; the application-wide ones stay.
    void dispose() override;

    // A view model of the page, own or application-wide, by class name; null when it has none.
    Q_INVOKABLE QObject *viewModel(const QString &className) const;

    static constexpr qint64 kCloseSidebarAfterReleaseMs = 30;
    // A pointer released over the reading area closes the open sidebar page shortly after, and
    // ends any shortcut recording, so reading never stays covered.
    Q_INVOKABLE void onReadingAreaReleased();

private:
    const HomeMainViewModels::Table &_table;
    // The page's own view models, made in order when the state is made.
    std::vector<std::pair<const HomeMainViewModels::Entry *, QPointer<BaseChangeNotifier>>> _made;
    QList<QPointer<BaseChangeNotifier>> _registered;
    Timer _publishTimer;
    Timer _releaseTimer;
};
