#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

class DialogHandle;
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
    // Opens the view `fileName` (relative to the base URL) as a dialog of `viewModel` on the main
    // page's overlay, with `handle` as its handle. Answers the handle, or null (and `handle`
    // deleted, a line logged with `logPrefix`) when there is no page context or no view.
    static DialogHandle *openDialog(const QString &fileName, QObject *viewModel,
                                    DialogHandle *handle, const QString &logPrefix);

    static QQuickItem *create(QQuickItem *layer, const QString &fileName,
                              const QVariantMap &properties);
};
