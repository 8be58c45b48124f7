#include "business/home/main/modules/fileManage/BookFileRecords.h"

#include "business/home/main/base/model/BookInfoModel.h"
#include "framework/core/Preferences.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kPrefix = QStringLiteral("kBookInfoModelPrefixKey-");

QString samePathForm(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QStringList BookFileRecords::bookNames()
{
    QStringList names = Preferences::instance().getStringList(QStringLiteral("kBookListKey"))
                            .value_or(QStringList());
    for (QString &name : names)
        name.remove(kPrefix);
    return names;
}

QStringList BookFileRecords::localPaths(const QString &name)
{
    const std::optional<QByteArray> json = Preferences::instance().getUtf8(kPrefix + name);
    if (!json)
        return {};
    try {
        const auto book = BookInfoModel::fromJsonText(*json);
        return book && book->localPathList ? *book->localPathList : QStringList();
    } catch (...) {
        // An unreadable description proves no ownership.
        return {};
    }
}

QStringList BookFileRecords::recordedPaths()
{
    QStringList paths;
    for (const QString &name : bookNames())
        paths += localPaths(name);
    return paths;
}

std::optional<QString> BookFileRecords::ownerOf(const QString &path)
{
    const QString wanted = samePathForm(path);
    for (const QString &name : bookNames()) {
        for (const QString &recorded : localPaths(name)) {
            if (samePathForm(recorded) == wanted)
                return name;
        }
    }
    return std::nullopt;
}
