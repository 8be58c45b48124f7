#include "base/track/DotModel.h"

#include "base/network/MakeUrl.h"

#include <algorithm>

QString DotModel::getDot() const
{
    QString text;
    EventTracker::Params parameters = params.value_or(EventTracker::Params{});
    const bool hasEl = std::any_of(parameters.cbegin(), parameters.cend(),
                                   [](const auto &entry) { return entry.first == QLatin1String("el"); });
    if (!hasEl)
        parameters.append({QStringLiteral("el"), QStringLiteral("user")});

    append(text, QStringLiteral("tid"), tid);
    append(text, QStringLiteral("dt"), QString::number(dt));
    append(text, QStringLiteral("sid"), sid);
    append(text, QStringLiteral("asid"), asid);
    append(text, QStringLiteral("of"), of);
    append(text, QStringLiteral("ec"), ec);
    append(text, QStringLiteral("ea"), ea);
    append(text, QStringLiteral("ct"), ct);
    for (const auto &[key, value] : parameters)
        append(text, key, MakeUrl::valueText(value));
    return text;
}

void DotModel::append(QString &text, const QString &key, const std::optional<QString> &value)
{
    if (key.isEmpty() || !value || value->isEmpty())
        return;
    if (!text.isEmpty())
        text += QLatin1Char('&');
    text += key + QLatin1Char('=') + *value;
}
