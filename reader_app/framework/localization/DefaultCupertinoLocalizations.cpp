/*
 * Texts are looked up in a static two-level table, by language code and then by key, built once on
 * first use.
 */
#include "framework/localization/DefaultCupertinoLocalizations.h"

#include <QHash>

namespace {

using Table = QHash<QString, QHash<QString, QString>>;

const Table &table()
{
    // This is a function-local static, initialised on the first call and shared by every instance.
    static const Table texts = {
        {QStringLiteral("en"),
         {{QStringLiteral("alert"), QStringLiteral("Alert")},
          {QStringLiteral("copy"), QStringLiteral("Copy")},
          {QStringLiteral("paste"), QStringLiteral("Paste")},
          {QStringLiteral("cut"), QStringLiteral("Cut")},
          {QStringLiteral("selectAll"), QStringLiteral("Select all")},
          {QStringLiteral("today"), QStringLiteral("today")}}},
        {QStringLiteral("zh"),
         {{QStringLiteral("alert"), QStringLiteral("警告")},
          {QStringLiteral("copy"), QStringLiteral("复制")},
          {QStringLiteral("paste"), QStringLiteral("粘贴")},
          {QStringLiteral("cut"), QStringLiteral("剪切")},
          {QStringLiteral("selectAll"), QStringLiteral("选择全部")},
          {QStringLiteral("today"), QStringLiteral("今天")}}},
    };
    return texts;
}

} // namespace

// The code is stored as given. Nothing checks it here; get resolves it against the table at each
// lookup.
DefaultCupertinoLocalizations::DefaultCupertinoLocalizations(QString languageCode)
    : _languageCode(std::move(languageCode))
{
}

QString DefaultCupertinoLocalizations::get(const QString &key) const
{
    // constFind looks the code up without inserting into the static table.
    const auto language = table().constFind(_languageCode);
    // Either row reaches `texts` as a temporary copy bound to the const reference, which keeps it
    // alive until the return.
    const auto &texts = language != table().constEnd() ? *language : table()[QStringLiteral("en")];
    return texts.value(key);
}
