#pragma once

#include <QObject>
#include <QVariantMap>

class QQmlEngine;

// What the image view asks of C++: how to show a source. Made once per engine, when it also
// gives the engine the image view's cached network access unless the engine has its own.
class EasyImageSupport : public QObject {
    Q_OBJECT

public:
    explicit EasyImageSupport(QQmlEngine *engine, QObject *parent = nullptr);

    // {"kind": "empty" | "network" | "asset" | "other", "url": text}.
    Q_INVOKABLE QVariantMap classify(const QString &source) const;
};
