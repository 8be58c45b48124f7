#pragma once

#include <QString>
#include <QStringList>

// Values of the settings files that speech needs: the support e-mail address shown when the
// speech service reports an account problem ("supportEmail", the user's file winning).
class SpeechSettings {
public:
    // Read once from the installed and the user's settings files; empty when none sets it.
    static QString supportEmail();
    static QString supportEmailFromFiles(const QStringList &paths);
};
