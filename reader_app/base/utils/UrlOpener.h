#pragma once

#include <QString>

// Opens a URL with the application the desktop registered for its scheme: the XDG
// "x-scheme-handler" associations that every desktop's launcher and software centre use.
// UI thread only.
class UrlOpener {
public:
    // Whether a handler is registered and started with `uri`; false (and logged) when none is
    // registered or it cannot be started. The text goes as it stands: parsing it as a URL would
    // lower the case of what follows "//", which identifiers such as AppStream ids keep.
    static bool open(const QString &uri);
};
