/*
 * Reads the book descriptions that the preference store keeps under one prefixed key per book,
 * beside the list of book names, and reports the files they record. bookNames and localPaths read
 * the list and one description; ownerOf walks every listed book's paths in list order.
 * importRecords goes over every prefixed key, sorting recorded files into listed and unlisted,
 * then over the store's value files that no key names. Once a reason for an unread record is kept,
 * no further unlisted files are gathered.
 */
#include "business/home/main/modules/fileManage/BookFileRecords.h"

#include "business/home/main/base/model/BookFiles.h"
#include "business/home/main/base/model/BookInfoModel.h"
#include "framework/core/Preferences.h"

#include <QFile>
#include <QSet>

namespace {

const QString kPrefix = QStringLiteral("kBookInfoModelPrefixKey-");

// The files a description's text records; nothing when it is not a description.
std::optional<QStringList> recorded(const QByteArray &json)
{
    // An empty value counts as a description that records no files, so it never makes a record
    // unread.
    if (json.isEmpty())
        return QStringList();
    try {
        const auto book = BookInfoModel::fromJsonText(json);
        // A parse that yields no book or no path list records nothing; only a thrown error marks
        // the text as not a description.
        return book && book->localPathList ? *book->localPathList : QStringList();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QStringList BookFileRecords::bookNames()
{
    QStringList names = Preferences::instance().getStringList(QStringLiteral("kBookListKey"))
                            .value_or(QStringList());
    // Removes every occurrence of the prefix, so each entry becomes the bare name that localPaths
    // appends to the prefix.
    for (QString &name : names)
        name.remove(kPrefix);
    return names;
}

QStringList BookFileRecords::localPaths(const QString &name)
{
    const std::optional<QByteArray> json = Preferences::instance().getUtf8(kPrefix + name);
    // An unreadable description proves no ownership.
    return json ? recorded(*json).value_or(QStringList()) : QStringList();
}

BookImport::Records BookFileRecords::importRecords()
{
    const Preferences &store = Preferences::instance();
    BookImport::Records records;
    // Only the first reason is kept; later failures leave it as it is.
    const auto unread = [&](const QString &why) {
        if (records.unread.isEmpty())
            records.unread = why;
    };
    // A damaged store counts as unread from the outset, so unlisted keys and value files are
    // skipped while listed ones are still read.
    if (store.damagedAtStart())
        unread(QStringLiteral("the settings file %1 could not be read at start").arg(store.filePath()));
    const QStringList names = bookNames();
    const QSet<QString> listed(names.begin(), names.end());
    for (const QString &key : store.keys()) {
        if (!key.startsWith(kPrefix))
            continue;
        const QString name = key.mid(kPrefix.size());
        const bool isListed = listed.contains(name);
        // A record not read already keeps every file no listed book names.
        if (!isListed && !records.unread.isEmpty())
            continue;
        const std::optional<QByteArray> json = store.getUtf8(key);
        const std::optional<QStringList> paths = json ? recorded(*json) : std::nullopt;
        if (!paths)
            unread(QStringLiteral("the description of %1 cannot be read").arg(name));
        else
            (isListed ? records.listed : records.unlisted) += *paths;
    }
    // The value-file sweep is skipped, and the caller gets the listed paths with the reason.
    if (!records.unread.isEmpty())
        return records;
    for (const QString &file : store.unnamedValueFiles()) {
        QFile in(file);
        const std::optional<QStringList> paths =
            in.open(QIODevice::ReadOnly) ? recorded(in.readAll()) : std::nullopt;
        if (!paths) {
            unread(QStringLiteral("%1 cannot be read").arg(file));
            // The first unreadable value file ends the sweep; the paths gathered before it stay.
            break;
        }
        records.unlisted += *paths;
    }
    return records;
}

std::optional<QString> BookFileRecords::ownerOf(const QString &path)
{
    // Both sides are put into one form, so different spellings of one file match.
    const QString wanted = BookFiles::sameForm(path);
    for (const QString &name : bookNames()) {
        for (const QString &recorded : localPaths(name)) {
            if (BookFiles::sameForm(recorded) == wanted)
                return name;
        }
    }
    return std::nullopt;
}
