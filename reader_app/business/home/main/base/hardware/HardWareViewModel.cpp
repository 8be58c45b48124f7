#include "business/home/main/base/hardware/HardWareViewModel.h"

#include "business/home/main/base/hardware/HardWareViewModelEvent.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "keyboard_plugin/KeyboardPlugin.h"
#include "mouse_plugin/MousePlugin.h"

#include <functional>

namespace {

void forward(const BusinessDelegator *bus, const std::function<void(HardWareViewModelEvent *)> &call)
{
    if (!bus)
        return;
    for (HardWareViewModelEvent *member : bus->dispatchEvent<HardWareViewModelEvent>())
        call(member);
}

} // namespace

HardWareViewModel::HardWareViewModel()
{
    addMouseListen();
    addKeyDownListen();
}

void HardWareViewModel::addMouseListen()
{
    runDetached(MousePlugin::instance().addListenMouseOperation(this),
                QStringLiteral("[HardWare] addListenMouseOperation failed: "));
}

void HardWareViewModel::addKeyDownListen()
{
    runDetached(KeyboardPlugin::instance().addListenKeyboardInput(),
                QStringLiteral("[HardWare] addListenKeyboardInput failed: "));
    KeyboardPlugin::instance().setListener(this);
}

void HardWareViewModel::onKeyboardInput(const QStringList &keyCodes)
{
    forward(delegator(), [&](HardWareViewModelEvent *m) { m->virtualKeyDown(keyCodes); });
}

void HardWareViewModel::leftMouseDown(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->leftMouseDown(); });
}

void HardWareViewModel::leftMouseUp(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->leftMouseUp(); });
}

void HardWareViewModel::rightMouseDown(QPointF position)
{
    forward(delegator(), [&](HardWareViewModelEvent *m) { m->rightMouseDown(position); });
}

void HardWareViewModel::rightMouseUp(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->rightMouseUp(); });
}

void HardWareViewModel::mouseMove(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->mouseMove(); });
}

void HardWareViewModel::leftMouseDragged(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->leftMouseDragged(); });
}

void HardWareViewModel::rightMouseDragged(QPointF)
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->rightMouseDragged(); });
}

void HardWareViewModel::mouseWheelMove()
{
    forward(delegator(), [](HardWareViewModelEvent *m) { m->mouseWheelMove(); });
}
