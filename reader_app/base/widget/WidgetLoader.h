#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

class QQuickItem;

// Makes the shared widgets' views on a layer of a running view tree, with the layer's engine.
class WidgetLoader {
public:
    // The folder the widget views are read from (the application's resources unless a test
    // points it at the sources).
    static QUrl baseUrl();
    static void setBaseUrl(const QUrl &url);

    // The view of `fileName`, parented to `layer` and drawn on it; null (and logged) when the
    // layer is in no engine or the view fails to build.
    static QQuickItem *create(QQuickItem *layer, const QString &fileName,
                              const QVariantMap &properties);
};
