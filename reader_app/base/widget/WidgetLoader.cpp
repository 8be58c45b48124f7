/*
 * Builds QML views from the widget folder onto a layer of a running scene. create resolves the
 * file against a base URL held in a function-local static, which setBaseUrl can repoint. It builds
 * the component in the layer's engine and context and hands the item to the layer. openDialog does
 * this on the current page's overlay and ties the result to a DialogHandle.
 */
#include "base/widget/WidgetLoader.h"

#include "base/widget/DialogHandle.h"
#include "framework/core/BasePageState.h"
#include "framework/core/GlobalContext.h"
#include "framework/utils/Console.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

QUrl &base()
{
    static QUrl url(QStringLiteral("qrc:/Quorvel/Reader/base/widget/"));
    return url;
}

} // namespace

QUrl WidgetLoader::baseUrl()
{
    return base();
}

void WidgetLoader::setBaseUrl(const QUrl &url)
{
    base() = url;
}

DialogHandle *WidgetLoader::openDialog(const QString &fileName, QObject *viewModel,
                                      DialogHandle *handle, const QString &logPrefix)
{
    BasePageState *context = GlobalContext::get();
    QQuickItem *layer = context ? context->overlayLayer() : nullptr;
    if (!layer) {
        Console::log(logPrefix + QStringLiteral(" no context, dialog dropped"));
        // The handle is deleted on every failure, so the caller keeps it only when it comes back.
        delete handle;
        return nullptr;
    }
    QQuickItem *dialog = create(layer, fileName,
                                {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
                                 {QStringLiteral("viewModel"), QVariant::fromValue<QObject *>(viewModel)}});
    if (!dialog) {
        delete handle;
        return nullptr;
    }
    handle->attach(dialog);
    return handle;
}

QQuickItem *WidgetLoader::create(QQuickItem *layer, const QString &fileName,
                                 const QVariantMap &properties)
{
    QQmlEngine *engine = layer ? qmlEngine(layer) : nullptr;
    if (!engine) {
        Console::log(QStringLiteral("[Widget] no view tree for ") + fileName);
        return nullptr;
    }
    QQmlComponent component(engine, base().resolved(QUrl(fileName)));
    // Qt 6.4 crashes when asked to create from a component that failed to load.
    if (!component.isReady()) {
        Console::log(QStringLiteral("[Widget] cannot load ") + fileName + QStringLiteral(": ")
                     + component.errorString());
        return nullptr;
    }
    // Built in the layer's context, so the view sees the layer's context properties; the given
    // properties are set before the component completes.
    QObject *object = component.createWithInitialProperties(properties, qmlContext(layer));
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        Console::log(QStringLiteral("[Widget] cannot build ") + fileName + QStringLiteral(": ")
                     + component.errorString());
        delete object;
        return nullptr;
    }
    // C++ ownership keeps the JavaScript collector off the item; the QObject parent deletes it
    // with the layer, and the parent item draws it there.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(layer);
    item->setParentItem(layer);
    return item;
}
