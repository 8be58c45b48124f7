/*
 * Sends the settings panel's usage events through EventTracker, each under its own event name with
 * its arguments as named fields. It also finds the open book's display name for those events. Each
 * sender is one stateless call; readingBookName asks the registry for the reader data and reads
 * the current book's info.
 */
#include "business/home/main/modules/settings/SettingsDot.h"

#include "base/track/EventTracker.h"
#include "business/home/main/base/model/BookDataModel.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "business/home/main/modules/reader/viewModel/ReaderDataInterface.h"
#include "framework/bind/BaseChangeNotifier.h"
#include "framework/bind/BusinessDelegator.h"

// `ev` goes under "ev", the table JSON under "od" and the book name under "oid"; the other senders
// reuse these field names.
void SettingsDot::evtkSetShortcutInSetting(const QString &ev, const QString &shortcutJson,
                                           const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.set.set_shortcut.book-0607"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("od"), shortcutJson},
                         {QStringLiteral("oid"), bookName}});
}

void SettingsDot::evtkSetThemeInSetting(const QString &themeName, const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.set.set_theme.book-0607"),
                        {{QStringLiteral("od"), themeName}, {QStringLiteral("oid"), bookName}});
}

void SettingsDot::evtkSetReadInSetting(const QString &ev, const QString &settingsJson, const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.set.set_read.book-0607"),
                        {{QStringLiteral("ev"), ev},
                         {QStringLiteral("od"), settingsJson},
                         {QStringLiteral("oid"), bookName}});
}

void SettingsDot::evtkClickVoiceAllInSetting(const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.click.click_voice_all.book-0607"),
                        {{QStringLiteral("oid"), bookName}});
}

void SettingsDot::evtkClickVoiceInSetting(const QString &voiceId, const QString &bookName)
{
    EventTracker::track(QStringLiteral("setting.click.click_voice.book-0607"),
                        {{QStringLiteral("od"), voiceId}, {QStringLiteral("oid"), bookName}});
}

// The new rate goes under "od" and the old one under "og", so both rates of one choice travel in
// one event; the speaker id goes under "ot".
void SettingsDot::evtkChooseSpeedInSetting(const QString &newRate, const QString &oldRate,
                                           const QString &bookName, const QString &speakerId)
{
    EventTracker::track(QStringLiteral("setting.choose.choose_speed.book-0607"),
                        {{QStringLiteral("od"), newRate},
                         {QStringLiteral("og"), oldRate},
                         {QStringLiteral("oid"), bookName},
                         {QStringLiteral("ot"), speakerId}});
}

// The one sender with no fields at all, not even a book name.
void SettingsDot::evtkClickSignInInSetting()
{
    EventTracker::track(QStringLiteral("setting.click.click_sign_in.book-0607"));
}

// Each step may come back empty: no registry, no reader data interface, no current book or no book
// info all end in "" rather than a null dereference.
QString SettingsDot::readingBookName(BusinessDelegator *registry)
{
    ReaderDataInterface *reader = registry ? registry->dispatchInterface<ReaderDataInterface>() : nullptr;
    const std::shared_ptr<BookDataModel> book = reader ? reader->getCurrentReadBookData() : nullptr;
    if (!book || !book->bookInfo)
        return QString();
    // A set custom name wins even when it is empty, since value_or looks only at whether it is
    // set; a book with neither name gives "".
    return book->bookInfo->customName.value_or(book->bookInfo->name.value_or(QString()));
}
