#pragma once

#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

#include <QString>

// The two-step guide of the first run: shown until its end has been stored once.
class GuideViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(bool showGuide READ showGuide NOTIFY changed)
    // 1 and 2: the steps; 0: finished, the overlay fades out.
    Q_PROPERTY(int step READ step NOTIFY changed)

public:
    static const QString kAppFirstGuideKey;

    explicit GuideViewModel(QObject *parent = nullptr);

    bool showGuide() const { return _showGuide; }
    int step() const { return _step; }

    Q_INVOKABLE void updateGuideShow(bool show);
    Q_INVOKABLE void updateStep(int step);

private:
    void _initData();

    bool _showGuide = false;
    int _step = 1;
    // The store is read on the next turn, once the page's views listen.
    Timer _readTimer;
};
