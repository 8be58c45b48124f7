/*
 * Converts between packed 0xAARRGGBB colours and HSV or HSL, and turns pointer positions on the
 * picker's area and sliders into new HSV colours. Every way out to ARGB passes through channel(),
 * which clamps each component to 0..1 and rounds it to 0..255, so out-of-range doubles never spill
 * into a neighbouring byte. Area and slider edits on an RGB channel go HSV to ARGB, replace one
 * byte with withChannel, then convert back to HSV; HSL edits go out and back through hsvToHsl and
 * hslToHsv. thumbPosition maps a colour back to a point on a slider, for drawing the thumb.
 */
#include "base/widget/ColorPickerUtils.h"

#include <algorithm>
#include <cmath>

namespace {

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

int channel(double x)
{
    // Rounds to nearest: a share of 0.5 gives 127.5, which lround takes to 128.
    return int(std::lround(clamp01(x) * 255.0));
}

quint32 argb(double alpha, double r, double g, double b)
{
    return (quint32(channel(alpha)) << 24) | (quint32(channel(r)) << 16) | (quint32(channel(g)) << 8)
        | quint32(channel(b));
}

// The colour of a hue from its chroma, its second-largest component and the lift of all three.
quint32 fromHue(double alpha, double hue, double chroma, double secondary, double match)
{
    double r = 0, g = 0, b = 0;
    // Picks the 60-degree sextant: the largest component gets the chroma, the next the secondary,
    // the third stays zero; e.g. hue 90 falls in the second sextant, so green leads and red
    // follows.
    if (hue < 60.0) {
        r = chroma; g = secondary;
    } else if (hue < 120.0) {
        r = secondary; g = chroma;
    } else if (hue < 180.0) {
        g = chroma; b = secondary;
    } else if (hue < 240.0) {
        g = secondary; b = chroma;
    } else if (hue < 300.0) {
        r = secondary; b = chroma;
    } else {
        r = chroma; b = secondary;
    }
    // `match` lifts all three equally, so in HSV the largest component reaches the value, and in
    // HSL the components centre on the lightness.
    return argb(alpha, r + match, g + match, b + match);
}

double secondaryOf(double hue, double chroma)
{
    // Zero at multiples of 120 degrees and the full chroma at odd multiples of 60: hue 0 gives 0,
    // hue 30 gives half the chroma, hue 60 the whole of it.
    return chroma * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0));
}

struct Rgb {
    double a, r, g, b, max, min, delta, hue;
};

Rgb split(quint32 color)
{
    Rgb c{};
    c.a = ((color >> 24) & 0xFF) / 255.0;
    c.r = ((color >> 16) & 0xFF) / 255.0;
    c.g = ((color >> 8) & 0xFF) / 255.0;
    c.b = (color & 0xFF) / 255.0;
    c.max = std::max({c.r, c.g, c.b});
    c.min = std::min({c.r, c.g, c.b});
    c.delta = c.max - c.min;
    // A grey has no hue, and 0 is reported. Adding 6 before fmod keeps red-led hues with blue
    // above green in 300..360: r 1, g 0, b 0.5 gives (-0.5 + 6) mod 6 = 5.5, so 330.
    if (c.delta == 0.0)
        c.hue = 0.0;
    else if (c.max == c.r)
        c.hue = 60.0 * std::fmod((c.g - c.b) / c.delta + 6.0, 6.0);
    else if (c.max == c.g)
        c.hue = 60.0 * ((c.b - c.r) / c.delta + 2.0);
    else
        c.hue = 60.0 * ((c.r - c.g) / c.delta + 4.0);
    return c;
}

quint32 withChannel(quint32 color, int shift, double share)
{
    // Clears the byte at `shift` and writes the rounded share there; e.g. 0xFF102030 with shift 8
    // and share 1 gives 0xFF10FF30.
    return (color & ~(0xFFu << shift)) | (quint32(channel(share)) << shift);
}

} // namespace

HsvColor ColorPickerUtils::argbToHsv(quint32 color)
{
    const Rgb c = split(color);
    // Saturation is chroma over value; black (max 0) gets 0 instead of a division by zero.
    return {c.a, c.hue, c.max == 0.0 ? 0.0 : c.delta / c.max, c.max};
}

quint32 ColorPickerUtils::hsvToArgb(const HsvColor &hsv)
{
    // A hue of 360 passes the clamp and is then wrapped to 0 by fmod, landing in the red sextant.
    const double hue = std::clamp(hsv.hue, 0.0, 360.0);
    const double chroma = clamp01(hsv.saturation) * clamp01(hsv.value);
    return fromHue(hsv.alpha, std::fmod(hue, 360.0), chroma, secondaryOf(hue, chroma), clamp01(hsv.value) - chroma);
}

HslColor ColorPickerUtils::argbToHsl(quint32 color)
{
    const Rgb c = split(color);
    const double lightness = (c.max + c.min) / 2.0;
    // At lightness 0 or 1 the divisor is zero, so saturation is set to 0 there.
    const double saturation = lightness == 1.0 || lightness == 0.0
        ? 0.0 : clamp01(c.delta / (1.0 - std::fabs(2.0 * lightness - 1.0)));
    return {c.a, c.hue, saturation, lightness};
}

quint32 ColorPickerUtils::hslToArgb(const HslColor &hsl)
{
    const double hue = std::clamp(hsl.hue, 0.0, 360.0);
    const double l = clamp01(hsl.lightness);
    const double chroma = (1.0 - std::fabs(2.0 * l - 1.0)) * clamp01(hsl.saturation);
    return fromHue(hsl.alpha, std::fmod(hue, 360.0), chroma, secondaryOf(hue, chroma), l - chroma / 2.0);
}

HslColor ColorPickerUtils::hsvToHsl(const HsvColor &hsv)
{
    const double s = hsv.saturation;
    const double v = hsv.value;
    // E.g. s 1 and v 1 give l 0.5; since l >= 0.5 the saturation is 1 / (2 - 1) = 1. The two ends
    // of lightness keep saturation 0 to avoid dividing by zero.
    const double l = (2.0 - s) * v / 2.0;
    double saturation = 0.0;
    if (l != 0.0 && l != 1.0)
        saturation = l >= 0.5 ? s * v / (2.0 - 2.0 * l) : s * v / (2.0 * l);
    return {hsv.alpha, hsv.hue, clamp01(saturation), clamp01(l)};
}

HsvColor ColorPickerUtils::hslToHsv(const HslColor &hsl)
{
    const double s = hsl.saturation;
    const double l = hsl.lightness;
    // The value adds s times the distance from l to its nearer end; e.g. l 0.5 and s 1 give v 1
    // and saturation 2 - 1 = 1. Black (v 0) keeps saturation 0.
    const double v = l + s * (l < 0.5 ? l : 1.0 - l);
    const double saturation = v != 0.0 ? 2.0 - 2.0 * l / v : 0.0;
    return {hsl.alpha, hsl.hue, clamp01(saturation), clamp01(v)};
}

bool ColorPickerUtils::useWhiteForeground(quint32 color)
{
    const double r = (color >> 16) & 0xFF;
    const double g = (color >> 8) & 0xFF;
    const double b = color & 0xFF;
    // Weighted perceived brightness, alpha ignored: pure blue gives about 86, so white marks; pure
    // yellow about 240, so black.
    const long brightness = std::lround(std::sqrt(r * r * 0.299 + g * g * 0.587 + b * b * 0.114));
    return brightness < 130;
}

TrackType ColorPickerUtils::sliderTrackType(PaletteType paletteType)
{
    switch (paletteType) {
    case PaletteType::hsv:
    case PaletteType::hsvWithHue:
    case PaletteType::hsl:
    case PaletteType::hslWithHue:
        return TrackType::hue;
    case PaletteType::hsvWithValue:
    case PaletteType::hueWheel:
        return TrackType::value;
    case PaletteType::hsvWithSaturation:
        return TrackType::saturation;
    case PaletteType::hslWithLightness:
        return TrackType::lightness;
    case PaletteType::hslWithSaturation:
        return TrackType::saturationForHSL;
    case PaletteType::rgbWithBlue:
        return TrackType::blue;
    case PaletteType::rgbWithGreen:
        return TrackType::green;
    case PaletteType::rgbWithRed:
        return TrackType::red;
    }
    // Reached only for a value that matches none of the enum's members.
    return TrackType::hue;
}

HsvColor ColorPickerUtils::areaColor(PaletteType paletteType, const HsvColor &hsv, double x, double y,
                                     double width, double height)
{
    // A zero-sized area answers the colour unchanged instead of dividing by zero.
    if (width <= 0.0 || height <= 0.0)
        return hsv;
    const double h = clamp01(x / width);
    // 0 at the bottom.
    const double v = clamp01(1.0 - y / height);
    HsvColor out = hsv;
    // Edits in HSL starting from the current colour and answers HSV, the form the picker works in.
    const auto hsl = [&](auto edit) {
        HslColor c = hsvToHsl(hsv);
        edit(c);
        return hslToHsv(c);
    };
    // The slider holds one channel; the area writes the byte at `shiftH` from the horizontal share
    // and the one at `shiftV` from the vertical. Alpha is taken back from `hsv` because the ARGB
    // round trip rounds it to 1/255 steps.
    const auto rgb = [&](int shiftH, int shiftV) {
        quint32 c = hsvToArgb(hsv);
        c = withChannel(withChannel(c, shiftH, h), shiftV, v);
        HsvColor converted = argbToHsv(c);
        converted.alpha = hsv.alpha;
        return converted;
    };
    switch (paletteType) {
    case PaletteType::hsv:
    case PaletteType::hsvWithHue:
        out.saturation = h;
        out.value = v;
        break;
    case PaletteType::hsvWithSaturation:
        out.hue = h * 360.0;
        out.value = v;
        break;
    case PaletteType::hsvWithValue:
        out.hue = h * 360.0;
        out.saturation = v;
        break;
    case PaletteType::hsl:
    case PaletteType::hslWithHue:
        out = hsl([&](HslColor &c) { c.saturation = h; c.lightness = v; });
        break;
    case PaletteType::hslWithSaturation:
        out = hsl([&](HslColor &c) { c.hue = h * 360.0; c.lightness = v; });
        break;
    case PaletteType::hslWithLightness:
        out = hsl([&](HslColor &c) { c.hue = h * 360.0; c.saturation = v; });
        break;
    case PaletteType::rgbWithRed:
        // Red is on the slider: blue runs across, green runs up.
        out = rgb(0, 8);
        break;
    case PaletteType::rgbWithGreen:
        // Green is on the slider: blue runs across, red runs up.
        out = rgb(0, 16);
        break;
    case PaletteType::rgbWithBlue:
        // Blue is on the slider: red runs across, green runs up.
        out = rgb(16, 8);
        break;
    case PaletteType::hueWheel: {
        // Hue on the angle (counter-clockwise from the right), saturation on the distance.
        const double radius = std::min(width, height) / 2.0;
        const double dx = x - width / 2.0;
        const double dy = height / 2.0 - y;
        // `dy` is flipped so angles grow counter-clockwise on screen, and atan2's negative half is
        // wrapped into 180..360; e.g. the top centre gives 90 degrees.
        double angle = std::atan2(dy, dx) * 180.0 / M_PI;
        if (angle < 0.0)
            angle += 360.0;
        out.hue = angle;
        // The pointer is not clamped to the area here; any point past the radius gives full
        // saturation.
        out.saturation = clamp01(std::hypot(dx, dy) / radius);
        break;
    }
    }
    return out;
}

HsvColor ColorPickerUtils::sliderColor(TrackType trackType, const HsvColor &hsv, double x, double width)
{
    // The usable track leaves kTrackInset at each end; e.g. width 230 gives 200, and x 115 gives
    // share (115 - 15) / 200 = 0.5. A slider 30 or less wide answers the colour unchanged.
    const double track = width - 2.0 * kTrackInset;
    if (track <= 0.0)
        return hsv;
    const double share = std::clamp(x - kTrackInset, 0.0, track) / track;
    HsvColor out = hsv;
    const auto channelSet = [&](int shift) {
        // The byte at `shift` takes the share; alpha is restored for the same reason as in
        // areaColor.
        HsvColor converted = argbToHsv(withChannel(hsvToArgb(hsv), shift, share));
        converted.alpha = hsv.alpha;
        return converted;
    };
    switch (trackType) {
    case TrackType::hue:
        out.hue = share * 359.0;
        break;
    case TrackType::saturation:
        out.saturation = share;
        break;
    case TrackType::saturationForHSL: {
        HslColor c = hsvToHsl(hsv);
        c.saturation = share;
        out = hslToHsv(c);
        break;
    }
    case TrackType::value:
        out.value = share;
        break;
    case TrackType::lightness: {
        HslColor c = hsvToHsl(hsv);
        c.lightness = share;
        out = hslToHsv(c);
        break;
    }
    case TrackType::red:
        out = channelSet(16);
        break;
    case TrackType::green:
        out = channelSet(8);
        break;
    case TrackType::blue:
        out = channelSet(0);
        break;
    case TrackType::alpha:
        out.alpha = share;
        break;
    }
    return out;
}

double ColorPickerUtils::thumbPosition(TrackType trackType, const HsvColor &hsv, double width)
{
    // A slider narrower than both insets gets a track of 0, so its thumb stands at kTrackInset.
    const double track = std::max(0.0, width - 2.0 * kTrackInset);
    // The RGB and alpha shares are read from this rounded form, so they move in 1/255 steps.
    const quint32 color = hsvToArgb(hsv);
    double share = 0.0;
    switch (trackType) {
    case TrackType::hue:
        share = hsv.hue / 360.0;
        break;
    case TrackType::saturation:
        share = hsv.saturation;
        break;
    case TrackType::saturationForHSL:
        share = hsvToHsl(hsv).saturation;
        break;
    case TrackType::value:
        share = hsv.value;
        break;
    case TrackType::lightness:
        share = hsvToHsl(hsv).lightness;
        break;
    case TrackType::red:
        share = ((color >> 16) & 0xFF) / 255.0;
        break;
    case TrackType::green:
        share = ((color >> 8) & 0xFF) / 255.0;
        break;
    case TrackType::blue:
        share = (color & 0xFF) / 255.0;
        break;
    case TrackType::alpha:
        share = ((color >> 24) & 0xFF) / 255.0;
        break;
    }
    // E.g. width 230 and value 0.25 give 15 + 200 * 0.25 = 65.
    return kTrackInset + track * share;
}
