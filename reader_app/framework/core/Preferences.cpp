// The preference store's file.
//
// One UTF-8 JSON document, written whole and atomically (QSaveFile: a temporary file beside the
// real one, synced, then renamed over it), with permissions 0600:
//
//   {
//     "version": 1,
//     "entries": {
//       "<key>": { "type": "<type>", "value": <value> },
//       ...
//     },
//     "removedFiles": [ "<value file name>", ... ]
//   }
//
// "version" is the integer 1. "removedFiles", left out when empty, names the value files (below)
// whose keys this store removed and whose deletion may not have happened yet. Each entry names its
// type, and its value has that type's form:
//
//   type          value
//   "string"      a JSON string
//   "stringList"  a JSON array of JSON strings (possibly empty)
//   "int"         a JSON string of the decimal integer: an optional "-" and digits within the
//                 range of a signed 64-bit integer (a string, so no value ever passes through a
//                 double: 9007199254740993 and -9223372036854775808 stay exact)
//   "double"      a JSON string: the shortest decimal text that reads back to the same double
//                 ("0.1", "-0", "1e+300", "5e-324"), or "nan", "inf", "-inf"
//   "bool"        true or false
//
// A value that grows with a book, a book's description (the keys beginning with
// "kBookInfoModelPrefixKey-"), is kept in a file of its own instead, so that changing any other
// key never rewrites it and changing it never rewrites the others. Its entry names the file:
//
//   "<key>": { "type": "stringFile", "value": "<sha1 of the key's UTF-8, in hex>.json" }
//
// and the file, in the value folder beside the main file ("preferences.d" for
// "preferences.json"), holds the value's UTF-8 text as it is (a description's JSON). The folder
// is 0700 and its files 0600. A value holding a lone surrogate, which UTF-8 cannot carry, stays
// in the main file. The writer writes and syncs a value file before the main file names it, and
// deletes it only after a main file that names it no more, and lists it under "removedFiles", is
// on the disk (PreferencesWriter). Values kept in files are held in memory only until written; a
// read after that reads the file.
//
// Such a value found in the main file, as an earlier version stored it, is moved to its file
// with the first write after loading: the value files are written and synced, then the main
// file without the values. A kill before the main file's commit leaves the earlier file as it
// was, and the next start moves the values again over the same file names.
//
// Reading: a missing file is an empty store (but see the end). A file that does not parse, is not
// an object, lacks "version" 1 or an "entries" object is kept aside as "<file>.corrupt-<ms since
// epoch>" (a second name for it, or a copy where the folder takes no link), one line is logged
// and the store starts empty (`damagedAtStart`), its value files kept for the caller to take back
// (`adoptValueFile`).
// The damaged file itself stays in place until the caller has taken back what it needs
// (`finishRecovery`) and the main file is written again: until then nothing is written, so a
// start cut short at any moment finds the same damage, and the same file aside, and recovers the
// same way. An entry that is not an object, names an unknown type
// or has a value of the wrong form is skipped with one log line; the rest is kept, and the
// skipped entry is written back unchanged until its key is set or removed (so an entry written
// by a newer version survives). An entry of a description that names a file not its own is refused; when
// the key's own file is there, the value is read from it. A file that exists but cannot be read
// (a folder in its place, no right to read it) is left alone, logged, and the store then never
// writes, so it cannot overwrite it; it counts as damaged, its value files offered back for the
// session. A value
// file that is missing, cannot be read or is not UTF-8 reads as no value, with one log line, and
// stays as it is until its key is set or removed.
//
// A value file is deleted only to end a removal this store made: the files that "removedFiles"
// names and no entry does are deleted at start (a kill came between the main file's commit and
// the deletion, or the deletion failed: such a file stays listed until it is gone, and
// `removalFailure` says why). Any other file no entry names is kept, whatever the main file
// holds: a main file moved aside, cut short or partly refused does not name the values it held.
// Only a write's leftover temporary ("<value file>.tmp") goes at start.
//
// Value files that no entry names beside a main file that names no value file, or beside none
// (deleted by the user, or written again by a start that could not take them back), are offered
// back as after damage (`orphanedValuesAtStart`): nothing is written, and the main file stays as
// it is, until the caller has taken back what it needs (`finishRecovery`), so a start cut short
// finds them again. Beside a main file that names other value files (one restored from an older
// copy, or brought from another machine) they are offered back too, while the store writes as
// ever: a write before they are taken back names what the main file named, and they stay. A first
// start, with no value file, writes as ever.

#include "framework/core/Preferences.h"

#include "framework/core/PreferencesWriter.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"
#include "framework/utils/NumberText.h"
#include "framework/utils/Utf8.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUtf8StringView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

namespace {

using Value = std::variant<QString, QStringList, qint64, double, bool>;
// Implicitly shared, so the writer's snapshot costs no copy.
using Values = QMap<QString, Value>;

const QString kVersion = QStringLiteral("version");
const QString kEntries = QStringLiteral("entries");
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kString = QStringLiteral("string");
const QString kStringList = QStringLiteral("stringList");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kBool = QStringLiteral("bool");
const QString kStringFile = QStringLiteral("stringFile");
const QString kRemovedFiles = QStringLiteral("removedFiles");
// A book's description grows with its chapters (tens of megabytes for a few hundred thousand).
const QString kValueFilePrefix = QStringLiteral("kBookInfoModelPrefixKey-");

bool keptInFile(const QString &key, const QString &text)
{
    return key.startsWith(kValueFilePrefix) && text.isValidUtf16();
}

QString valueFileName(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".json");
}

bool isValueFileName(const QString &name)
{
    // The whole name: "$" alone would also take one that ends in a newline.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{40}\\.json")));
    return form.match(name).hasMatch();
}

// Beside the main file, named after it.
QString valueFolderOf(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".d");
}

void logLine(const QString &text)
{
    Console::log(QStringLiteral("[Preferences] ") + text);
}

QString doubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Qt drops the sign of a negative zero.
    if (value == 0 && std::signbit(value))
        return QStringLiteral("-0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parseDoubleText(const QString &text)
{
    if (text == QLatin1String("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QLatin1String("inf"))
        return std::numeric_limits<double>::infinity();
    if (text == QLatin1String("-inf"))
        return -std::numeric_limits<double>::infinity();
    return NumberText::parseReal(text);
}

QJsonObject encode(const Value &value)
{
    QJsonObject entry;
    if (const auto *text = std::get_if<QString>(&value)) {
        entry[kType] = kString;
        entry[kValue] = *text;
    } else if (const auto *list = std::get_if<QStringList>(&value)) {
        entry[kType] = kStringList;
        entry[kValue] = QJsonArray::fromStringList(*list);
    } else if (const auto *integer = std::get_if<qint64>(&value)) {
        entry[kType] = kInt;
        entry[kValue] = QString::number(*integer);
    } else if (const auto *real = std::get_if<double>(&value)) {
        entry[kType] = kDouble;
        entry[kValue] = doubleText(*real);
    } else {
        entry[kType] = kBool;
        entry[kValue] = std::get<bool>(value);
    }
    return entry;
}

// The value of one entry, or nothing with the reason.
std::optional<Value> decode(const QJsonValue &raw, QString *why)
{
    if (!raw.isObject()) {
        *why = QStringLiteral("is not an object");
        return std::nullopt;
    }
    const QJsonObject entry = raw.toObject();
    const QString type = entry.value(kType).toString();
    const QJsonValue value = entry.value(kValue);
    if (type == kString) {
        if (value.isString())
            return Value(value.toString());
    } else if (type == kStringList) {
        if (value.isArray()) {
            QStringList list;
            const QJsonArray array = value.toArray();
            bool allText = true;
            for (const QJsonValue &item : array) {
                allText = allText && item.isString();
                list.append(item.toString());
            }
            if (allText)
                return Value(list);
        }
    } else if (type == kInt) {
        if (value.isString()) {
            if (const std::optional<qint64> integer = NumberText::parseInteger(value.toString()))
                return Value(*integer);
        }
    } else if (type == kDouble) {
        if (value.isString()) {
            if (const std::optional<double> real = parseDoubleText(value.toString()))
                return Value(*real);
        }
    } else if (type == kBool) {
        if (value.isBool())
            return Value(value.toBool());
    } else {
        *why = type.isEmpty() ? QStringLiteral("has no type")
                              : QStringLiteral("has the unknown type \"%1\"").arg(type);
        return std::nullopt;
    }
    *why = QStringLiteral("has a value that is not of its type \"%1\"").arg(type);
    return std::nullopt;
}

bool sameValue(const Value &a, const Value &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *x = std::get_if<double>(&a)) {
        // Bitwise, so -0.0 differs from 0.0 and NaN equals itself.
        const double y = std::get<double>(b);
        return std::memcmp(x, &y, sizeof y) == 0;
    }
    return a == b;
}

// The entries kept in files of their own: key to file name.
using FileEntries = QMap<QString, QString>;

// The file of `values`, `files` and the value files being removed, in QJsonDocument's indented
// layout, written directly.
QByteArray writeDocument(const Values &values, const FileEntries &files, const QStringList &removed)
{
    qsizetype estimate = 64 + files.size() * 160;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        estimate += 96 + it.key().size();
        if (const auto *text = std::get_if<QString>(&it.value()))
            estimate += text->size() + 8;
    }
    QByteArray json;
    json.reserve(estimate);
    json.append("{\n    \"entries\": {");
    bool first = true;
    auto file = files.constBegin();
    const auto fileEntry = [&] {
        json.append(first ? "\n        " : ",\n        ");
        first = false;
        Utf8::appendJsonString(json, file.key());
        json.append(": {\n            \"type\": \"stringFile\",\n            \"value\": ");
        Utf8::appendJsonString(json, file.value());
        json.append("\n        }");
        ++file;
    };
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Both in key order, as one map would be.
        while (file != files.constEnd() && file.key() < it.key())
            fileEntry();
        json.append(first ? "\n        " : ",\n        ");
        first = false;
        Utf8::appendJsonString(json, it.key());
        json.append(": {\n            \"type\": \"");
        const Value &value = it.value();
        if (const auto *text = std::get_if<QString>(&value)) {
            json.append("string\",\n            \"value\": ");
            Utf8::appendJsonString(json, *text);
        } else if (const auto *list = std::get_if<QStringList>(&value)) {
            json.append("stringList\",\n            \"value\": [");
            for (qsizetype i = 0; i < list->size(); ++i) {
                json.append(i == 0 ? "\n                " : ",\n                ");
                Utf8::appendJsonString(json, list->at(i));
            }
            json.append("\n            ]");
        } else if (const auto *integer = std::get_if<qint64>(&value)) {
            json.append("int\",\n            \"value\": ");
            Utf8::appendJsonString(json, QString::number(*integer));
        } else if (const auto *real = std::get_if<double>(&value)) {
            json.append("double\",\n            \"value\": ");
            Utf8::appendJsonString(json, doubleText(*real));
        } else {
            json.append("bool\",\n            \"value\": ");
            json.append(std::get<bool>(value) ? "true" : "false");
        }
        json.append("\n        }");
    }
    while (file != files.constEnd())
        fileEntry();
    json.append("\n    },\n");
    if (!removed.isEmpty()) {
        json.append("    \"removedFiles\": [");
        for (qsizetype i = 0; i < removed.size(); ++i) {
            json.append(i == 0 ? "\n        " : ",\n        ");
            Utf8::appendJsonString(json, removed.at(i));
        }
        json.append("\n    ],\n");
    }
    json.append("    \"version\": 1\n}\n");
    return json;
}

// The whole file. Runs on the writer's thread, over its own snapshot.
QByteArray encodeDocument(const Values &values, const FileEntries &files, const QJsonObject &unreadable,
                          const QStringList &removed)
{
    // Entries kept as they were read need QJsonDocument to write them back; they are rare.
    if (unreadable.isEmpty())
        return writeDocument(values, files, removed);
    QJsonObject entries = unreadable;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        entries.insert(it.key(), encode(it.value()));
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        entries.insert(it.key(), QJsonObject{{kType, kStringFile}, {kValue, it.value()}});
    QJsonObject root;
    root.insert(kVersion, 1);
    root.insert(kEntries, entries);
    if (!removed.isEmpty())
        root.insert(kRemovedFiles, QJsonArray::fromStringList(removed));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString defaultFilePath()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/preferences.json");
}

} // namespace

struct Preferences::Data {
    explicit Data(QString filePath)
        : path(std::move(filePath)), valueFolder(valueFolderOf(path))
    {
        load();
    }

    ~Data()
    {
        // Nothing is told from a store going away (at exit the page is gone).
        notice = nullptr;
        flush();
        // The last write ends, and its thread with it, before the rest of the store goes.
        writer.reset();
    }

    // A value kept in a file of its own.
    struct FileValue {
        // Held from a change until its file is written; none while the file holds the value.
        std::optional<QString> text;
        // The change that gave `text` (a count over the whole store).
        quint64 generation = 0;
        // Changed since the last hand-over to the writer.
        bool dirty = false;
        // Held instead of `text` when the value came as UTF-8.
        std::optional<QByteArray> utf8 = std::nullopt;
    };

    void load();
    // Keeps the damaged main file (its `bytes`) aside and starts empty.
    void keepAside(const QString &reason, const QByteArray &bytes);
    // Offers the value files back when the main file names none of them and some are there.
    void offerOrphanedValues();
    // Where a start cut short already keeps the damaged file: the same file, or the same bytes.
    QString keptAsideBefore(const QByteArray &bytes) const;
    // Starts empty without writing: the main file cannot be read.
    void unreadableMainFile(const QString &error);
    // Deletes the recorded removals and a write's leftover temporaries, and lists the files no
    // entry names.
    void scanValueFolder(const QSet<QString> &recordedRemovals);
    bool flush();
    void handOver(bool withMainFile);
    void set(const QString &key, Value value);
    // The value kept in the key's file from now on: `text`, or `utf8` when it is set.
    void setInFile(const QString &key, const QString &text,
                   std::optional<QByteArray> utf8 = std::nullopt);
    // Takes `key` out of the files (its file is deleted after the main file's next write).
    bool removeFile(const QString &key);
    std::optional<QByteArray> readValueFile(const QString &key) const;
    void written(const QList<std::pair<QString, quint64>> &files);
    void removedFromDisk(const QStringList &names, const PreferencesWriter::NotRemoved &notRemoved);
    template <typename T>
    std::optional<T> get(const QString &key) const
    {
        const auto it = values.constFind(key);
        if (it == values.cend())
            return std::nullopt;
        if (const T *value = std::get_if<T>(&it.value()))
            return *value;
        return std::nullopt;
    }
    void changed();
    // Something changed since the last hand-over to the writer.
    bool pending() const
    {
        return dirty || !removedFiles.isEmpty()
            || std::any_of(files.cbegin(), files.cend(), [](const FileValue &file) { return file.dirty; });
    }
    // Tells the failure notice, the first time only.
    void tell(const Preferences::Failure &failure);

    QString path;
    QString valueFolder;
    Values values;
    QMap<QString, FileValue> files;
    // Keys taken out of the files since the last hand-over.
    QSet<QString> removedFiles;
    // The file names of removals handed to the writer and not yet known deleted: each main file
    // written lists them, so a start after a kill finishes them.
    QSet<QString> removing;
    // Those of them the writer could not delete, with the system's reason.
    PreferencesWriter::NotRemoved notRemoved;
    std::optional<Preferences::Damage> damage;
    // The main file named no value file while some were there.
    bool orphaned = false;
    // From a damaged or orphaned start until `finishRecovery`.
    bool offering = false;
    // Paths of the value files no entry named at start, not taken back since.
    QStringList unnamed;
    quint64 generation = 0;
    // Entries the store could not read, written back as they were.
    QJsonObject unreadable;
    // The main file changed since the last hand-over to the writer.
    bool dirty = false;
    bool scheduled = false;
    // Set when writing could destroy a file the store could not take over: why.
    std::optional<Preferences::Failure> blocked;
    // From a damaged or orphaned start until `finishRecovery`: the main file stays as it is,
    // nothing is written.
    bool recovering = false;
    std::function<void(const Preferences::Failure &)> notice;
    bool told = false;
    bool abandonWrites = false;
    std::function<void(const QByteArray &)> beforeCommit;
    std::function<void(const QString &)> beforeValueFileCommit;
    // Receives the queued hand-over; pending calls die with it.
    QObject context;
    // Made with the first write.
    std::unique_ptr<PreferencesWriter> writer;
};

void Preferences::Data::load()
{
    if (path.isEmpty()) {
        logLine(QStringLiteral("no config folder is known; preferences will not be saved"));
        blocked = Preferences::Failure{Preferences::Failure::Kind::noFolder, QString(), QString()};
        return;
    }
    QFile file(path);
    if (!file.exists()) {
        scanValueFolder({});
        return offerOrphanedValues();
    }
    // In the system's words: Qt has its own for a folder.
    if (QFileInfo(path).isDir())
        return unreadableMainFile(QString::fromLocal8Bit(std::strerror(EISDIR)));
    if (!file.open(QIODevice::ReadOnly))
        return unreadableMainFile(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unreadableMainFile(file.errorString());
    file.close();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return keepAside(QStringLiteral("does not parse (%1 at %2)")
                             .arg(error.errorString())
                             .arg(error.offset),
                         bytes);
    if (!document.isObject())
        return keepAside(QStringLiteral("is not a JSON object"), bytes);
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(kVersion);
    if (!NumberText::isInteger(version) || version.toInteger() != 1)
        return keepAside(QStringLiteral("has no known version"), bytes);
    if (!root.value(kEntries).isObject())
        return keepAside(QStringLiteral("has no entries object"), bytes);

    const QJsonObject entries = root.value(kEntries).toObject();
    int moved = 0;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        if (entry.value(kType) == kStringFile) {
            // Only the key's own file: an entry never leads the store elsewhere.
            const bool ownKind = it.key().startsWith(kValueFilePrefix);
            const QString own = ownKind ? valueFileName(it.key()) : QString();
            if (ownKind && entry.value(kValue) == own) {
                files.insert(it.key(), FileValue());
            } else if (ownKind && QFileInfo::exists(valueFolder + QLatin1Char('/') + own)) {
                files.insert(it.key(), FileValue());
                logLine(QStringLiteral("the entry \"%1\" names a file not its own; read from its own file %2")
                            .arg(it.key(), own));
            } else {
                unreadable.insert(it.key(), it.value());
                logLine(QStringLiteral("skipped the entry \"%1\", which names a file not its own").arg(it.key()));
            }
            continue;
        }
        QString why;
        if (std::optional<Value> value = decode(it.value(), &why)) {
            const auto *text = std::get_if<QString>(&*value);
            if (text && keptInFile(it.key(), *text)) {
                // Stored by an earlier version: goes to its file with the first write.
                files.insert(it.key(), FileValue{*text, ++generation, true});
                ++moved;
                continue;
            }
            values.insert(it.key(), std::move(*value));
        } else {
            unreadable.insert(it.key(), it.value());
            logLine(QStringLiteral("skipped the entry \"%1\", which %2").arg(it.key(), why));
        }
    }
    QSet<QString> recorded;
    const QJsonValue removedList = root.value(kRemovedFiles);
    for (const QJsonValue &name : removedList.toArray()) {
        // Never a path: only a name of the value files' own form.
        if (name.isString() && isValueFileName(name.toString()))
            recorded.insert(name.toString());
        else
            logLine(QStringLiteral("ignored a removed file that is not a value file's name"));
    }
    if (!removedList.isUndefined() && !removedList.isArray())
        logLine(QStringLiteral("ignored \"removedFiles\", which is not a list"));
    scanValueFolder(recorded);
    offerOrphanedValues();
    if (moved > 0) {
        logLine(QStringLiteral("moving %1 values to files of their own in %2").arg(moved).arg(valueFolder));
        dirty = true;
        changed();
    }
}

void Preferences::Data::scanValueFolder(const QSet<QString> &recordedRemovals)
{
    const QDir folder(valueFolder);
    if (valueFolder.isEmpty() || !folder.exists())
        return;
    QSet<QString> named;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        named.insert(valueFileName(it.key()));
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : entries) {
        const QString file = folder.filePath(name);
        if (name.endsWith(QLatin1String(".json.tmp")) && isValueFileName(name.chopped(4))) {
            // A write cut short: the file it was to replace is whole.
            if (QFile::remove(file))
                logLine(QStringLiteral("removed %1, left by a write cut short").arg(file));
            continue;
        }
        if (!isValueFileName(name) || named.contains(name))
            continue;
        if (!recordedRemovals.contains(name)) {
            unnamed.append(file);
            continue;
        }
        QFile stale(file);
        if (stale.remove()) {
            logLine(QStringLiteral("removed %1, whose key was removed").arg(file));
        } else {
            logLine(QStringLiteral("could not remove %1, whose key was removed (%2); tried again at the next start")
                        .arg(file, stale.errorString()));
            removing.insert(name);
            notRemoved.insert(name, stale.errorString());
        }
    }
    if (!unnamed.isEmpty())
        logLine(QStringLiteral("kept %1 files in %2 that no entry names").arg(unnamed.size()).arg(valueFolder));
}

void Preferences::Data::offerOrphanedValues()
{
    if (unnamed.isEmpty())
        return;
    const auto namesValueFile = [](const QString &key) { return key.startsWith(kValueFilePrefix); };
    const QStringList inlineKeys = values.keys();
    const QStringList skippedKeys = unreadable.keys();
    offering = true;
    if (!files.isEmpty() || std::any_of(inlineKeys.cbegin(), inlineKeys.cend(), namesValueFile)
        || std::any_of(skippedKeys.cbegin(), skippedKeys.cend(), namesValueFile)) {
        // Left out by a main file that names others (an older copy restored): the caller takes
        // back those it can tell are still wanted. Nothing waits for it: the files stay whatever
        // is written meanwhile.
        logLine(QStringLiteral("%1 names other values than the %2 files; they are offered back")
                    .arg(path)
                    .arg(unnamed.size()));
        return;
    }
    orphaned = true;
    recovering = true;
    const QString what = QFileInfo::exists(path) ? path + QStringLiteral(" names none of the %1 files")
                                                 : QStringLiteral("no ") + path + QStringLiteral(" beside the %1 files");
    logLine(what.arg(unnamed.size())
            + QStringLiteral("; they are offered back, and nothing is written until they are taken back"));
}

void Preferences::Data::unreadableMainFile(const QString &error)
{
    logLine(QStringLiteral("could not read %1 (%2); starting empty, changes will not be saved").arg(path, error));
    blocked = Preferences::Failure{Preferences::Failure::Kind::unreadable, path, error};
    damage = Preferences::Damage{QStringLiteral("cannot be read (%1)").arg(error), QString()};
    offering = true;
    // Whatever it holds, the values in files of their own can be listed for the session.
    scanValueFolder({});
}

QString Preferences::Data::keptAsideBefore(const QByteArray &bytes) const
{
    const QFileInfo info(path);
    struct stat damaged {};
    if (::stat(QFile::encodeName(path).constData(), &damaged) != 0)
        return QString();
    const QDir folder = info.absoluteDir();
    const QStringList names =
        folder.entryList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString candidate = folder.filePath(name);
        struct stat st {};
        if (::lstat(QFile::encodeName(candidate).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_dev == damaged.st_dev && st.st_ino == damaged.st_ino)
            return candidate;
        if (st.st_size != bytes.size())
            continue;
        QFile kept(candidate);
        if (kept.open(QIODevice::ReadOnly) && kept.readAll() == bytes)
            return candidate;
    }
    return QString();
}

void Preferences::Data::keepAside(const QString &reason, const QByteArray &bytes)
{
    // The file stays where it is: a main file written before the books are taken back from
    // their files would name none, and a start cut short would then find an empty library.
    QString aside = keptAsideBefore(bytes);
    const bool before = !aside.isEmpty();
    QString whyNot;
    if (!before) {
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        aside = path + QStringLiteral(".corrupt-") + stamp;
        for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
            aside = path + QStringLiteral(".corrupt-") + stamp + QLatin1Char('-') + QString::number(n);
        // A second name for the same file, which keeps it once the main file is replaced; a copy
        // where the file system takes no link.
        const bool linked = ::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD,
                                     QFile::encodeName(aside).constData(), AT_SYMLINK_FOLLOW)
            == 0;
        FileUtil::Replace synced;
        synced.sync = true;
        if (linked || FileUtil::replaceFile(aside, bytes, synced)) {
            FileUtil::syncFolder(QFileInfo(path).absolutePath());
        } else {
            whyNot = QString::fromLocal8Bit(std::strerror(errno));
            aside.clear();
        }
    }
    damage = Preferences::Damage{reason, aside};
    offering = true;
    if (!aside.isEmpty()) {
        recovering = true;
        logLine(QStringLiteral("%1 %2; kept aside as %3%4 and left in place until the settings are saved "
                               "again, starting empty")
                    .arg(path, reason, aside,
                         before ? QStringLiteral(" (by a start cut short)") : QString()));
    } else {
        logLine(QStringLiteral("%1 %2 and could not be kept aside (%3); starting empty, changes will "
                               "not be saved")
                    .arg(path, reason, whyNot));
        blocked = Preferences::Failure{Preferences::Failure::Kind::notKeptAside, path, whyNot};
    }
    // Whatever it held, the values in files of their own are still there.
    scanValueFolder({});
}

void Preferences::Data::handOver(bool withMainFile)
{
    if (!writer)
        writer = std::make_unique<PreferencesWriter>(
            path, valueFolder, logLine,
            [this](const QString &file, const QString &reason) {
                tell({Preferences::Failure::Kind::writeFailed, file, reason});
            },
            [this](const QList<std::pair<QString, quint64>> &done) { written(done); },
            [this](const QStringList &names, const PreferencesWriter::NotRemoved &failed) {
                removedFromDisk(names, failed);
            });
    PreferencesWriter::Job job;
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (!it->dirty)
            continue;
        it->dirty = false;
        job.files.insert(valueFileName(it.key()), {it.key(), it->text, it->generation, it->utf8});
    }
    for (const QString &key : std::as_const(removedFiles)) {
        const QString name = valueFileName(key);
        job.files.insert(name, {key, std::nullopt, 0});
        removing.insert(name);
    }
    removedFiles.clear();
    if (dirty || withMainFile) {
        // Copies of shared containers: the UI thread goes on changing its own.
        FileEntries named;
        for (auto it = files.constBegin(); it != files.constEnd(); ++it)
            named.insert(it.key(), valueFileName(it.key()));
        QStringList removed;
        for (const QString &name : std::as_const(removing))
            removed.append(name);
        std::sort(removed.begin(), removed.end());
        job.encode = [values = values, named = std::move(named), unreadable = unreadable,
                      removed = std::move(removed)] { return encodeDocument(values, named, unreadable, removed); };
    }
    dirty = false;
    job.abandon = abandonWrites;
    job.beforeCommit = beforeCommit;
    job.beforeValueFileCommit = beforeValueFileCommit;
    writer->submit(std::move(job));
}

void Preferences::Data::written(const QList<std::pair<QString, quint64>> &done)
{
    for (const auto &[key, writtenGeneration] : done) {
        const auto it = files.find(key);
        // Let go of a value its file now holds; a newer one stays until its own write.
        if (it != files.end() && it->generation == writtenGeneration && !it->dirty) {
            it->text.reset();
            it->utf8.reset();
        }
    }
}

void Preferences::Data::removedFromDisk(const QStringList &names, const PreferencesWriter::NotRemoved &failed)
{
    for (const QString &name : names) {
        removing.remove(name);
        notRemoved.remove(name);
    }
    // Still listed as removed by every main file written, so each start tries again.
    for (auto it = failed.cbegin(); it != failed.cend(); ++it) {
        if (removing.contains(it.key()))
            notRemoved.insert(it.key(), it.value());
    }
}

std::optional<QByteArray> Preferences::Data::readValueFile(const QString &key) const
{
    const QString file = valueFolder + QLatin1Char('/') + valueFileName(key);
    const auto failed = [&](const QString &why) {
        logLine(QStringLiteral("could not read the value of \"%1\" from %2 (%3)").arg(key, file, why));
        return std::nullopt;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return failed(in.errorString());
    // Read at its size in one piece: growing a buffer of tens of megabytes copies it each time.
    QByteArray bytes(in.size(), Qt::Uninitialized);
    const qint64 read = in.read(bytes.data(), bytes.size());
    if (read < 0 || in.error() != QFileDevice::NoError)
        return failed(in.errorString());
    bytes.truncate(read);
    if (!in.atEnd())
        bytes += in.readAll();
    if (!QUtf8StringView(bytes).isValidUtf8())
        return failed(QStringLiteral("not UTF-8"));
    return bytes;
}

void Preferences::Data::tell(const Preferences::Failure &failure)
{
    if (told)
        return;
    told = true;
    if (notice)
        notice(failure);
}

bool Preferences::Data::flush()
{
    if (blocked) {
        tell(*blocked);
        return false;
    }
    // Nothing has failed: the main file waits for the value files to be taken back.
    if (recovering)
        return false;
    // A failed write is tried again with the present state.
    const bool failed = writer && writer->lastFailed();
    if (failed || pending())
        handOver(failed);
    if (!writer)
        return true;
    return writer->waitFor(writer->lastTicket());
}

void Preferences::Data::changed()
{
    if (blocked)
        tell(*blocked);
    if (scheduled || blocked || recovering)
        return;
    scheduled = true;
    // A burst of changes on one turn of the event loop makes one snapshot.
    QMetaObject::invokeMethod(
        &context,
        [this] {
            scheduled = false;
            if (pending())
                handOver(false);
        },
        Qt::QueuedConnection);
}

bool Preferences::Data::removeFile(const QString &key)
{
    if (!files.remove(key))
        return false;
    removedFiles.insert(key);
    dirty = true;
    return true;
}

void Preferences::Data::setInFile(const QString &key, const QString &text,
                                  std::optional<QByteArray> utf8)
{
    const bool wasInline = values.contains(key) && values.remove(key) != 0;
    const bool wasUnreadable = unreadable.contains(key);
    if (wasUnreadable)
        unreadable.remove(key);
    if (wasInline || wasUnreadable)
        dirty = true;
    const auto it = files.find(key);
    if (it != files.end() && (utf8 ? it->utf8 == utf8 : it->text == text))
        return;
    FileValue value = utf8 ? FileValue{std::nullopt, ++generation, true, std::move(utf8)}
                           : FileValue{text, ++generation, true};
    if (it == files.end()) {
        // The main file names it from its next write on.
        dirty = true;
        files.insert(key, std::move(value));
    } else {
        *it = std::move(value);
    }
    removedFiles.remove(key);
    // Its file is the value again, not a removal to finish.
    removing.remove(valueFileName(key));
    notRemoved.remove(valueFileName(key));
    changed();
}

void Preferences::Data::set(const QString &key, Value value)
{
    if (const auto *text = std::get_if<QString>(&value); text && keptInFile(key, *text)) {
        setInFile(key, *text);
        return;
    }
    const bool wasInFile = removeFile(key);
    const auto it = values.constFind(key);
    if (!wasInFile && it != values.cend() && sameValue(it.value(), value))
        return;
    if (unreadable.contains(key))
        unreadable.remove(key);
    values.insert(key, std::move(value));
    dirty = true;
    changed();
}

namespace {

std::unique_ptr<Preferences> &applicationStore()
{
    // Destroyed with the module (at unload or exit), which flushes it.
    static std::unique_ptr<Preferences> store;
    return store;
}

} // namespace

Preferences &Preferences::instance()
{
    std::unique_ptr<Preferences> &store = applicationStore();
    if (!store)
        store = std::make_unique<Preferences>(defaultFilePath());
    return *store;
}

void Preferences::useFile(const QString &path)
{
    std::unique_ptr<Preferences> &store = applicationStore();
    if (!store) {
        store = std::make_unique<Preferences>(path);
        return;
    }
    store->_d->flush();
    std::function<void(const Failure &)> notice = std::move(store->_d->notice);
    store->_d = std::make_unique<Data>(path);
    store->_d->notice = std::move(notice);
}

Preferences::Preferences(QString filePath)
    : _d(std::make_unique<Data>(std::move(filePath)))
{
}

Preferences::~Preferences() = default;

std::optional<QString> Preferences::getString(const QString &key) const
{
    const auto file = _d->files.constFind(key);
    if (file == _d->files.cend())
        return _d->get<QString>(key);
    if (file->text)
        return file->text;
    if (file->utf8)
        return QString::fromUtf8(*file->utf8);
    if (const std::optional<QByteArray> bytes = _d->readValueFile(key))
        return QString::fromUtf8(*bytes);
    return std::nullopt;
}

std::optional<QByteArray> Preferences::getUtf8(const QString &key) const
{
    const auto file = _d->files.constFind(key);
    if (file != _d->files.cend() && file->utf8)
        return file->utf8;
    if (file != _d->files.cend() && !file->text)
        return _d->readValueFile(key);
    if (const std::optional<QString> text = getString(key))
        return text->toUtf8();
    return std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    return _d->get<QStringList>(key);
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    return _d->get<qint64>(key);
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    return _d->get<double>(key);
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    return _d->get<bool>(key);
}

bool Preferences::contains(const QString &key) const
{
    return _d->values.contains(key) || _d->files.contains(key);
}

QStringList Preferences::keys() const
{
    QStringList keys = _d->values.keys() + _d->files.keys();
    std::sort(keys.begin(), keys.end());
    return keys;
}

QString Preferences::valueFilePath(const QString &key) const
{
    if (!_d->files.contains(key))
        return QString();
    return _d->valueFolder + QLatin1Char('/') + valueFileName(key);
}

bool Preferences::valueFileMissing(const QString &key) const
{
    const auto file = _d->files.constFind(key);
    // A value not written yet is held in memory.
    if (file == _d->files.cend() || file->text || file->utf8)
        return false;
    const QFileInfo info(valueFilePath(key));
    return !info.exists() && !info.isSymLink();
}

const std::optional<Preferences::Damage> &Preferences::damagedAtStart() const
{
    return _d->damage;
}

bool Preferences::orphanedValuesAtStart() const
{
    return _d->orphaned;
}

bool Preferences::awaitsRecovery() const
{
    return _d->offering;
}

std::optional<QString> Preferences::removalFailure(const QString &key) const
{
    const auto it = _d->notRemoved.constFind(valueFileName(key));
    if (it == _d->notRemoved.cend() || _d->files.contains(key))
        return std::nullopt;
    return it.value();
}

QStringList Preferences::unnamedValueFiles() const
{
    return _d->unnamed;
}

bool Preferences::adoptValueFile(const QString &file, const QString &key)
{
    if (!key.startsWith(kValueFilePrefix) || contains(key) || QFileInfo(file).fileName() != valueFileName(key)
        || !_d->unnamed.removeOne(file))
        return false;
    _d->unreadable.remove(key);
    _d->files.insert(key, Data::FileValue());
    _d->removing.remove(valueFileName(key));
    _d->notRemoved.remove(valueFileName(key));
    logLine(QStringLiteral("took %1 back as the value of \"%2\"").arg(file, key));
    _d->dirty = true;
    _d->changed();
    return true;
}

void Preferences::finishRecovery()
{
    _d->offering = false;
    if (!_d->recovering)
        return;
    _d->recovering = false;
    // The next write replaces the main file (a damaged one is kept aside), naming what was taken.
    _d->dirty = true;
    _d->changed();
}

void Preferences::setString(const QString &key, const QString &value)
{
    _d->set(key, Value(value));
}

void Preferences::setUtf8(const QString &key, const QByteArray &value)
{
    // Bytes that are UTF-8 hold no lone surrogate, which would keep the value in the main file.
    if (key.startsWith(kValueFilePrefix) && QUtf8StringView(value).isValidUtf8())
        _d->setInFile(key, QString(), value);
    else
        setString(key, QString::fromUtf8(value));
}

void Preferences::setStringList(const QString &key, const QStringList &value)
{
    _d->set(key, Value(value));
}

void Preferences::setInt(const QString &key, qint64 value)
{
    _d->set(key, Value(value));
}

void Preferences::setDouble(const QString &key, double value)
{
    _d->set(key, Value(value));
}

void Preferences::setBool(const QString &key, bool value)
{
    _d->set(key, Value(value));
}

void Preferences::remove(const QString &key)
{
    // Checked first: removing from a map the writer shares would copy it.
    const bool had = _d->values.contains(key) && _d->values.remove(key) != 0;
    const bool hadUnreadable = _d->unreadable.contains(key);
    if (hadUnreadable)
        _d->unreadable.remove(key);
    const bool hadFile = _d->removeFile(key);
    if (had || hadUnreadable || hadFile) {
        _d->dirty = true;
        _d->changed();
    }
}

void Preferences::removeLeftoverWrites()
{
    if (_d->path.isEmpty())
        return;
    // Only this thread hands writes over: none starts before this returns.
    if (_d->writer)
        _d->writer->waitFor(_d->writer->lastTicket());
    PreferencesWriter::removeLeftovers(_d->path, logLine);
}

bool Preferences::flush()
{
    return _d->flush();
}

bool Preferences::saveNow()
{
    _d->dirty = true;
    return _d->flush();
}

const QString &Preferences::filePath() const
{
    return _d->path;
}

void Preferences::setFailureNotice(std::function<void(const Failure &)> notice)
{
    _d->notice = std::move(notice);
}

int Preferences::writeCount() const
{
    return _d->writer ? _d->writer->writes() : 0;
}

int Preferences::valueFileWriteCount() const
{
    return _d->writer ? _d->writer->valueFileWrites() : 0;
}

int Preferences::writesHandedOver() const
{
    return _d->writer ? int(_d->writer->lastTicket()) : 0;
}

void Preferences::setAbandonWritesForTest(bool abandon)
{
    _d->abandonWrites = abandon;
}

void Preferences::setBeforeCommitForTest(std::function<void(const QByteArray &)> hook)
{
    _d->beforeCommit = std::move(hook);
}

void Preferences::setBeforeValueFileCommitForTest(std::function<void(const QString &)> hook)
{
    _d->beforeValueFileCommit = std::move(hook);
}
