#pragma once

// What a region of a window's picture shows, for the end-to-end tests that check what the user
// sees instead of leaving it to a person looking at a screenshot.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace screen_regions {

// Pixels of `area` clearly darker than the area's lightest colour: text drawn on its background.
inline int inkIn(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    int lightest = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(image.pixel(x, y)) < lightest - 80 ? 1 : 0;
    return ink;
}

// The colour most pixels of `area` have (its background where text or icons lie on it), as
// "#rrggbb"; empty when the area is outside the picture.
inline QString commonColour(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) & 0xFFFFFF];
    QRgb common = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            common = it.key();
        }
    }
    return most > 0 ? QColor(common).name() : QString();
}

// One line of text in a region, as the ink lies: where it spans, and the widest stretch between
// its first and last character that has ink above the baseline only, as stars have.
struct TextLine {
    int width = 0;  // 0: no ink in the region
    int height = 0;
    int starredWidth = 0;

    // A masked phone number: digits at both ends, and about the middle five of its eleven
    // characters starred out (stars and digits differ in width).
    bool isMaskedNumber() const
    {
        return width > 0 && starredWidth * 100 >= width * 40 && starredWidth * 100 <= width * 55;
    }
};

// Reads the ink of the one line of text in `area`, drawn in any colour that stands out from the
// region's common colour.
inline TextLine textLineIn(const QImage &image, const QRect &area)
{
    const QRect inside = area.intersected(image.rect());
    const QString background = commonColour(image, inside);
    if (background.isEmpty())
        return {};
    const int paper = qGray(QColor(background).rgb());
    int strongest = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - paper));
    if (strongest < 40)
        return {};
    // Only the cores of the glyphs: their anti-aliased edges would join neighbouring characters.
    const auto ink = [&](int x, int y) { return std::abs(qGray(image.pixel(x, y)) - paper) * 100 > strongest * 45; };
    int top = inside.bottom() + 1, bottom = inside.top() - 1, left = inside.right() + 1, right = inside.left() - 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (ink(x, y)) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < top)
        return {};
    TextLine line;
    line.width = right - left + 1;
    line.height = bottom - top + 1;
    // The lowest quarter of the line: digits reach it, stars stand above it.
    const int baseBand = bottom - std::max(1, line.height / 4) + 1;
    int firstLow = -1, lastLow = -1;
    QList<bool> low, any;
    for (int x = left; x <= right; ++x) {
        bool hasLow = false, hasAny = false;
        for (int y = top; y <= bottom; ++y) {
            if (ink(x, y)) {
                hasAny = true;
                hasLow = hasLow || y >= baseBand;
            }
        }
        low.append(hasLow);
        any.append(hasAny);
        if (hasLow) {
            lastLow = x - left;
            if (firstLow < 0)
                firstLow = x - left;
        }
    }
    for (int start = firstLow; start >= 0 && start < lastLow;) {
        int end = start;
        bool inked = false;
        while (end < lastLow && !low[end]) {
            inked = inked || any[end];
            ++end;
        }
        if (inked)
            line.starredWidth = std::max(line.starredWidth, end - start);
        start = end + 1;
    }
    return line;
}

// How far two pictures of one size are apart: the mean difference of their grey levels.
inline double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (a.width() * a.height());
}

} // namespace screen_regions
