/*
 * Shows a file dialog for the given extensions without blocking and hands back the chosen paths as
 * a coroutine result. A shared QPromise links the dialog's signals to the awaited QFuture:
 * finished or destroyed, whichever comes first, fills it, and the other finds it finished. Without
 * a QApplication no dialog is shown and an empty list is returned.
 */
#include "business/home/main/modules/fileManage/DesktopFilePicker.h"

#include "framework/core/QtWindowManager.h"
#include "framework/utils/Console.h"

#include <QApplication>
#include <QCoroFuture>
#include <QFileDialog>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QQuickWindow>

#include <memory>

// Each extension gives a lower-case and an upper-case pattern: "text" with {"txt", "Epub"} gives
// "text (*.txt *.TXT *.epub *.EPUB)".
QString DesktopFilePicker::nameFilter(const QString &label, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

QCoro::Task<QStringList> DesktopFilePicker::pickFiles(QString label, QStringList extensions)
{
    // QFileDialog is a widget and needs a QApplication, not only a GUI application.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        Console::log(QStringLiteral("[FilePicker] no widget application, no dialog"));
        co_return QStringList();
    }
    // Deleted later: the answer arrives inside the dialog's own signal.
    QPointer<QFileDialog> dialog = new QFileDialog();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(label, extensions));
    // Above the application's window, and modal to it.
    dialog->winId();
    if (QQuickWindow *window = QtWindowManager::instance().window()) {
        if (QWindow *handle = dialog->windowHandle())
            handle->setTransientParent(window);
    }

    auto promise = std::make_shared<QPromise<QStringList>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, dialog](int result) {
        if (promise->future().isFinished())
            return;
        promise->addResult(result == QDialog::Accepted && dialog ? dialog->selectedFiles() : QStringList());
        promise->finish();
    });
    // Answers an empty list if the dialog goes before finished has answered, so the await cannot
    // hang.
    QObject::connect(dialog, &QObject::destroyed, [promise] {
        if (promise->future().isFinished())
            return;
        promise->addResult(QStringList());
        promise->finish();
    });
    dialog->open();

    QFuture<QStringList> future = promise->future();
    co_await future;
    // A future with no result reads as cancelled.
    const QStringList paths = future.resultCount() > 0 ? future.result() : QStringList();
    if (paths.isEmpty())
        Console::log(QStringLiteral("[FilePicker] cancelled"));
    else
        Console::log(QStringLiteral("[FilePicker] chosen: %1").arg(paths.size()));
    co_return paths;
}
