#pragma once

#include "business/home/main/modules/rightSidebar/ISidebarInterface.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/core/TimeSource.h"

// The panel at the right edge of the main page: which of its three pages is shown and how wide
// it is. The width is not kept between runs.
class RightSidebarViewModel : public BaseChangeNotifier, public ISidebarInterface {
    Q_OBJECT
    Q_PROPERTY(int showIndex READ shownIndex NOTIFY changed)
    Q_PROPERTY(int lastShowIndex READ lastShowIndex NOTIFY changed)
    Q_PROPERTY(double sideBarWidth READ sideBarWidth NOTIFY changed)

public:
    static constexpr int kChapterPage = 0;
    static constexpr int kSettingsPage = 1;
    static constexpr int kSearchPage = 2;
    static constexpr double kMinWidth = 222;
    static constexpr double kMaxWidth = 500;
    // Every listener learns the first width this long after construction.
    static constexpr qint64 kInitialWidthDelayMs = 100;

    explicit RightSidebarViewModel(QObject *parent = nullptr);

    // ISidebarInterface
    int shownIndex() const override { return _showIndex; }
    double sideBarWidth() const override { return _sideBarWidth; }
    Q_INVOKABLE void showOrHide(int index) override;
    Q_INVOKABLE void hide(int index) override;

    int lastShowIndex() const { return _lastShowIndex; }
    double dragStartWidth() const { return _dragStartWidth; }

    // Stores the width as given, tells the views, then broadcasts it.
    Q_INVOKABLE void updateSideBarWidth(double width);
    // The resize strip: press at x0, moves to x (same frame), release.
    Q_INVOKABLE void dragStart(double x);
    Q_INVOKABLE void dragUpdate(double x);
    Q_INVOKABLE void dragEnd();
    // A tap on the panel that nothing inside took: closes the settings page's font list.
    Q_INVOKABLE void hiddenFontSelectWidget();
    // After a title-bar button toggled its page: records that button's click with "1" when a
    // page is now shown, "0" when the sidebar is hidden.
    Q_INVOKABLE void trackTitleButton(int page) const;
    // The panel's slide has ended, or the open panel switched to another page: logs the page it
    // rests open on, or that it is closed. Until then a click meant for the panel can land
    // beside it.
    Q_INVOKABLE void slideEnded() const;

    static double clampWidth(double width);

private:
    int _showIndex = -1;
    int _lastShowIndex = kChapterPage;
    double _sideBarWidth = kMinWidth;
    double _dragStartWidth = kMinWidth;
    double _dragStartX = 0;
    Timer _initialWidth;
};
