#pragma once

// Shared by the widget tests: a window on the offscreen platform with a page-like root whose
// overlay layer is the context that alerts, toasts and dialogs open on.

#include "base/widget/WidgetLoader.h"
#include "base/widget/WidgetQmlTypes.h"
#include "business/home/main/base/theme/AppThemeViewModel.h"
#include "business/home/main/base/theme/ThemeQmlTypes.h"
#include "framework/bind/AppProviders.h"
#include "framework/core/BasePageState.h"
#include "framework/core/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

class WidgetViewHost {
public:
    static QString widgetFolder()
    {
        return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(
            QStringLiteral("../../reader_app/base/widget"));
    }

    WidgetViewHost()
    {
        Preferences::useFile(_dir.filePath(QStringLiteral("preferences.json")));
        ThemeQmlTypes::registerTypes();
        AppProviders::declare<AppThemeViewModel>([] { return new AppThemeViewModel(); });
        WidgetQmlTypes::registerTypes();
        WidgetLoader::setBaseUrl(QUrl::fromLocalFile(widgetFolder() + QStringLiteral("/")));
        window.resize(800, 600);
        window.show();
    }
    ~WidgetViewHost()
    {
        root.reset();
        flush();
        AppProviders::reset();
    }

    // `body` goes inside an 800 x 600 root under the overlay layer.
    bool load(const QByteArray &body = {})
    {
        const QByteArray source = QByteArrayLiteral("import QtQuick\nimport Quorvel.Widgets\nimport \"")
                                  + QUrl::fromLocalFile(widgetFolder()).toString().toUtf8()
                                  + QByteArrayLiteral("\"\nItem {\n width: 800; height: 600\n") + body
                                  + QByteArrayLiteral(
                                      "\n Item { objectName: \"overlay\"; anchors.fill: parent; z: 100 }\n}\n");
        QQmlComponent component(&engine);
        component.setData(source, QUrl::fromLocalFile(widgetFolder() + QStringLiteral("/TestRoot.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            ADD_FAILURE() << component.errorString().toStdString();
            return false;
        }
        root->setParentItem(window.contentItem());
        state.setOverlayLayer(root->findChild<QQuickItem *>(QStringLiteral("overlay")));
        QCoreApplication::processEvents();
        return true;
    }

    // Every item of that name in the visual tree under `under` (delegates included).
    QList<QQuickItem *> findAll(const char *name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> found;
        QList<QQuickItem *> open{under ? under : root.get()};
        while (!open.isEmpty()) {
            QQuickItem *item = open.takeFirst();
            if (item->objectName() == QLatin1String(name))
                found.append(item);
            open.append(item->childItems());
        }
        return found;
    }
    template <typename T = QQuickItem>
    T *find(const char *name, QQuickItem *under = nullptr) const
    {
        const QList<QQuickItem *> found = findAll(name, under);
        return found.isEmpty() ? nullptr : qobject_cast<T *>(found.first());
    }

    // Every image the view names under `under` is a drawn asset that loads; none is left blank.
    void expectImagesLoaded(QQuickItem *under, const QStringList &names) const
    {
        QStringList loaded;
        for (QQuickItem *image : findAll("easyImage", under)) {
            const QString source = image->property("source").toUrl().fileName();
            EXPECT_EQ(image->property("status").toInt(), 1) << source.toStdString();
            loaded.append(source);
        }
        for (const QString &name : names)
            EXPECT_TRUE(loaded.contains(name)) << name.toStdString() << " not shown";
    }

    QPointF centreOf(QQuickItem *item) const
    {
        // Positioners lay out on the next frame.
        QCoreApplication::processEvents();
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, window.mapToGlobal(at), button, buttons, Qt::NoModifier);
        // Apart in time, so no press is taken for the second of a double click.
        _stamp += type == QEvent::MouseButtonPress ? 1000 : 10;
        event.setTimestamp(_stamp);
        QGuiApplication::sendEvent(&window, &event);
    }

    // Keys typed into what has the keyboard, a character (a code point) a key; a line break is Return.
    void typeKeys(const QString &text)
    {
        for (const char32_t c : text.toUcs4()) {
            const bool lineBreak = c == U'\n';
            const QString one = lineBreak ? QStringLiteral("\r") : QString::fromUcs4(&c, 1);
            const int key = lineBreak ? int(Qt::Key_Return) : 0;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, one);
            QGuiApplication::sendEvent(&window, &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, one);
            QGuiApplication::sendEvent(&window, &up);
        }
    }

    // A wheel turned by `angleDelta` (120 a notch; negative y is down) over `at`.
    void wheel(QPointF at, QPoint angleDelta)
    {
        QWheelEvent event(at, window.mapToGlobal(at), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // A flickable takes no turn without time since its last one.
        _stamp += 100;
        event.setTimestamp(_stamp);
        QGuiApplication::sendEvent(&window, &event);
    }

    // The caret of the text field `field` lies wholly inside what the field shows of its text.
    bool caretShown(QQuickItem *field) const
    {
        QQuickItem *edit = find("textEdit", field);
        QQuickItem *view = find("textView", field);
        if (!edit || !view)
            return false;
        const QRectF caret = edit->property("cursorRectangle").toRectF();
        const QRectF shown = edit->mapRectFromItem(view, QRectF(0, 0, view->width(), view->height()));
        return shown.top() <= caret.top() && caret.bottom() <= shown.bottom() && shown.left() <= caret.left()
            && caret.left() + 1 <= shown.right();
    }

    // Lets closed dialogs go.
    static void flush()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    QTemporaryDir _dir;
    quint64 _stamp = 1000;

public:
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    BasePageState state;
};
