#pragma once

#include "business/home/main/modules/settings/model/ShortcutModel.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The reader's usage events: page turns by click, shortcut and scrolling, the page mode, the
// page-turning shortcuts and the opening of a chapter from the chapter list. The reader view
// model owns one instance, which remembers what the scroll and page-mode reports need; the
// event functions themselves keep no state. UI thread only.
class ReaderDot {
public:
    static inline const QString kDoubleModeTrackTag = QStringLiteral("kDoubleModeTrack");
    static constexpr qint64 kDoubleModeTrackDelayMs = 500;
    // Paragraphs the top must move from the last counted turn for scrolling to count another.
    static constexpr int kScrollTurnParagraphs = 10;

    ReaderDot();
    ~ReaderDot();
    ReaderDot(const ReaderDot &) = delete;
    ReaderDot &operator=(const ReaderDot &) = delete;

    // The top paragraph index at which the last scroll page turn was counted.
    std::optional<int> turningAnchorIndex;
    // The top paragraph index last passed to `scrollDot`.
    std::optional<int> lastScrollIndex;
    // The page mode last reported by `doubleModeDot`.
    std::optional<bool> lastDoubleMode;

    // Counts one page turn by scrolling for every ten or more paragraphs moved from the place of
    // the last counted one; the first position only sets the place.
    void scrollDot(int topParagraphIndex, const QString &bookId, std::optional<bool> speechPlaying);
    // Reports a page mode other than the one reported last, 500 ms after the last such call.
    void doubleModeDot(bool doubleMode, const QString &bookId);
    // Reports a shortcut (page turning or speech) with the readable text of the keys bound to it now.
    // Completes once the event is queued; a keyboard channel failure is logged and sends nothing.
    static QCoro::Task<void> shortcutDot(QStringList actionCodes, QString bookId, ShortcutModel table);

    // ev: "0" backwards, "1" forwards; od: "1" click, "2" scrolling, "3" shortcut; og: "1" while
    // speech plays or loads.
    static void evtkClickTurningInApp(const QString &ev, const QString &od, const QString &og,
                                      const QString &oid);
    // ev: "2" double-page mode, "1" single-page mode.
    static void evtkClickDoubleInApp(const QString &ev, const QString &oid);
    // od: the action codes joined with ","; og: the readable text of the keys.
    static void evtkClickShortcutInApp(const QString &od, const QString &og, const QString &oid);
    // od: the chapter index; og: the book-wide index of the current paragraph.
    static void evtkClickChapterInBookshelf(const QString &od, const QString &og,
                                            const QString &oid);

private:
    // Lets a pending page-mode report tell whether its owner is still there.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
