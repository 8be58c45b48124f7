#include "framework/utils/DateUtil.h"

#include "framework/core/TimeSource.h"

#include <QString>

qint64 DateUtil::getNowDateMs()
{
    return TimeSource::current().nowMs();
}

qint64 DateUtil::convertTo13DigitsUnixTimestamp(qint64 value)
{
    QString text = QString::number(value);
    if (text.size() == 13)
        return value;
    if (text.size() < 13)
        text += QString(13 - text.size(), QLatin1Char('0'));
    else
        text.truncate(13);
    // At most 13 characters of an optional "-" and digits: always a valid qint64. A text cut
    // to a lone "-" cannot happen (a negative value of 14 or more characters keeps digits).
    return text.toLongLong();
}
