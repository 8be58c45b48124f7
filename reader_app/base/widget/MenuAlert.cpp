#include "base/widget/MenuAlert.h"

#include "base/widget/DialogHandle.h"
#include "base/widget/WidgetLoader.h"
#include "framework/core/TimeSource.h"
#include "framework/utils/Console.h"

#include <QQmlEngine>
#include <QQuickItem>

MenuAlert &MenuAlert::instance()
{
    static MenuAlert menu;
    return menu;
}

QQuickItem *MenuAlert::openMenu() const
{
    return _open ? _open->dialog() : nullptr;
}

void MenuAlert::showMenuAlert(QQuickItem *context, const QStringList &items, QPointF offset,
                              std::function<void(int)> clickCallBack, Options options)
{
    if (_isDialogShowing) {
        if (_open)
            _open->close();
        _isDialogShowing = false;
        return;
    }
    // Over the whole view tree of the caller: its outermost item that is in the engine. Items
    // made by C++ on the way (a list's content item) are passed over, or a menu opened from a
    // list row would stay inside that row, under its neighbours and clipped with the list.
    QQuickItem *layer = nullptr;
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (qmlEngine(item))
            layer = item;
    }
    if (!layer) {
        Console::log(QStringLiteral("[Menu] no window to open on"));
        if (options.onClosed)
            options.onClosed();
        return;
    }
    // Over a page of text a see-through menu is unreadable: the colour is drawn solid.
    options.bgColor.setAlphaF(1.0);
    _isDialogShowing = true;
    QPointer<QQuickItem> owner(context);
    auto *handle = new DialogHandle(
        [owner, callBack = std::move(clickCallBack)](const QVariant &index) {
            // Runs once the menu has gone, so a dialog it opens lies over the page; never for a
            // caller that has gone meanwhile.
            TimeSource::current().startTimer(kItemCallbackDelayMs, false,
                                             [owner, callBack, chosen = index.toInt()] {
                                                 if (owner && callBack)
                                                     callBack(chosen);
                                             });
        },
        [this, onClosed = std::move(options.onClosed)] {
            _isDialogShowing = false;
            if (onClosed)
                onClosed();
        });
    QQuickItem *menu = WidgetLoader::create(
        layer, QStringLiteral("MenuAlertView.qml"),
        {{QStringLiteral("handle"), QVariant::fromValue<QObject *>(handle)},
         {QStringLiteral("items"), items},
         {QStringLiteral("offset"), offset},
         {QStringLiteral("bgColor"), options.bgColor},
         {QStringLiteral("textColor"), options.textColor},
         {QStringLiteral("textSize"), options.textSize}});
    if (!menu) {
        handle->close();
        delete handle;
        return;
    }
    handle->attach(menu);
    _open = handle;
}

void MenuAlert::showMenuAlert(QQuickItem *context, const QStringList &items, QPointF offset,
                              const QJSValue &clickCallBack, const QColor &bgColor,
                              const QColor &textColor, int textSize)
{
    Options options;
    options.bgColor = bgColor;
    options.textColor = textColor;
    options.textSize = textSize;
    showMenuAlert(context, items, offset,
                  [clickCallBack](int index) {
                      if (clickCallBack.isCallable())
                          QJSValue(clickCallBack).call({index});
                  },
                  std::move(options));
}
