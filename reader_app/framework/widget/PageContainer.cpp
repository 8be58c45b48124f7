#include "framework/widget/PageContainer.h"

#include "framework/utils/Console.h"
#include "framework/widget/PageContainerState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

PageContainer::PageContainer(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , _state(new PageContainerState(windowManager, this))
{
    // Once the press that was taken is let go of by the event that took it; the views may be
    // in the middle of delivering it.
    connect(_state, &PageContainerState::pressTaken, this, [this] {
        const quint64 press = _state->pressSerial();
        QMetaObject::invokeMethod(
            this,
            [this, press] {
                if (_state->pressSerial() == press)
                    _releaseInViews();
            },
            Qt::QueuedConnection);
    });
}

PageContainer::~PageContainer()
{
    if (_window)
        _window->removeEventFilter(this);
    delete _root;
}

QQuickItem *PageContainer::rootItem() const
{
    return _root;
}

bool PageContainer::mount(QQmlEngine &engine, QQuickWindow *window)
{
    if (_root || !window)
        return _root != nullptr;
    const QUrl url = _state->qmlBaseUrl().resolved(QUrl(QStringLiteral("framework/widget/PageContainer.qml")));
    QQmlComponent component(&engine, url);
    auto *context = new QQmlContext(engine.rootContext(), window->contentItem());
    context->setContextProperty(QStringLiteral("pageContainer"), _state);
    QObject *made = component.beginCreate(context);
    auto *root = qobject_cast<QQuickItem *>(made);
    if (!root) {
        Console::log(QStringLiteral("[PageContainer] the view could not be made: ")
                     + component.errorString().trimmed());
        if (made) {
            component.completeCreate();
            delete made;
        }
        delete context;
        return false;
    }
    // Owned by the window: the views go when the window goes.
    root->setParent(window->contentItem());
    root->setParentItem(window->contentItem());
    component.completeCreate();
    _root = root;
    _window = window;
    window->installEventFilter(this);
    _state->setMounted(true);
    return true;
}

bool PageContainer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _window || _releasing)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            _pressDevice = mouse->pointingDevice();
            _state->pointerPressed(mouse->scenePosition(), mouse->globalPosition());
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        _state->pointerMoved(mouse->globalPosition(), mouse->buttons().testFlag(Qt::LeftButton));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            _state->pointerReleased();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void PageContainer::_releaseInViews()
{
    if (!_window)
        return;
    const QPointF away(-10000, -10000);
    QMouseEvent release(QEvent::MouseButtonRelease, away, away, _window->mapToGlobal(away), Qt::LeftButton,
                        Qt::NoButton, QGuiApplication::keyboardModifiers(),
                        _pressDevice ? _pressDevice.data() : QPointingDevice::primaryPointingDevice());
    _releasing = true;
    // As when another window takes the pointer: the views drop their hold of it without a
    // click (a press held counts as over its control until a move says otherwise), and then
    // the release ends the press for those that only watched it.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(_window, &deactivate);
    QCoreApplication::sendEvent(_window, &release);
    if (_window->isActive()) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(_window, &activate);
    }
    _releasing = false;
}
