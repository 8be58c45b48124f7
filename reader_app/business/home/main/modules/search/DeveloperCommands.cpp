/*
 * Reads the search field's hidden command texts from the settings files and compares field texts
 * against them: once for an exact command, and once for texts that may carry the pass phrase.
 */
#include "business/home/main/modules/search/DeveloperCommands.h"

#include "business/injection/ServerSettings.h"


DeveloperCommands::DeveloperCommands(QString proxyOn, QString proxyOff, QString devDomainOnHead,
                                     QString devDomainOffHead, QString passPhrase)
    : _proxyOn(std::move(proxyOn))
    , _proxyOff(std::move(proxyOff))
    , _devDomainOnHead(std::move(devDomainOnHead))
    , _devDomainOffHead(std::move(devDomainOffHead))
    , _passPhrase(std::move(passPhrase))
{
}

DeveloperCommands DeveloperCommands::load()
{
    return fromFiles(ServerSettings::defaultFiles());
}

DeveloperCommands DeveloperCommands::fromFiles(const QStringList &paths)
{
    const auto text = [&paths](const char *key) {
        return ServerSettings::text(paths, {QStringLiteral("developerCommands"), QLatin1String(key)});
    };
    return DeveloperCommands(text("proxyOn"), text("proxyOff"), text("devDomainOnHead"), text("devDomainOffHead"),
                             text("passPhrase"));
}

DeveloperCommands::Command DeveloperCommands::match(const QString &text) const
{
    // Commands that are not set are empty strings, so an empty field would otherwise equal them.
    if (text.isEmpty())
        return Command::none;
    // The checks run in this order, so if two settings hold the same text, the earlier command
    // wins.
    if (text == _proxyOn)
        return Command::proxyOn;
    if (text == _proxyOff)
        return Command::proxyOff;
    // Both the head and the pass phrase must be set: head "ab" with phrase "cd" matches only
    // "abcd".
    if (!_passPhrase.isEmpty()) {
        if (!_devDomainOnHead.isEmpty() && text == _devDomainOnHead + _passPhrase)
            return Command::devDomainOn;
        if (!_devDomainOffHead.isEmpty() && text == _devDomainOffHead + _passPhrase)
            return Command::devDomainOff;
    }
    return Command::none;
}

bool DeveloperCommands::mayHoldPassPhrase(const QString &text) const
{
    if (!_passPhrase.isEmpty() && text.contains(_passPhrase))
        return true;
    for (const QString &head : {_devDomainOnHead, _devDomainOffHead}) {
        if (head.isEmpty())
            continue;
        // Whatever follows a head is on its way to being the pass phrase.
        const qsizetype at = text.indexOf(head);
        // A text that only reaches the end of a head does not count: with head "ab", "abx" gives
        // true and "ab" gives false.
        if (at >= 0 && at + head.size() < text.size())
            return true;
    }
    return false;
}
