/*
 * Gives QML easing values, frame indices and colour-picker maths. Colours pass between QML and
 * ColorPickerUtils as ARGB values or as maps with alpha, hue, saturation and value keys, converted
 * by hsvMap and hsvFromMap. Palette and track types arrive as ints and are cast to their
 * enumerations.
 */
#include "base/widget/WidgetSupport.h"

#include "base/widget/ColorPickerUtils.h"
#include "base/widget/FrameAnimationIndex.h"

#include <QEasingCurve>
#include <QPointF>

WidgetSupport::WidgetSupport(QObject *parent) : QObject(parent) {}

// Both curves are built once, on first use, and reused by later calls.
double WidgetSupport::transformCurve(int curve, double t)
{
    // The cubic Béziers of the usual ease-out and ease-in-out.
    static const QEasingCurve easeOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    static const QEasingCurve easeInOut = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    switch (curve) {
    case EaseOut:
        return easeOut.valueForProgress(t);
    case EaseInOut:
        return easeInOut.valueForProgress(t);
    // Any other curve number is linear: t comes back as it is, so 0.3 gives 0.3.
    default:
        return t;
    }
}

QVariantMap WidgetSupport::hsvMap(const HsvColor &hsv)
{
    return {{QStringLiteral("alpha"), hsv.alpha},
            {QStringLiteral("hue"), hsv.hue},
            {QStringLiteral("saturation"), hsv.saturation},
            {QStringLiteral("value"), hsv.value}};
}

HsvColor WidgetSupport::hsvFromMap(const QVariantMap &map)
{
    return {map.value(QStringLiteral("alpha")).toDouble(), map.value(QStringLiteral("hue")).toDouble(),
            map.value(QStringLiteral("saturation")).toDouble(), map.value(QStringLiteral("value")).toDouble()};
}

int WidgetSupport::frameAt(double position, int frameCount) const
{
    return FrameAnimationIndex::frameAt(position, frameCount);
}

QVariantMap WidgetSupport::colorToHsv(const QColor &color) const
{
    // The colour goes through its 32-bit ARGB value, so each channel is rounded to 8 bits before
    // the conversion.
    return hsvMap(ColorPickerUtils::argbToHsv(color.rgba()));
}

QColor WidgetSupport::hsvToColor(const QVariantMap &hsv) const
{
    return QColor::fromRgba(ColorPickerUtils::hsvToArgb(hsvFromMap(hsv)));
}

QColor WidgetSupport::hsvColor(double alpha, double hue, double saturation, double value) const
{
    return QColor::fromRgba(ColorPickerUtils::hsvToArgb({alpha, hue, saturation, value}));
}

QColor WidgetSupport::hslColor(double alpha, double hue, double saturation, double lightness) const
{
    return QColor::fromRgba(ColorPickerUtils::hslToArgb({alpha, hue, saturation, lightness}));
}

bool WidgetSupport::useWhiteForeground(const QColor &color) const
{
    return ColorPickerUtils::useWhiteForeground(color.rgba());
}

int WidgetSupport::sliderTrackType(int paletteType) const
{
    // The int is cast to PaletteType, and the resulting TrackType goes back to QML as an int.
    return int(ColorPickerUtils::sliderTrackType(PaletteType(paletteType)));
}

QVariantMap WidgetSupport::areaColor(int paletteType, const QVariantMap &hsv, double x, double y,
                                     double width, double height) const
{
    // The current colour map is read, the point (x, y) in an area of width × height is converted
    // by ColorPickerUtils, and the answer is a map again.
    return hsvMap(ColorPickerUtils::areaColor(PaletteType(paletteType), hsvFromMap(hsv), x, y, width, height));
}

QVariantMap WidgetSupport::sliderColor(int trackType, const QVariantMap &hsv, double x, double width) const
{
    return hsvMap(ColorPickerUtils::sliderColor(TrackType(trackType), hsvFromMap(hsv), x, width));
}

double WidgetSupport::thumbPosition(int trackType, const QVariantMap &hsv, double width) const
{
    return ColorPickerUtils::thumbPosition(TrackType(trackType), hsvFromMap(hsv), width);
}
