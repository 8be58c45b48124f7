#pragma once

#include "base/widget/HsvColor.h"

#include <QColor>
#include <QObject>
#include <QVariantMap>

// The shared widgets' arithmetic as their views call it. HSV colours travel as maps with the
// keys "alpha", "hue", "saturation" and "value".
class WidgetSupport : public QObject {
    Q_OBJECT

public:
    // The animation curves: 0 linear, 1 ease-out, 2 ease-in-out.
    enum Curve { Linear = 0, EaseOut = 1, EaseInOut = 2 };
    Q_ENUM(Curve)

    explicit WidgetSupport(QObject *parent = nullptr);

    static double transformCurve(int curve, double t);
    static QVariantMap hsvMap(const HsvColor &hsv);
    static HsvColor hsvFromMap(const QVariantMap &map);

    Q_INVOKABLE double curveValue(int curve, double t) const { return transformCurve(curve, t); }
    Q_INVOKABLE int frameAt(double position, int frameCount) const;

    Q_INVOKABLE QVariantMap colorToHsv(const QColor &color) const;
    Q_INVOKABLE QColor hsvToColor(const QVariantMap &hsv) const;
    Q_INVOKABLE QColor hsvColor(double alpha, double hue, double saturation, double value) const;
    Q_INVOKABLE QColor hslColor(double alpha, double hue, double saturation, double lightness) const;
    Q_INVOKABLE bool useWhiteForeground(const QColor &color) const;
    Q_INVOKABLE int sliderTrackType(int paletteType) const;
    Q_INVOKABLE QVariantMap areaColor(int paletteType, const QVariantMap &hsv, double x, double y,
                                      double width, double height) const;
    Q_INVOKABLE QVariantMap sliderColor(int trackType, const QVariantMap &hsv, double x, double width) const;
    Q_INVOKABLE double thumbPosition(int trackType, const QVariantMap &hsv, double width) const;
};
