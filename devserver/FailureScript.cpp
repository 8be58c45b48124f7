/*
 * Keeps an ordered list of scripted failures that tests add through control requests and that
 * request handling uses up one at a time. add checks a JSON object, turns it into an Entry and
 * appends it, or answers an explanation when a field is invalid. take finds the first entry whose
 * path matches, or is "*", and counts one use off it. pending lists the remaining entries as JSON,
 * with the same mode names that add accepts, and kModes is the single table mapping modes to those
 * names in both directions.
 */
#include "FailureScript.h"

#include "ErrorCodes.h"

namespace {

struct ModeName {
    FailureScript::Mode mode;
    const char *name;
};

// Each Mode needs a row here: add only accepts names listed in this table, and modeName answers an
// empty string for a mode without one.
const ModeName kModes[] = {
    {FailureScript::Mode::Error, "error"},
    {FailureScript::Mode::TokenExpired, "tokenExpired"},
    {FailureScript::Mode::MissingError, "missingError"},
    {FailureScript::Mode::TextError, "textError"},
    {FailureScript::Mode::Http500, "http500"},
    {FailureScript::Mode::BadJson, "badjson"},
    {FailureScript::Mode::Silence, "silence"},
    {FailureScript::Mode::Delay, "delay"},
    {FailureScript::Mode::Trickle, "trickle"},
    {FailureScript::Mode::Answer, "answer"},
    {FailureScript::Mode::Raw, "raw"},
};

} // namespace

QString FailureScript::modeName(Mode mode)
{
    for (const ModeName &m : kModes) {
        if (m.mode == mode)
            return QString::fromLatin1(m.name);
    }
    return {};
}

std::optional<QString> FailureScript::add(const QJsonObject &json)
{
    Entry entry;
    entry.path = json.value("path").toString();
    // Leading slashes are stripped so "/a/b" and "a/b" match the same requests; a path such as
    // "///" becomes empty and is refused below.
    while (entry.path.startsWith('/'))
        entry.path.remove(0, 1);
    // Paths under __devserver are refused, so an entry can't name the control endpoints by path.
    if (entry.path.isEmpty() || entry.path.startsWith("__devserver"))
        return QStringLiteral("\"path\" must name an API path or \"*\"");

    const QString mode = json.value("mode").toString();
    bool known = false;
    // The loop does not stop at a match, but the names in kModes are distinct, so at most one row
    // sets the mode.
    for (const ModeName &m : kModes) {
        if (mode == QLatin1String(m.name)) {
            entry.mode = m.mode;
            known = true;
        }
    }
    if (!known)
        return QStringLiteral("unknown \"mode\" %1").arg(mode);

    // A missing count means one use, -1 means until cleared, and 0 or anything below -1 is
    // refused; for example, count 3 makes the next three matching requests fail.
    entry.remaining = json.value("count").toInt(1);
    if (entry.remaining == 0 || entry.remaining < -1)
        return QStringLiteral("\"count\" must be positive or -1");
    // TokenExpired defaults to AccessTokenExpired, the code the client answers by refreshing its
    // token; every other mode defaults to error 1.
    const int defaultError = entry.mode == Mode::TokenExpired ? ErrorCode::AccessTokenExpired : 1;
    entry.error = json.value("error").toInt(defaultError);
    entry.msg = json.value("msg").toString(entry.mode == Mode::TokenExpired
                                               ? QStringLiteral("token expired")
                                               : QStringLiteral("scripted failure"));
    // Delays are clamped to 0..600000 ms, so -5 becomes 0 and 900000 becomes 600000; a trickle
    // that ends up at 0 is then refused.
    entry.delayMs = qBound(0, json.value("delayMs").toInt(0), 600000);
    if (entry.mode == Mode::Trickle && entry.delayMs == 0)
        return QStringLiteral("\"trickle\" needs a \"delayMs\" between its bytes");
    entry.data = json.value("data");
    // The raw check runs before an undefined value becomes null, so a raw entry without data is
    // refused instead of sending null.
    if (entry.mode == Mode::Raw && !entry.data.isObject() && !entry.data.isArray())
        return QStringLiteral("\"raw\" needs an object or a list as \"data\"");
    if (entry.data.isUndefined())
        entry.data = QJsonValue::Null;
    _entries.append(entry);
    return std::nullopt;
}

std::optional<FailureScript::Entry> FailureScript::take(const QString &path)
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        Entry &entry = _entries[i];
        if (entry.path != path && entry.path != QLatin1String("*"))
            continue;
        const Entry used = entry;
        // Only positive counts go down, so an entry with -1 stays until clear. The copy made first
        // keeps the count as the request saw it: with count 1, take answers remaining 1 and
        // removes the entry.
        if (entry.remaining > 0 && --entry.remaining == 0)
            _entries.removeAt(i);
        return used;
    }
    return std::nullopt;
}

void FailureScript::clear()
{
    _entries.clear();
}

QJsonArray FailureScript::pending() const
{
    QJsonArray list;
    for (const Entry &entry : _entries) {
        list.append(QJsonObject{{"path", entry.path},
                                {"mode", modeName(entry.mode)},
                                {"count", entry.remaining},
                                {"error", entry.error},
                                {"msg", entry.msg},
                                {"delayMs", entry.delayMs},
                                {"data", entry.data}});
    }
    return list;
}
