/*
 * Gives QML a classifier for image sources. On construction it also gives the engine the one
 * shared, cached network factory, but only when the engine has no factory of its own.
 */
#include "base/image/EasyImageSupport.h"

#include "base/image/EasyImageNetworkFactory.h"
#include "base/image/EasyImageSource.h"

#include <QQmlEngine>

EasyImageSupport::EasyImageSupport(QQmlEngine *engine, QObject *parent) : QObject(parent)
{
    // One factory for the whole process; the engines keep only a pointer to it.
    static EasyImageNetworkFactory factory;
    if (engine && !engine->networkAccessManagerFactory())
        engine->setNetworkAccessManagerFactory(&factory);
}

QVariantMap EasyImageSupport::classify(const QString &source) const
{
    const EasyImageSource image = EasyImageSource::classify(source);
    // Indexed by the Kind value, so this order must follow the enum's declaration order.
    static const char *const kNames[] = {"empty", "network", "asset", "other"};
    return {{QStringLiteral("kind"), QString::fromLatin1(kNames[int(image.kind)])},
            {QStringLiteral("url"), image.url}};
}
