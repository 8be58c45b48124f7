#pragma once

#include "framework/localization/DefaultCupertinoLocalizations.h"

#include <QLocale>

// The application's own standard texts for the text-selection toolbar, English and Chinese.
class CupertinoLocalizationsDelegate {
public:
    // By the locale's language only; the country does not matter.
    static bool isSupported(const QLocale &locale);
    // A new set of texts each time; nothing is cached between loads.
    static DefaultCupertinoLocalizations load(const QLocale &locale);
    // The texts are loaded once per locale.
    static bool shouldReload(const CupertinoLocalizationsDelegate &old)
    {
        (void)old;
        return false;
    }

private:
    static QString languageCode(const QLocale &locale);
};
