/*
 * Sends the reader's tracking events. Scrolling is measured in paragraphs from an anchor, a change
 * of double-page mode is reported after a debounce and only when it differs from the last mode
 * reported, and shortcut use is reported with key names from the keyboard plugin. Each evtk method
 * sends one named event with its fields.
 */
#include "business/home/main/modules/reader/utils/ReaderDot.h"

#include "base/track/EventTracker.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"
#include "keyboard_plugin/KeyboardPlugin.h"

#include <exception>

ReaderDot::ReaderDot() = default;

ReaderDot::~ReaderDot() = default;

void ReaderDot::scrollDot(int topParagraphIndex, const QString &bookId,
                          std::optional<bool> speechPlaying)
{
    // A repeat of the same top paragraph is ignored.
    if (lastScrollIndex == topParagraphIndex)
        return;
    lastScrollIndex = topParagraphIndex;
    // The first scroll only sets the anchor and sends nothing.
    if (!turningAnchorIndex) {
        turningAnchorIndex = topParagraphIndex;
        return;
    }
    const int moved = topParagraphIndex - *turningAnchorIndex;
    // A move of fewer than kScrollTurnParagraphs either way sends nothing and leaves the anchor in
    // place, so small moves add up until their total reaches the threshold.
    if (moved > -kScrollTurnParagraphs && moved < kScrollTurnParagraphs)
        return;
    // `ev` is "1" when the index grew and "0" when it shrank. `og` counts unknown speech state as
    // not playing.
    evtkClickTurningInApp(moved > 0 ? QStringLiteral("1") : QStringLiteral("0"),
                          QStringLiteral("2"),
                          speechPlaying.value_or(false) ? QStringLiteral("1") : QStringLiteral("0"),
                          bookId);
    // The anchor moves to the paragraph the report was sent from.
    turningAnchorIndex = topParagraphIndex;
}

void ReaderDot::doubleModeDot(bool doubleMode, const QString &bookId)
{
    // The remembered mode changes only when a report goes out, so a call back to it leaves a
    // pending report of the other mode in place.
    if (lastDoubleMode == doubleMode)
        return;
    // The delayed lambda captures `this`. Once this object is destroyed the weak pointer expires,
    // and the lambda returns without touching it.
    std::weak_ptr<int> alive = _lifetime;
    DebounceUtil::debounce(kDoubleModeTrackTag, kDoubleModeTrackDelayMs,
                           [this, alive, doubleMode, bookId] {
                               if (alive.expired())
                                   return;
                               // The report carries the mode this call was given ("2" for double,
                               // "1" for single), and lastDoubleMode changes only when the report
                               // actually goes out.
                               evtkClickDoubleInApp(doubleMode ? QStringLiteral("2")
                                                               : QStringLiteral("1"),
                                                    bookId);
                               lastDoubleMode = doubleMode;
                           });
}

// The parameters are taken by value, so they stay valid across the co_await below.
QCoro::Task<void> ReaderDot::shortcutDot(QStringList actionCodes, QString bookId,
                                         ShortcutModel table)
{
    // The last item bound to the action decides which keys are pressed for it now.
    QStringList keys;
    // When no item matches the action, `keys` stays empty.
    for (const ShortcutItemModel &item : std::as_const(table.shortcut)) {
        if (item.defaultFlagKeyCode == actionCodes)
            keys = item.effectiveKeyCode();
    }
    // Example: action codes ["a","b"] give the od "a,b".
    const QString od = actionCodes.join(QLatin1Char(','));
    QStringList names;
    try {
        QCoro::Task<QStringList> naming = KeyboardPlugin::instance().getReadableString({keys});
        names = co_await naming;
    } catch (const std::exception &e) {
        Console::log(QStringLiteral("[ReaderViewModel] shortcut names unavailable: ")
                     + QString::fromUtf8(e.what()));
        co_return;
    }
    // The readable key names are joined with no separator.
    evtkClickShortcutInApp(od, names.join(QString()), bookId);
}

void ReaderDot::evtkClickTurningInApp(const QString &ev, const QString &od, const QString &og,
                                      const QString &oid)
{
    EventTracker::track(QStringLiteral("app.click.click_turning.book-0721"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("od"), od},
                         {QStringLiteral("og"), og},
                         {QStringLiteral("oid"), oid}});
}

void ReaderDot::evtkClickDoubleInApp(const QString &ev, const QString &oid)
{
    EventTracker::track(QStringLiteral("app.click.click_double.book-0607"),
                        {{QStringLiteral("ev"), ev}, {QStringLiteral("oid"), oid}});
}

void ReaderDot::evtkClickShortcutInApp(const QString &od, const QString &og, const QString &oid)
{
    EventTracker::track(QStringLiteral("app.click.click_shortcut.book-0607"),
                        {{QStringLiteral("od"), od},
                         {QStringLiteral("og"), og},
                         {QStringLiteral("oid"), oid}});
}

void ReaderDot::evtkClickChapterInBookshelf(const QString &od, const QString &og,
                                            const QString &oid)
{
    EventTracker::track(QStringLiteral("bookshelf.click.click_chapter.book-0607"),
                        {{QStringLiteral("od"), od},
                         {QStringLiteral("og"), og},
                         {QStringLiteral("oid"), oid}});
}
