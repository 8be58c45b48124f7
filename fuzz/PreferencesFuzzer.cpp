// The preference file as found on disk: any content is read (or moved aside) without harm, and
// what was read is written back and read again unchanged.

#include "framework/core/Preferences.h"

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QString describe(const Preferences &store)
{
    QString text;
    for (const QString &key : store.keys()) {
        text += key + QLatin1Char('=');
        if (const auto value = store.getString(key))
            text += QStringLiteral("s:") + *value;
        else if (const auto list = store.getStringList(key))
            text += QStringLiteral("l:") + list->join(QChar(0x1F));
        else if (const auto number = store.getInt(key))
            text += QStringLiteral("i:") + QString::number(*number);
        else if (const auto real = store.getDouble(key))
            text += QStringLiteral("d:") + QString::number(*real, 'g', 17);
        else if (const auto flag = store.getBool(key))
            text += *flag ? QStringLiteral("b:1") : QStringLiteral("b:0");
        text += QChar(0x1E);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString read;
    {
        Preferences store(path);
        read = describe(store);
        // A change makes the store write the whole file, unreadable entries included.
        store.setBool(QStringLiteral("fuzz.written"), true);
        store.flush();
    }
    Preferences again(path);
    again.remove(QStringLiteral("fuzz.written"));
    fuzz_support::require(describe(again) == read, "the store reads back what it wrote");
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(name));
    // The values kept in files of their own.
    QDir(dir.filePath(QStringLiteral("preferences.d"))).removeRecursively();
    return 0;
}
