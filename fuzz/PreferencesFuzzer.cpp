// The preference file as found on disk, with description files beside it: any content is read
// (or kept aside) without harm, what was read is written back and read again unchanged, and no
// file outside the value folder, whatever the entries and "removedFiles" name, is ever removed or
// written, nor by the removal of what killed writes of the main file left.
//
// The input is the main file, then any number of description files, each after a line
// "--value-file <key>": its content goes to the key's own file in the value folder. The text
// "@OUTSIDE@" anywhere stands for the absolute path of a folder beside the store that holds files
// of the user's, so that entries and removals can name them.

#include "framework/core/Preferences.h"

#include "FuzzSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace {

// The target's own key: it is left out of what is compared, so an input that holds it is read
// like any other.
const QString kOwnKey = QStringLiteral("fuzz.written");
const QByteArray kPartMark = QByteArrayLiteral("\n--value-file ");
const QByteArray kOutsideMark = QByteArrayLiteral("@OUTSIDE@");

QString describe(const Preferences &store)
{
    QString text;
    for (const QString &key : store.keys()) {
        if (key == kOwnKey)
            continue;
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

QString valueFileNameOf(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".json");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    fuzz_support::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "a file of the input is written");
    file.write(bytes);
}

// Every file under `folder` that is not the store's: path to content, a link as its target.
QMap<QString, QByteArray> notTheStores(const QString &folder, const QString &valueFolder)
{
    QMap<QString, QByteArray> found;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = info.fileName();
        const QString path = info.filePath();
        if (path == valueFolder) {
            // Inside the value folder only a value file's own name, or its write's temporary, is
            // the store's (a link of such a name too: the store replaces or removes the link,
            // never what it points to, which the files outside show).
            const QDir values(path);
            for (const QFileInfo &value : values.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                               | QDir::NoDotAndDotDot)) {
                const QString valueName = value.fileName();
                const QString stem = valueName.endsWith(QLatin1String(".tmp")) ? valueName.chopped(4) : valueName;
                const bool ours = stem.size() == 45 && stem.endsWith(QLatin1String(".json"))
                    && QByteArray::fromHex(stem.left(40).toLatin1()).toHex() == stem.left(40).toLatin1();
                if (!ours) {
                    QFile file(value.filePath());
                    found.insert(value.filePath(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
                }
            }
            continue;
        }
        if (name == QLatin1String("preferences.json") || name.startsWith(QLatin1String("preferences.json.corrupt-")))
            continue;
        if (info.isDir() && !info.isSymLink()) {
            found.insert(path + QLatin1Char('/'), QByteArray("folder"));
            found.insert(notTheStores(path, QString()));
            continue;
        }
        QFile file(path);
        found.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_support::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In memory where the system has it: the store syncs what it writes.
    static const QDir dir(fuzz_support::scratchFolder().path());
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    const QString valueFolder = dir.filePath(QStringLiteral("preferences.d"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(valueFolder);
    QDir().mkpath(outside);

    // Files of the user's, outside the value folder and in it under names that are not a value
    // file's, one a value file's name but for a final newline, and a link from the value folder
    // to a file outside.
    const QString bookKey = QStringLiteral("kBookInfoModelPrefixKey-a.txt");
    put(dir.filePath(QStringLiteral("sentinel.json")), "the user's");
    put(outside + QLatin1Char('/') + valueFileNameOf(bookKey), R"({"name": "a.txt"})");
    put(outside + QStringLiteral("/linked.json"), R"({"name": "b.txt"})");
    put(valueFolder + QLatin1Char('/') + valueFileNameOf(bookKey) + QLatin1Char('\n'), "the user's");
    put(valueFolder + QStringLiteral("/notes.txt"), "the user's");
    QFile::link(outside + QStringLiteral("/linked.json"),
                valueFolder + QLatin1Char('/') + valueFileNameOf(QStringLiteral("kBookInfoModelPrefixKey-b.txt")));
    // Beside the main file, names near those of its write's temporary files: a link of that form
    // to a file outside, and one of the user's with a digit in it.
    QFile::link(outside + QStringLiteral("/linked.json"), path + QStringLiteral(".LiNkEd"));
    put(path + QStringLiteral(".Xa1b2C"), "the user's");

    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    input.replace(kOutsideMark, QFile::encodeName(outside));
    QList<QByteArray> parts;
    for (qsizetype from = 0;;) {
        const qsizetype mark = input.indexOf(kPartMark, from);
        parts.append(input.mid(from, mark < 0 ? -1 : mark - from));
        if (mark < 0)
            break;
        from = mark + kPartMark.size();
    }
    put(path, parts.takeFirst());
    QStringList placed;
    for (const QByteArray &part : std::as_const(parts)) {
        const qsizetype end = part.indexOf('\n');
        const QString key = QString::fromUtf8(part.left(end < 0 ? part.size() : end));
        placed.append(key);
        put(valueFolder + QLatin1Char('/') + valueFileNameOf(key), end < 0 ? QByteArray() : part.mid(end + 1));
    }
    const QMap<QString, QByteArray> before = notTheStores(dir.path(), valueFolder);

    QString read;
    {
        Preferences store(path);
        // As a start that holds the instance lock does.
        store.removeLeftoverWrites();
        // As the book list does after a damaged or orphaned start: each placed file taken back
        // by its key.
        if (store.awaitsRecovery()) {
            for (const QString &key : std::as_const(placed))
                store.adoptValueFile(valueFolder + QLatin1Char('/') + valueFileNameOf(key), key);
            store.finishRecovery();
        }
        read = describe(store);
        // A change makes the store write the whole file, unreadable entries included.
        store.setBool(kOwnKey, true);
        store.flush();
    }
    {
        Preferences again(path);
        again.remove(kOwnKey);
        fuzz_support::require(describe(again) == read, "the store reads back what it wrote");
    }
    fuzz_support::require(notTheStores(dir.path(), valueFolder) == before,
                          "no file outside the value folder, nor one not the store's in it, is removed or written");

    QDir(valueFolder).removeRecursively();
    QDir(outside).removeRecursively();
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(name));
    return 0;
}
