#pragma once

#include "framework/bind/BaseChangeNotifier.h"

#include <QColor>

// The reader's appearance. The main page paints its background with the current colour and
// rebuilds at each change. Application-wide: made at its first lookup and kept for the run.
class AppearanceViewModel : public BaseChangeNotifier {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY changed)
    Q_PROPERTY(QColor previousBackgroundColor READ previousBackgroundColor NOTIFY changed)

public:
    AppearanceViewModel();

    QColor backgroundColor() const { return _backgroundColor; }
    QColor previousBackgroundColor() const { return _previousBackgroundColor; }
    QString fontFamily() const { return _fontFamily; }

private:
    QColor _backgroundColor = QColor(0xFF, 0xFF, 0xFF);
    QColor _previousBackgroundColor = QColor(0xFF, 0xFF, 0xFF);
    QString _fontFamily = QStringLiteral("OPPOSans");
};
