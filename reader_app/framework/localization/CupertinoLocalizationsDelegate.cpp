/*
 * A locale is reduced to its language code, and a text set is built from that code. Only English
 * and Chinese pass isSupported.
 */
#include "framework/localization/CupertinoLocalizationsDelegate.h"

QString CupertinoLocalizationsDelegate::languageCode(const QLocale &locale)
{
    switch (locale.language()) {
    case QLocale::Chinese:
        return QStringLiteral("zh");
    case QLocale::English:
        return QStringLiteral("en");
    default:
        // Any other language keeps Qt's own code, which isSupported turns down.
        return QLocale::languageToCode(locale.language());
    }
}

bool CupertinoLocalizationsDelegate::isSupported(const QLocale &locale)
{
    const QString code = languageCode(locale);
    return code == QLatin1String("en") || code == QLatin1String("zh");
}

DefaultCupertinoLocalizations CupertinoLocalizationsDelegate::load(const QLocale &locale)
{
    return DefaultCupertinoLocalizations(languageCode(locale));
}
