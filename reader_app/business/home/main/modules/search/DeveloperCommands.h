#pragma once

#include <QString>
#include <QStringList>

// The hidden commands of the search field, whose texts are settings (the "developerCommands"
// object of the settings files, the user's file winning key by key): two switch the debugging
// proxy, two the development server set; the latter two are their fixed heads followed by the
// pass phrase. A command whose text is not set never matches.
class DeveloperCommands {
public:
    enum class Command { none, proxyOn, proxyOff, devDomainOn, devDomainOff };

    DeveloperCommands() = default;
    DeveloperCommands(QString proxyOn, QString proxyOff, QString devDomainOnHead,
                      QString devDomainOffHead, QString passPhrase);

    static DeveloperCommands load();
    static DeveloperCommands fromFiles(const QStringList &paths);

    // The command whose text equals `text` exactly.
    Command match(const QString &text) const;
    // Whether `text` may carry the pass phrase or part of it: it holds a development-server
    // head with something after it, or the pass phrase itself. Such texts never leave the
    // machine.
    bool mayHoldPassPhrase(const QString &text) const;

private:
    QString _proxyOn;
    QString _proxyOff;
    QString _devDomainOnHead;
    QString _devDomainOffHead;
    QString _passPhrase;
};
