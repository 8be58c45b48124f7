#include "base/widget/ColorPickerUtils.h"

#include <gtest/gtest.h>

namespace {

using U = ColorPickerUtils;

void expectHsv(const HsvColor &actual, const HsvColor &expected, const char *what)
{
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-3) << what;
    EXPECT_NEAR(actual.hue, expected.hue, 1e-3) << what;
    EXPECT_NEAR(actual.saturation, expected.saturation, 1e-3) << what;
    EXPECT_NEAR(actual.value, expected.value, 1e-3) << what;
}

TEST(ColorPickerTest, ArgbHsvAndHslConvertBothWays)
{
    struct Case {
        quint32 argb;
        HsvColor hsv;
        HslColor hsl;
    };
    const std::vector<Case> cases = {
        {0xFFFF0000, {1, 0, 1, 1}, {1, 0, 1, 0.5}},
        {0xFF00FF00, {1, 120, 1, 1}, {1, 120, 1, 0.5}},
        {0xFF0000FF, {1, 240, 1, 1}, {1, 240, 1, 0.5}},
        {0xFFFF00FF, {1, 300, 1, 1}, {1, 300, 1, 0.5}},
        {0xFF00B86F, {1, 156.196, 1, 184 / 255.0}, {1, 156.196, 1, 92 / 255.0}},
        {0xFFFFFFFF, {1, 0, 0, 1}, {1, 0, 0, 1}},
        {0xFF000000, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {0x80808080, {128 / 255.0, 0, 0, 128 / 255.0}, {128 / 255.0, 0, 0, 128 / 255.0}},
        {0x00336699, {0, 210, 2 / 3.0, 0.6}, {0, 210, 0.5, 0.4}},
    };
    for (const Case &c : cases) {
        const std::string what = QString::number(c.argb, 16).toStdString();
        expectHsv(U::argbToHsv(c.argb), c.hsv, what.c_str());
        EXPECT_EQ(U::hsvToArgb(c.hsv), c.argb) << what;
        const HslColor hsl = U::argbToHsl(c.argb);
        EXPECT_NEAR(hsl.hue, c.hsl.hue, 1e-3) << what;
        EXPECT_NEAR(hsl.saturation, c.hsl.saturation, 1e-3) << what;
        EXPECT_NEAR(hsl.lightness, c.hsl.lightness, 1e-3) << what;
        EXPECT_EQ(U::hslToArgb(c.hsl), c.argb) << what;
    }
}

TEST(ColorPickerTest, HsvAndHslMapOntoEachOtherKeepingHueAndAlpha)
{
    struct Case {
        HsvColor hsv;
        HslColor hsl;
    };
    const std::vector<Case> cases = {
        {{1, 40, 0, 1}, {1, 40, 0, 1}},
        {{1, 40, 1, 1}, {1, 40, 1, 0.5}},
        {{0.5, 200, 0, 0}, {0.5, 200, 0, 0}},
        {{1, 10, 0.5, 0.5}, {1, 10, 1 / 3.0, 0.375}},
        {{1, 10, 0.2, 0.9}, {1, 10, 0.18 / (2 - 1.62), 0.81}},
    };
    for (const Case &c : cases) {
        const HslColor hsl = U::hsvToHsl(c.hsv);
        EXPECT_NEAR(hsl.saturation, c.hsl.saturation, 1e-9);
        EXPECT_NEAR(hsl.lightness, c.hsl.lightness, 1e-9);
        EXPECT_EQ(hsl.hue, c.hsv.hue);
        EXPECT_EQ(hsl.alpha, c.hsv.alpha);
        expectHsv(U::hslToHsv(c.hsl), c.hsv, "hslToHsv");
    }
    // Lightness 0 has neither value nor saturation.
    expectHsv(U::hslToHsv({1, 30, 0.7, 0}), {1, 30, 0, 0}, "black");
}

TEST(ColorPickerTest, TheMarkTurnsWhiteBelowBrightness130)
{
    EXPECT_TRUE(U::useWhiteForeground(0xFF7F7F7F));
    EXPECT_FALSE(U::useWhiteForeground(0xFF828282));
    EXPECT_FALSE(U::useWhiteForeground(0x00FFFFFF));
    EXPECT_TRUE(U::useWhiteForeground(0xFF000000));
}

TEST(ColorPickerTest, TheAreaClampsToItsEdgesAndKeepsTheHue)
{
    const HsvColor start{1, 200, 0.5, 0.5};
    struct Case {
        double x, y;
        double saturation, value;
    };
    const std::vector<Case> cases = {
        {450, -20, 1, 1}, {-5, 500, 0, 0}, {150, 105, 0.5, 0.5}, {300, 0, 1, 1}, {0, 210, 0, 0},
    };
    for (const Case &c : cases) {
        const HsvColor out = U::areaColor(PaletteType::hsvWithHue, start, c.x, c.y, 300, 210);
        expectHsv(out, {1, 200, c.saturation, c.value}, "area");
    }
    // Down to grey and back: the hue stays, since the state is HSV.
    const HsvColor grey = U::areaColor(PaletteType::hsvWithHue, start, 0, 100, 300, 210);
    EXPECT_EQ(U::areaColor(PaletteType::hsvWithHue, grey, 300, 0, 300, 210).hue, 200);
    // Not laid out yet: nothing changes.
    expectHsv(U::areaColor(PaletteType::hsvWithHue, start, 10, 10, 0, 0), start, "no area");
}

TEST(ColorPickerTest, SlidersMapTheirTrackAndTheThumbFollows)
{
    const HsvColor start{1, 100, 1, 1};
    // Track from 15 to 285 on a 300-wide slider.
    struct Case {
        TrackType track;
        double x;
        HsvColor out;
    };
    const std::vector<Case> cases = {
        {TrackType::hue, 400, {1, 359, 1, 1}},
        {TrackType::hue, 0, {1, 0, 1, 1}},
        {TrackType::hue, 150, {1, 179.5, 1, 1}},
        {TrackType::saturation, 150, {1, 100, 0.5, 1}},
        {TrackType::value, 285, {1, 100, 1, 1}},
        {TrackType::alpha, 10, {0, 100, 1, 1}},
        {TrackType::lightness, 285, {1, 100, 0, 1}},
        {TrackType::lightness, 150, {1, 100, 1, 1}},
    };
    for (const Case &c : cases)
        expectHsv(U::sliderColor(c.track, start, c.x, 300), c.out, "slider");

    // A red channel set to half through the ARGB form.
    const HsvColor red = U::sliderColor(TrackType::red, {1, 0, 0, 0}, 150, 300);
    EXPECT_EQ(U::hsvToArgb(red), 0xFF800000u);

    // The hue's right end stands just short of the track's end: 359/360 of the way.
    EXPECT_NEAR(U::thumbPosition(TrackType::hue, {1, 359, 1, 1}, 300), 15 + 270 * 359 / 360.0, 1e-9);
    EXPECT_NEAR(U::thumbPosition(TrackType::alpha, {0.5, 0, 1, 1}, 300), 15 + 270 * 128 / 255.0, 1e-9);
    // Too narrow for a track: nothing changes, nothing divides by zero.
    expectHsv(U::sliderColor(TrackType::hue, start, 10, 30), start, "narrow");
    EXPECT_EQ(U::sliderTrackType(PaletteType::hsvWithHue), TrackType::hue);
    EXPECT_EQ(U::sliderTrackType(PaletteType::hslWithLightness), TrackType::lightness);
}

} // namespace
