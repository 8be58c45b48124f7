#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The window bounds saved per page, and the page the window shows.
class PageUtils {
public:
    static inline const QString kWindowLeft = QStringLiteral("kWindowLeft-");
    static inline const QString kWindowTop = QStringLiteral("kWindowTop-");
    static inline const QString kWindowWidth = QStringLiteral("kWindowWidth-");
    static inline const QString kWindowHeight = QStringLiteral("kWindowHeight-");

    // The route the window shows; none before the first switch and while a switch is under way.
    static std::optional<QString> currentPageName();

    // Saves the window's bounds for the page 30 ms after the last call, if it is still shown.
    static void saveWindowBounds(const QString &name);
    // The saved bounds of the page; none when any of the four values is missing.
    static std::optional<QRectF> getWindowBounds(const QString &name);
    // Where the window was when a switch took it from the page maximised, which the saved bounds
    // (the normal window's) do not say; none when the page was last left otherwise, or never.
    static std::optional<QRectF> leftMaximizedBounds(const QString &name);

    // The screen area `bounds` lies on most, or the nearest one when it lies on none; empty when
    // no screen is known.
    static QRectF screenOf(const QRectF &bounds, const QList<QRectF> &screens);
    // `bounds` inside the area of its screen (`screenOf`): moved in, and shrunk to it only where
    // it does not fit. Unchanged when no screen is known.
    static QRectF placeOnScreens(const QRectF &bounds, const QList<QRectF> &screens);

private:
    friend class PageManager;
    static void writeWindowBounds(const QString &name, const QRectF &bounds);
};
