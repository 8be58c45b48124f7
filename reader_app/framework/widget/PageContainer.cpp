#include "framework/widget/PageContainer.h"

#include "framework/utils/Console.h"
#include "framework/widget/PageContainerState.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

PageContainer::PageContainer(WindowManager &windowManager, QObject *parent)
    : QObject(parent)
    , _state(new PageContainerState(windowManager, this))
{
}

PageContainer::~PageContainer()
{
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
    _state->setMounted(true);
    return true;
}
