/*
 * Stores a page's window bounds in the preference store under four keys, each a fixed prefix plus
 * the page name, and reads the shown page and the maximised state from PageManager's private
 * fields. It also fits a rectangle onto screen areas: `screenOf` picks the screen with the most
 * overlap, or else the nearest one, and `placeOnScreens` shrinks and moves the rectangle into it.
 */
#include "framework/core/PageUtils.h"

#include "framework/core/PageManager.h"
#include "framework/core/Preferences.h"

#include <algorithm>
#include <limits>

std::optional<QString> PageUtils::currentPageName()
{
    return PageManager::instance()._currentPageName;
}

void PageUtils::saveWindowBounds(const QString &name)
{
    PageManager::instance()._saveWindowBounds(name);
}

std::optional<QRectF> PageUtils::getWindowBounds(const QString &name)
{
    const Preferences &store = Preferences::instance();
    const std::optional<double> left = store.getDouble(kWindowLeft + name);
    const std::optional<double> top = store.getDouble(kWindowTop + name);
    const std::optional<double> width = store.getDouble(kWindowWidth + name);
    const std::optional<double> height = store.getDouble(kWindowHeight + name);
    // A partial set, such as a width saved without its height, gives no bounds at all, never a
    // rectangle built from defaults.
    if (!left || !top || !width || !height)
        return std::nullopt;
    return QRectF(*left, *top, *width, *height);
}

std::optional<QRectF> PageUtils::leftMaximizedBounds(const QString &name)
{
    const PageManager &manager = PageManager::instance();
    const auto left = manager._left.constFind(name);
    if (left == manager._left.cend() || !left->maximized)
        return std::nullopt;
    return left->bounds;
}

void PageUtils::writeWindowBounds(const QString &name, const QRectF &bounds)
{
    Preferences &store = Preferences::instance();
    store.setDouble(kWindowLeft + name, bounds.left());
    store.setDouble(kWindowTop + name, bounds.top());
    store.setDouble(kWindowWidth + name, bounds.right() - bounds.left());
    store.setDouble(kWindowHeight + name, bounds.bottom() - bounds.top());
}

QRectF PageUtils::screenOf(const QRectF &bounds, const QList<QRectF> &screens)
{
    const QRectF *best = nullptr;
    // The start of 0 with a strict comparison means a rectangle that only touches a screen's edge
    // has zero overlap and falls through to the nearest-screen pass; on equal overlap the first
    // screen is kept.
    double bestArea = 0;
    for (const QRectF &screen : screens) {
        const QRectF common = screen.intersected(bounds);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = &screen;
        }
    }
    if (best)
        return *best;
    double nearestDistance = std::numeric_limits<double>::max();
    for (const QRectF &screen : screens) {
        // The gap is zero when the horizontal spans overlap; e.g. bounds right at 100 and screen
        // left at 150 give dx 50.
        const double dx = std::max({0.0, screen.left() - bounds.right(), bounds.left() - screen.right()});
        const double dy = std::max({0.0, screen.top() - bounds.bottom(), bounds.top() - screen.bottom()});
        // Squared distance orders screens the same as true distance, without a square root.
        const double distance = dx * dx + dy * dy;
        if (distance < nearestDistance) {
            nearestDistance = distance;
            best = &screen;
        }
    }
    return best ? *best : QRectF();
}

QRectF PageUtils::placeOnScreens(const QRectF &bounds, const QList<QRectF> &screens)
{
    const QRectF screen = screenOf(bounds, screens);
    if (screen.isEmpty())
        return bounds;
    // Example: bounds (1900, 0, 400, 300) on screen (0, 0, 1920, 1080) keep width 400, and left is
    // clamped to 1920 - 400 = 1520.
    const double width = std::min(bounds.width(), screen.width());
    const double height = std::min(bounds.height(), screen.height());
    // The width was capped at the screen's width first, so the clamp's lower limit never exceeds
    // its upper one.
    const double left = std::clamp(bounds.left(), screen.left(), screen.right() - width);
    const double top = std::clamp(bounds.top(), screen.top(), screen.bottom() - height);
    return QRectF(left, top, width, height);
}
