/*
 * Reads the `supportEmail` setting from the default settings files, trimmed, and caches it for the
 * rest of the run.
 */
#include "business/home/main/modules/speech/SpeechSettings.h"

#include "business/injection/ServerSettings.h"

QString SpeechSettings::supportEmail()
{
    // A function-local static: the files are read on the first call only, so later edits are not
    // seen.
    static const QString email = supportEmailFromFiles(ServerSettings::defaultFiles());
    return email;
}

QString SpeechSettings::supportEmailFromFiles(const QStringList &paths)
{
    return ServerSettings::text(paths, {QStringLiteral("supportEmail")}).trimmed();
}
