#include "business/home/main/modules/speech/SpeechDot.h"

#include "base/track/EventTracker.h"
#include "business/home/main/modules/reader/utils/ReaderDot.h"
#include "framework/utils/Console.h"
#include "keyboard_plugin/KeyboardPlugin.h"

#include <exception>

void SpeechDot::evtkClickReadbookInApp(const QString &ev, const std::optional<QString> &oid)
{
    EventTracker::track(QStringLiteral("app.click.click_readbook.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("oid"), oid.value_or(QString())}});
}

QCoro::Task<void> SpeechDot::shortcutDot(QStringList actionId, std::optional<QString> bookName,
                                         ShortcutModel table)
{
    // The last item bound to the action decides which keys are pressed for it now.
    QStringList keys;
    for (const ShortcutItemModel &item : std::as_const(table.shortcut)) {
        if (item.defaultFlagKeyCode == actionId)
            keys = item.effectiveKeyCode();
    }
    QStringList names;
    try {
        QCoro::Task<QStringList> naming = KeyboardPlugin::instance().getReadableString({keys});
        names = co_await std::move(naming);
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[TTS]:shortcut names unavailable: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // The same event as the reader's shortcuts.
    ReaderDot::evtkClickShortcutInApp(actionId.join(QLatin1Char(',')), names.join(QString()),
                                      bookName.value_or(QString()));
}
