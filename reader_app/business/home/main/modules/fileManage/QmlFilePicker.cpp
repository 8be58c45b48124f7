/*
 * Shows a QML file dialog on the window's first content child and turns its answer into the
 * coroutine's result. A shared QPromise is finished by whichever DialogHandle callback fires
 * first, and pickFiles awaits the promise's future. The result is an empty list when there is no
 * window or layer, when the dialog cannot be created, or when the dialog is cancelled.
 */
#include "business/home/main/modules/fileManage/QmlFilePicker.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "framework/core/QtWindowManager.h"
#include "framework/utils/Console.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace {

// The first view item of the window: it lives in the engine the dialog needs.
QQuickItem *dialogLayer()
{
    // Gives null when there is no window, when the window has no content item, or when that item
    // has no children.
    QQuickWindow *window = QtWindowManager::instance().window();
    if (!window || !window->contentItem())
        return nullptr;
    const QList<QQuickItem *> children = window->contentItem()->childItems();
    return children.isEmpty() ? nullptr : children.first();
}

} // namespace

QCoro::Task<QStringList> QmlFilePicker::pickFiles(QString label, QStringList extensions)
{
    QQuickItem *layer = dialogLayer();
    if (!layer) {
        Console::log(QStringLiteral("[FilePicker] no window, dropped"));
        co_return QStringList();
    }
    // Either letter case of each extension.
    QStringList patterns;
    // Example: label "Books" with extensions ["epub"] gives the filter "Books (*.epub *.EPUB)".
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower()
                 << QStringLiteral("*.") + extension.toUpper();
    const QString filter = QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));

    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    const auto finish = [promise](const QStringList &paths) {
        // Only the first call adds a result, so a second callback after an answer cannot add
        // another one or finish the promise again.
        if (promise->future().isFinished())
            return;
        promise->addResult(paths);
        promise->finish();
    };
    auto *handle = new DialogHandle(
        [finish](const QVariant &answer) {
            QStringList paths;
            // A URL that is not a local file gives an empty path and is dropped.
            for (const QVariant &url : answer.toList()) {
                const QString path = url.toUrl().toLocalFile();
                if (!path.isEmpty())
                    paths.append(path);
            }
            finish(paths);
        },
        [finish] { finish({}); });
    QQuickItem *dialog = WidgetLoader::create(
        layer, QStringLiteral("../../business/home/main/modules/fileManage/FilePickerDialog.qml"),
        {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
         {QStringLiteral("nameFilters"), QStringList{filter}}});
    if (!dialog) {
        // The handle was never attached to a dialog, so it is deleted here.
        delete handle;
        co_return QStringList();
    }
    handle->attach(dialog);
    QFuture<QStringList> future = promise->future();
    co_await future;
    // Checks the result count so that result() is never read from a future that finished without
    // one.
    co_return future.resultCount() > 0 ? future.result() : QStringList();
}
