#pragma once

#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/sleep/ISleepReminderEvent.h"
#include "framework/bind/BaseChangeNotifier.h"

#include <QCoroTask>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class WindowManager;

// The mini window: a bar that stays on top while a book is spoken, and the menus that open
// above it. The window grows upwards for a menu and shrinks back when it closes, keeping its
// bottom-right corner, and is pulled back onto a screen after it moved or changed size. One per
// page state; it goes with the page.
class FloatViewModel : public BaseChangeNotifier,
                       public HardWareViewModelEvent,
                       public ISleepReminderEvent,
                       public FileManageEvent {
    Q_OBJECT
    // "none", "speed", "speaker" or "sleep".
    Q_PROPERTY(QString menuAction READ menuActionName NOTIFY changed)
    Q_PROPERTY(bool contentHidden READ isContentHidden NOTIFY changed)

public:
    enum class MenuAction { none, speed, speaker, sleep };
    enum class ExpandMode { expand };

    static constexpr double kWidth = 220;
    static constexpr double kBarHeight = 48;
    static constexpr qint64 kHideAroundResizeMs = 50;
    static constexpr qint64 kEnableMovableMs = 200;
    static constexpr qint64 kResetPositionMs = 200;
    static constexpr qint64 kMoreVoicesDelayMs = 600;
    static inline const QString kResetPositionTag = QStringLiteral("reset_window_position");
    static inline const QString kEnableMovableTag = QStringLiteral("enable_move_able");

    // The window height a menu needs.
    static double heightOf(MenuAction action);
    static QString nameOf(MenuAction action);
    // Where the mini window opens: on the main window's top-right corner, or at (100, 217).
    static QRectF initialBounds();

    // Over `windowManager`, the application's when none is given.
    explicit FloatViewModel(WindowManager *windowManager = nullptr);
    ~FloatViewModel() override;

    MenuAction menuAction() const { return _menuAction; }
    MenuAction lastMenuAction() const { return _lastMenuAction; }
    QString menuActionName() const { return nameOf(_menuAction); }
    bool isActive() const { return _isActive; }
    bool isContentHidden() const { return _isContentHidden; }

    QCoro::Task<void> initPosition();
    QCoro::Task<void> changeMenuAction(MenuAction action);
    QCoro::Task<void> changeToMainWindow();

    // The views' requests. A menu name toggles that menu; "none" closes any.
    Q_INVOKABLE void toggleMenu(const QString &name);
    Q_INVOKABLE void closeMenu();
    // The button back to the main window.
    Q_INVOKABLE void onExpandClick();
    // The play/pause button.
    Q_INVOKABLE void onSpeakStatusClick();
    // The speed panel's slider was released or tapped at `position`.
    Q_INVOKABLE void chooseSpeed(double position);
    // A row of the voice list, by its place in the speech controller's speakers.
    Q_INVOKABLE void onSpeakerClick(int index);
    // "更多声音": back to the main window, where the voice list opens.
    Q_INVOKABLE void onMoreVoicesClick();

    // HardWareViewModelEvent
    void leftMouseUp() override;
    // ISleepReminderEvent
    void showSleepTip(std::function<void()> close) override;
    // FileManageEvent: a book a later launch handed over is imported while the bar is all there
    // is to see; a toast says so.
    void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) override;

signals:
    // A size change sequence has ended.
    void resized();

private:
    QCoro::Task<void> _changeWindowBounds();
    QCoro::Task<void> _resetWindowBounds(QRectF bounds, double width, double height);
    QCoro::Task<void> _setWindowBounds(double left, double top, double width, double height);
    QCoro::Task<void> _setWindowPosition(double left, double top, bool animate = true);
    QCoro::Task<void> _resetWindowPosition();
    QCoro::Task<bool> _findFrame(QList<QRectF> frames, QRectF bounds, double x, double y);
    void _setContentHidden(bool hidden);
    static QString _bookName();

    WindowManager *_windowManager;
    MenuAction _menuAction = MenuAction::none;
    MenuAction _lastMenuAction = MenuAction::none;
    ExpandMode _expandMode = ExpandMode::expand;
    ExpandMode _lastExpandMode = ExpandMode::expand;
    bool _isActive = true;
    bool _isContentHidden = false;
    // A size change sequence runs; later requests wait for it, and it sizes for the latest.
    bool _resizing = false;
    std::function<void()> _sleepTipCallback;
};
