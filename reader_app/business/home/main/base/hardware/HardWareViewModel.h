#pragma once

#include "framework/bind/BaseChangeNotifier.h"
#include "keyboard_plugin/KeyboardPluginEventListener.h"
#include "mouse_plugin/MousePluginEventListener.h"

// The input hub: hears the keyboard and mouse hooks from the moment it is made and forwards
// each report to every `HardWareViewModelEvent` member of its page, in registration order.
class HardWareViewModel : public BaseChangeNotifier,
                          public KeyboardPluginEventListener,
                          public MousePluginEventListener {
    Q_OBJECT

public:
    HardWareViewModel();

    void onKeyboardInput(const QStringList &keyCodes) override;

    void leftMouseDown(QPointF position) override;
    void leftMouseUp(QPointF position) override;
    void rightMouseDown(QPointF position) override;
    void rightMouseUp(QPointF position) override;
    void mouseMove(QPointF position) override;
    void leftMouseDragged(QPointF position) override;
    void rightMouseDragged(QPointF position) override;
    void mouseWheelMove() override;

private:
    // Neither is awaited: a hook that cannot be installed only means no events arrive.
    void addMouseListen();
    void addKeyDownListen();
};
