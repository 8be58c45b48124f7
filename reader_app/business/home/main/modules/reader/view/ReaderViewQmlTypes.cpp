#include "business/home/main/modules/reader/view/ReaderViewQmlTypes.h"

#include "base/widget/WidgetQmlTypes.h"
#include "business/home/main/modules/reader/view/ReaderParagraphItem.h"
#include "business/home/main/modules/reader/view/ReaderParagraphListModel.h"

#include <QCoreApplication>
#include <QtQml/qqml.h>

void ReaderViewQmlTypes::registerTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The page lists are the shared widgets' positioned lists.
    WidgetQmlTypes::registerTypes();
    constexpr const char *kUri = "Quorvel.ReaderView";
    qmlRegisterType<ReaderParagraphListModel>(kUri, 1, 0, "ReaderParagraphListModel");
    qmlRegisterType<ReaderParagraphItem>(kUri, 1, 0, "ReaderParagraphItem");
}

// At start, so every engine of the process knows the module before its first view is made.
static void registerReaderViewQmlTypes()
{
    ReaderViewQmlTypes::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerReaderViewQmlTypes)
