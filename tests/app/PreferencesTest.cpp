/*
 * Exercises the Preferences key-value store against real files in a temporary folder: typed
 * setters and getters, the exact JSON layout on disk, writes that are batched and run off the UI
 * thread, and recovery from damaged, unreadable or leftover files. Most tests open a store, change
 * it, then open a second Preferences on the same path to see what actually reached disk.
 * WriteRecorder hooks the store's pre-commit callback to see each write's bytes and thread, and
 * can hold the first write so that later changes overlap it. Standard output is captured around
 * opening and recovery, so the number of lines starting with "[Preferences] " can be checked. Only
 * the last test touches the application-wide instance, and it leaves that instance on a file that
 * is never written.
 */
#include "TestSupport.h"

#include "framework/core/Preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

namespace {

using test_support::spinUntil;

// Extremes of the 64-bit range, used to show that integers survive without passing through a
// double.
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Returns the text "<missing>" rather than an empty array when the file cannot be opened, so a
// missing file never compares equal to an expected empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// ASSERT inside a void helper only returns from this helper, so the caller keeps running after a
// failed open; the failure still marks the test as failed.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Lines of captured standard output that start with the store's prefix.
int preferencesLines(const std::string &out)
{
    // Walks the output one line at a time. A last line without a newline still counts, because end
    // falls back to the string's size. 14 is the length of "[Preferences] ", so only lines that
    // start with the prefix are counted.
    int count = 0;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        if (out.compare(start, 14, "[Preferences] ") == 0)
            ++count;
        // end + 1 steps past the newline; after the last line it exceeds the size and the loop
        // ends.
        start = end + 1;
    }
    return count;
}

// The permission bits of a file, as ls shows them.
unsigned modeOf(const QString &path)
{
    // When stat fails it returns 01000, which no value masked by 0777 can equal, so a missing path
    // fails the comparison with 0600 or 0700 instead of passing.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 01000;
    return st.st_mode & 0777;
}

bool sameBits(double a, double b)
{
    // Compares raw bytes so that -0.0 and 0.0 differ, although == treats them as equal.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lets queued calls run (the coalesced write among them).
void turnTheLoop()
{
    // Five passes give events that were posted while earlier events ran a chance to run too; the
    // count is a bound, not a guarantee.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class PreferencesTest : public testing::Test {
protected:
    // Each test gets its own temporary folder, which QTemporaryDir removes when the fixture is
    // destroyed.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString file() const { return dir.filePath("preferences.json"); }
    QStringList asideFiles() const
    {
        // Copies of a damaged file are named after the main file with a "corrupt-" suffix; the
        // wildcard matches whatever follows it.
        return QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files);
    }

    QTemporaryDir dir;
};

// Writes one value of each type, including edge values, flushes, then reopens from disk and checks
// that every value comes back exactly; the key count at the end shows that nothing extra was
// stored.
TEST_F(PreferencesTest, EveryTypeRoundTripsAcrossAReopen)
{
    const QString unicode = QStringLiteral("汉字 ünïcødé 🎧 \u200b\t\n\"\\/");
    // An unpaired high surrogate is not a complete UTF-16 character; the round trip must keep it
    // unchanged.
    const QString loneSurrogate = QString(QChar(0xD800));
    // Chosen edges: -0.0 differs only by its sign, 5e-324 is the smallest subnormal, the literal
    // 2^53+1 rounds to 2^53 as a double, and infinity and NaN cannot be written as plain JSON
    // numbers.
    const double doubles[] = {0.1,
                              -0.0,
                              1.0 / 3,
                              1e300,
                              5e-324,
                              std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::min(),
                              9007199254740993.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    {
        Preferences store(file());
        store.setString("s.unicode", unicode);
        store.setString("s.empty", "");
        store.setString("s.lone", loneSurrogate);
        store.setStringList("l.empty", {});
        store.setStringList("l.items", {"a", "", unicode});
        // 2^53+1 is the first integer a double cannot hold, so this fails if the store keeps
        // integers as JSON numbers.
        store.setInt("i.2^53+1", 9007199254740993LL);
        store.setInt("i.min", kMin);
        store.setInt("i.max", kMax);
        store.setInt("i.zero", 0);
        store.setInt("i.minus", -1);
        for (std::size_t i = 0; i < std::size(doubles); ++i)
            store.setDouble(QStringLiteral("d.%1").arg(i), doubles[i]);
        store.setBool("b.true", true);
        store.setBool("b.false", false);
        // The empty string is a valid key of its own.
        store.setString("", "empty key");
        EXPECT_TRUE(store.flush());
    }
    Preferences store(file());
    EXPECT_EQ(store.getString("s.unicode"), unicode);
    // Qt's equality treats QString() and an empty string as equal, so this only checks that the
    // value is empty.
    EXPECT_EQ(store.getString("s.empty"), QString());
    EXPECT_EQ(store.getString("s.lone"), loneSurrogate);
    EXPECT_EQ(store.getStringList("l.empty"), QStringList());
    EXPECT_EQ(store.getStringList("l.items"), (QStringList{"a", "", unicode}));
    EXPECT_EQ(store.getInt("i.2^53+1"), 9007199254740993LL);
    EXPECT_EQ(store.getInt("i.min"), kMin);
    EXPECT_EQ(store.getInt("i.max"), kMax);
    EXPECT_EQ(store.getInt("i.zero"), 0);
    EXPECT_EQ(store.getInt("i.minus"), -1);
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        const std::optional<double> got = store.getDouble(QStringLiteral("d.%1").arg(i));
        ASSERT_TRUE(got.has_value()) << i;
        // Any NaN is accepted because its payload may differ; every other value must match bit for
        // bit.
        EXPECT_TRUE(sameBits(*got, doubles[i]) || (std::isnan(*got) && std::isnan(doubles[i])))
            << i << ": " << *got;
    }
    EXPECT_EQ(store.getBool("b.true"), true);
    EXPECT_EQ(store.getBool("b.false"), false);
    EXPECT_EQ(store.getString(""), QStringLiteral("empty key"));
    // 13 keys besides the doubles: three strings, two lists, five ints, two bools and the empty
    // key.
    EXPECT_EQ(store.keys().size(), 13 + qsizetype(std::size(doubles)));
}

TEST_F(PreferencesTest, IntegersAreWrittenAsTextSoTheyNeverPassThroughADouble)
{
    {
        // No flush here; destroying the store at the end of the scope writes the file.
        Preferences store(file());
        store.setInt("big", 9007199254740993LL);
    }
    const QJsonObject root = QJsonDocument::fromJson(readFile(file())).object();
    // Reads the raw JSON instead of going through the store: the int must appear as a decimal
    // string next to its type tag, under file version 1.
    const QJsonObject entry = root["entries"].toObject()["big"].toObject();
    EXPECT_EQ(entry["type"].toString(), "int");
    EXPECT_EQ(entry["value"].toString(), "9007199254740993");
    EXPECT_EQ(root["version"].toInt(), 1);
}

// A getter returns nullopt when the key is absent or holds another type. A setter of another type
// replaces the entry, and removing a key that is absent does no harm.
TEST_F(PreferencesTest, GettersAreTypedAndSettersReplaceTheType)
{
    Preferences store(file());
    EXPECT_FALSE(store.contains("k"));
    EXPECT_EQ(store.getString("k"), std::nullopt);
    store.setInt("k", 3);
    EXPECT_TRUE(store.contains("k"));
    EXPECT_EQ(store.getInt("k"), 3);
    EXPECT_EQ(store.getDouble("k"), std::nullopt);
    EXPECT_EQ(store.getString("k"), std::nullopt);
    store.setString("k", "3");
    EXPECT_EQ(store.getInt("k"), std::nullopt);
    EXPECT_EQ(store.getString("k"), QStringLiteral("3"));
    store.remove("k");
    EXPECT_FALSE(store.contains("k"));
    store.remove("never-there");
    EXPECT_TRUE(store.flush());
}

TEST_F(PreferencesTest, ABurstOfChangesCostsOneWriteOnTheNextTurn)
{
    // Changes only mark the store as changed; the write happens on a later event-loop turn, so 200
    // changes cost a single write.
    Preferences store(file());
    for (int i = 0; i < 100; ++i) {
        store.setInt("counter", i);
        store.setString(QStringLiteral("key%1").arg(i % 7), QString::number(i));
    }
    // Before the loop turns, nothing has been written and the file does not exist yet.
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(file()));
    // Waits for the queued write; the flush that follows finds nothing changed and leaves the
    // count at one.
    ASSERT_TRUE(spinUntil([&] { return store.writeCount() == 1; }));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.writeCount(), 1);
    EXPECT_EQ(Preferences(file()).getInt("counter"), 99);

    // Setting what is already there writes nothing; a new burst writes once more.
    store.setInt("counter", 99);
    // Gives any queued write its chance to run before the count is checked.
    turnTheLoop();
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.writeCount(), 1);
    store.setInt("counter", 100);
    // The removal belongs to the same burst as the set above, so one write covers both.
    store.remove("key0");
    ASSERT_TRUE(spinUntil([&] { return store.writeCount() == 2; }));
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.writeCount(), 2);

    // `flush` writes at once; the queued turn then has nothing left to write.
    store.setBool("flag", true);
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.writeCount(), 3);
    turnTheLoop();
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(store.writeCount(), 3);
}

// Records, on the writer's thread, the value of one integer entry in every write, and can hold
// the first write just before its commit until the test lets it go.
class WriteRecorder {
public:
    explicit WriteRecorder(bool holdFirst) : _holdFirst(holdFirst) {}

    void install(Preferences &store)
    {
        // The hook receives the serialized bytes just before they are committed; the recorder
        // reads entry "n" from them to learn which snapshot each write carries.
        store.setBeforeCommitForTest([this](const QByteArray &bytes) {
            // Flags any write made on the application's main thread; the tests expect none.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                _onUiThread = true;
            // _running counts the writes inside the hook at the same time, and _mostAtOnce keeps
            // the highest count seen, which stays at 1 while writes run one after another.
            const int running = ++_running;
            _mostAtOnce = std::max(_mostAtOnce.load(), running);
            // If there is no entry "n", the chain yields an empty object and the recorded value is
            // an empty string.
            const QJsonObject entry = QJsonDocument::fromJson(bytes)
                                          .object()["entries"]
                                          .toObject()["n"]
                                          .toObject();
            {
                std::lock_guard lock(_mutex);
                _written.append(entry["value"].toString());
            }
            // exchange(false) lets exactly one write take the hold; every later write passes
            // straight through.
            if (_holdFirst.exchange(false)) {
                // Tells the test that the write is held, then blocks this writer thread until
                // letGo releases it.
                _entered.release();
                _letGo.acquire();
            }
            --_running;
        });
    }
    // Waits (bounded) until the first write is held.
    bool waitUntilHeld() { return _entered.tryAcquire(1, 5000); }
    void letGo() { _letGo.release(); }
    QStringList written() const
    {
        // Copied under the mutex because the writer thread appends while the test reads.
        std::lock_guard lock(_mutex);
        return _written;
    }
    int mostAtOnce() const { return _mostAtOnce; }
    bool wroteOnTheUiThread() const { return _onUiThread; }

private:
    // Atomics, because the hook runs on the writer thread while the test reads these from the UI
    // thread.
    std::atomic<bool> _onUiThread{false};
    std::atomic<bool> _holdFirst;
    // _entered signals that the first write is held; _letGo is what that write waits on.
    QSemaphore _entered;
    QSemaphore _letGo;
    std::atomic<int> _running{0};
    std::atomic<int> _mostAtOnce{0};
    mutable std::mutex _mutex;
    QStringList _written;
};

TEST_F(PreferencesTest, ABurstOverManyTurnsEndsWithItsLastValueOnDiskWrittenInOrder)
{
    // Interleaves 300 changes with loop turns and checks four things: the last values reach the
    // disk, writes come in rising order, only one runs at a time, and none runs on the UI thread.
    Preferences store(file());
    WriteRecorder recorder(false);
    recorder.install(store);
    // A 200 000-character value makes each write slow enough that changes pile up behind the one
    // running.
    const QString big(200000, QLatin1Char('x'));
    for (int i = 1; i <= 300; ++i) {
        store.setInt("n", i);
        store.setString("big", big + QString::number(i));
        // Readers see each change at once, before any write.
        ASSERT_EQ(store.getInt("n"), i);
        // Ten changes per turn gives 30 turns that can start a write; with the final flush that
        // makes at most 31 writes, the bound checked below.
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_TRUE(store.flush());

    Preferences reader(file());
    EXPECT_EQ(reader.getInt("n"), 300);
    EXPECT_EQ(reader.getString("big"), big + QStringLiteral("300"));
    // Snapshots waiting behind a running write are replaced, never written out of order.
    const QStringList written = recorder.written();
    ASSERT_FALSE(written.isEmpty());
    EXPECT_LE(written.size(), 31);
    EXPECT_EQ(written.last(), "300");
    for (qsizetype i = 1; i < written.size(); ++i)
        EXPECT_LT(written[i - 1].toInt(), written[i].toInt()) << written.join(',').toStdString();
    EXPECT_EQ(recorder.mostAtOnce(), 1);
    EXPECT_FALSE(recorder.wroteOnTheUiThread());
    // Every write went through the hook, so the store's count equals the number of values
    // recorded.
    EXPECT_EQ(store.writeCount(), written.size());
}

TEST_F(PreferencesTest, ChangesWhileAWriteRunsAreServedAtOnceAndTheNewestIsWrittenNext)
{
    // Holds the first write before its commit. Meanwhile the store must serve new values at once,
    // and the snapshots queued behind the held write must collapse to the newest one.
    Preferences store(file());
    WriteRecorder recorder(true);
    recorder.install(store);
    store.setInt("n", 1);
    // This turn starts the write of n = 1, which the recorder then holds.
    turnTheLoop();
    ASSERT_TRUE(recorder.waitUntilHeld());

    // The first write hangs before its commit: the UI thread goes on, and of the two snapshots
    // handed over meanwhile only the newer one is written.
    store.setInt("n", 2);
    turnTheLoop();
    store.setInt("n", 3);
    store.setString("k", "v");
    turnTheLoop();
    EXPECT_EQ(store.getInt("n"), 3);
    EXPECT_EQ(store.getString("k"), QStringLiteral("v"));
    // The held write has not committed, so the count is still 0 and the file does not exist yet.
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(file()));

    recorder.letGo();
    // After the release, flush completes the held write and then writes only the newest snapshot:
    // n = 2 is never written, so exactly 1 and 3 are recorded.
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(recorder.written(), (QStringList{"1", "3"}));
    EXPECT_EQ(store.writeCount(), 2);
    Preferences reader(file());
    EXPECT_EQ(reader.getInt("n"), 3);
    EXPECT_EQ(reader.getString("k"), QStringLiteral("v"));
}

TEST_F(PreferencesTest, DestructionWaitsForTheRunningWriteAndWritesTheFinalState)
{
    // The store is destroyed while a write is held and the newest changes have not yet reached the
    // writer; destruction must let the held write finish and still write n = 2 and k.
    WriteRecorder recorder(true);
    {
        Preferences store(file());
        recorder.install(store);
        store.setInt("n", 1);
        turnTheLoop();
        ASSERT_TRUE(recorder.waitUntilHeld());
        store.setInt("n", 2);
        store.setString("k", "last");
        // Not yet handed over when the store goes.
        recorder.letGo();
    }
    // The last write carries 2, the state at destruction, not the held 1.
    EXPECT_EQ(recorder.written().last(), "2");
    Preferences reader(file());
    EXPECT_EQ(reader.getInt("n"), 2);
    EXPECT_EQ(reader.getString("k"), QStringLiteral("last"));
}

// What the file held before writing moved off the UI thread, made the same way: one indented
// document, entries sorted by key, each with its type and value.
QByteArray earlierFormat(const QList<std::pair<QString, QJsonObject>> &entries)
{
    // QJsonObject keeps its keys sorted and Indented output uses four spaces, so this rebuilds the
    // expected file from the entries alone, whatever order the list has.
    QJsonObject all;
    for (const auto &[key, entry] : entries)
        all.insert(key, entry);
    QJsonObject root;
    root.insert("version", 1);
    root.insert("entries", all);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QJsonObject typed(const char *type, const QJsonValue &value)
{
    // One entry as the file holds it: a type name and its value.
    return QJsonObject{{"type", QString::fromLatin1(type)}, {"value", value}};
}

TEST_F(PreferencesTest, TheFileIsByteForByteTheEarlierFormat)
{
    // The layout itself, pinned once.
    {
        // Each row's change is compared with what Qt's own JSON writer produces, so any difference
        // in escaping, number text, key order or indentation shows up at the row that caused it.
        Preferences store(file());
        store.setInt("big", 9007199254740993LL);
    }
    // The pinned text shows sorted keys (entries before version), a four-space indent and a final
    // newline.
    EXPECT_EQ(readFile(file()), QByteArray("{\n"
                                           "    \"entries\": {\n"
                                           "        \"big\": {\n"
                                           "            \"type\": \"int\",\n"
                                           "            \"value\": \"9007199254740993\"\n"
                                           "        }\n"
                                           "    },\n"
                                           "    \"version\": 1\n"
                                           "}\n"));

    struct Row {
        QString key;
        std::function<void(Preferences &)> set;
        QJsonObject entry;
    };
    const QString unicode = QStringLiteral("汉字 \"引号\" \\ \n 🎧");
    const QString bookText =
        QStringLiteral(u"{\"name\":\"红楼梦.txt\",\"chapterList\":[{\"index\":0}]}");
    // A string under this key goes to its own file under preferences.d, named by the hex SHA-1 of
    // the key's UTF-8 bytes plus ".json"; the main file records only that name, with the type
    // stringFile.
    const QString bookFile =
        QString::fromLatin1(QCryptographicHash::hash(u"kBookInfoModelPrefixKey-红楼梦.txt"_qs.toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .toHex())
        + ".json";
    // Every unit the writer treats apart: each control character, DEL, the edges of the UTF-8
    // lengths, lone and paired surrogates (a high one last, a low one alone, a high one before
    // another unit).
    QString edges;
    // All 32 control characters from 0 to 0x1f, each of which JSON must escape.
    for (char16_t c = 0; c < 0x20; ++c)
        edges.append(QChar(c));
    // DEL; then the first and last code units that take two bytes in UTF-8, and the first and last
    // that take three; then slash, quote and backslash.
    edges += QStringList{u"\x7f"_qs, u"\u0080\u07ff\u0800\uffff"_qs, u"/\"\\"_qs}.join(u' ');
    // A paired high and low surrogate, then a low one alone, then a high one followed by an
    // ordinary character.
    edges += QChar(0xD83C);
    edges += QChar(0xDFA7);
    edges += QChar(0xDC00);
    edges += QChar(0xD800);
    edges += u'x';
    const QString lastHigh = u"末"_qs + QChar(0xD800);
    // The edge string is also used as a key, so escaping is checked in keys and not only in
    // values.
    const QList<Row> rows = {
        {"edges", [&](Preferences &p) { p.setString("edges", edges); }, typed("string", edges)},
        {edges, [&](Preferences &p) { p.setStringList(edges, {lastHigh, edges, ""}); },
         typed("stringList", QJsonArray{lastHigh, edges, ""})},
        {"kBookListKey",
         [&](Preferences &p) { p.setStringList("kBookListKey", {"a.txt", unicode}); },
         typed("stringList", QJsonArray{"a.txt", unicode})},
        // A book's description: the entry names its file of its own.
        {"kBookInfoModelPrefixKey-红楼梦.txt",
         [&](Preferences &p) { p.setString("kBookInfoModelPrefixKey-红楼梦.txt", bookText); },
         typed("stringFile", bookFile)},
        {"empty", [](Preferences &p) { p.setString("empty", ""); }, typed("string", "")},
        {"emptyList", [](Preferences &p) { p.setStringList("emptyList", {}); },
         typed("stringList", QJsonArray())},
        {"min", [](Preferences &p) { p.setInt("min", kMin); },
         typed("int", "-9223372036854775808")},
        {"zero", [](Preferences &p) { p.setInt("zero", 0); }, typed("int", "0")},
        {"tenth", [](Preferences &p) { p.setDouble("tenth", 0.1); }, typed("double", "0.1")},
        {"negativeZero", [](Preferences &p) { p.setDouble("negativeZero", -0.0); },
         typed("double", "-0")},
        {"huge", [](Preferences &p) { p.setDouble("huge", 1e300); }, typed("double", "1e+300")},
        {"nan", [](Preferences &p) { p.setDouble("nan", std::nan("")); }, typed("double", "nan")},
        {"minusInf",
         [](Preferences &p) { p.setDouble("minusInf", -std::numeric_limits<double>::infinity()); },
         typed("double", "-inf")},
        {"yes", [](Preferences &p) { p.setBool("yes", true); }, typed("bool", true)},
        {"no", [](Preferences &p) { p.setBool("no", false); }, typed("bool", false)},
    };
    // Starts with no file, so the first flush writes exactly the first row.
    QFile::remove(file());
    Preferences store(file());
    QList<std::pair<QString, QJsonObject>> expected;
    for (const Row &row : rows) {
        row.set(store);
        expected.append({row.key, row.entry});
        // Each flush must succeed before its bytes are compared.
        ASSERT_TRUE(store.flush()) << row.key.toStdString();
        ASSERT_EQ(readFile(file()), earlierFormat(expected)) << row.key.toStdString();
    }
    // The book text sits in its own file as plain UTF-8 bytes, not inside the main JSON.
    EXPECT_EQ(readFile(dir.filePath("preferences.d/" + bookFile)), bookText.toUtf8());
    // An entry the store could not read travels on as it was, in its sorted place.
    store.setString("zz", "last");
    expected.append({"zz", typed("string", "last")});
    ASSERT_TRUE(store.flush());
    QByteArray withUnknown = readFile(file());
    // Inserts an entry of an unknown type by editing the text; after reopening it must come out
    // between the known keys in sorted order.
    withUnknown.replace("\"zz\": {",
                        "\"future\": {\"type\": \"colour\", \"value\": [1]}, \"zz\": {");
    writeFile(file(), withUnknown);
    // Captured only to keep the store's log line about the unknown entry out of the test output.
    testing::internal::CaptureStdout();
    Preferences reopened(file());
    testing::internal::GetCapturedStdout();
    // Changing a different key forces a rewrite, which must carry the unknown entry unchanged.
    reopened.setBool("yes", false);
    ASSERT_TRUE(reopened.flush());
    expected.append({"future", typed("colour", QJsonArray{1})});
    for (auto &[key, entry] : expected)
        if (key == "yes")
            entry = typed("bool", false);
    EXPECT_EQ(readFile(file()), earlierFormat(expected));
}

TEST_F(PreferencesTest, DestructionFlushes)
{
    {
        // No flush: the destructor alone must leave the value on disk.
        Preferences store(file());
        store.setString("k", "v");
    }
    EXPECT_EQ(Preferences(file()).getString("k"), QStringLiteral("v"));
}

TEST_F(PreferencesTest, TheFileIsPrivateAndItsFolderIsMadeAsNeeded)
{
    const QString nested = dir.filePath("a/b/c/preferences.json");
    {
        // Three missing folders lie above the file; writing must create them, with mode 0700 for
        // the folder and 0600 for the file.
        Preferences store(nested);
        store.setString("k", "v");
        EXPECT_TRUE(store.flush());
    }
    EXPECT_EQ(modeOf(nested), 0600u);
    // Only the innermost folder's mode is checked.
    EXPECT_EQ(modeOf(dir.filePath("a/b/c")), 0700u);

    // A file someone left readable by others becomes private at the next write.
    QFile::setPermissions(nested, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Reopening and writing again turns the group- and world-readable file back into 0600.
    Preferences store(nested);
    store.setString("k", "w");
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(modeOf(nested), 0600u);
}

// name labels the parameterized case; content is the exact bytes put in the file.
struct CorruptRow {
    const char *name;
    QByteArray content;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const CorruptRow &row, std::ostream *os)
{
    *os << row.name;
}

class CorruptFileTest : public testing::TestWithParam<CorruptRow> {
};

TEST_P(CorruptFileTest, IsMovedAsideLoggedOnceAndTheStoreStartsEmpty)
{
    // A damaged file must produce exactly one log line and an empty store. Its bytes are copied
    // aside once, and the file in place stays as it is until finishRecovery; only after that do
    // flushes write a new file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("preferences.json");
    writeFile(file, GetParam().content);

    testing::internal::CaptureStdout();
    // Opened under captured output, so only the log lines of opening are counted.
    std::unique_ptr<Preferences> store = std::make_unique<Preferences>(file);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(preferencesLines(out), 1) << out;
    EXPECT_NE(out.find("kept aside as"), std::string::npos) << out;
    const QStringList aside =
        QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // damagedAtStart reports the path of the copy kept aside.
    EXPECT_EQ(store->damagedAtStart()->movedAside, dir.filePath(aside[0]));
    EXPECT_EQ(readFile(dir.filePath(aside[0])), GetParam().content);
    // In place until the recovery is done.
    EXPECT_EQ(readFile(file), GetParam().content);
    store->setString("k", "v");
    // Before finishRecovery, a flush fails and the damaged bytes stay in place.
    EXPECT_FALSE(store->flush());
    EXPECT_EQ(readFile(file), GetParam().content);

    // The store works on: a new file is written, the one aside stays.
    store->finishRecovery();
    // After finishRecovery the flush succeeds and replaces the main file, and the copy aside is
    // still the only one.
    EXPECT_TRUE(store->flush());
    EXPECT_EQ(Preferences(file).getString("k"), QStringLiteral("v"));
    EXPECT_EQ(QDir(dir.path()).entryList({"preferences.json.corrupt-*"}, QDir::Files).size(), 1);
}

// A well-formed file; its first half makes the truncated case.
const QByteArray kValid = R"({
    "version": 1,
    "entries": {
        "a": {"type": "string", "value": "x"},
        "b": {"type": "int", "value": "12"}
    }
})";

// Cases: bytes that are not JSON, an empty file, a cut-short file, a top level that is not an
// object, and objects whose version or entries are missing, of the wrong type or unknown (version
// 2). The lambda names each case after its row.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptFileTest,
    testing::Values(CorruptRow{"garbage", "\x00\xff not json at all"},
                    CorruptRow{"empty", ""},
                    CorruptRow{"truncated", kValid.left(kValid.size() / 2)},
                    CorruptRow{"array", "[1, 2, 3]"},
                    CorruptRow{"text", "\"preferences\""},
                    CorruptRow{"no_version", R"({"entries": {}})"},
                    CorruptRow{"unknown_version", R"({"version": 2, "entries": {}})"},
                    CorruptRow{"version_as_text", R"({"version": "1", "entries": {}})"},
                    CorruptRow{"no_entries", R"({"version": 1})"},
                    CorruptRow{"entries_not_an_object", R"({"version": 1, "entries": []})"},
                    CorruptRow{"a_flat_map_of_another_format", R"({"kDevDomain": true})"}),
    [](const testing::TestParamInfo<CorruptRow> &info) { return std::string(info.param.name); });

TEST_F(PreferencesTest, UnreadableEntriesAreSkippedWithALogLineAndTheRestKept)
{
    // Four entries cannot be read: an unknown type, an int held as a number, a list with a
    // non-string item, and a bare number. Each is left out with one log line, while the file stays
    // and nothing is set aside.
    writeFile(file(), R"({
        "version": 1,
        "entries": {
            "good": {"type": "string", "value": "kept"},
            "future": {"type": "colour", "value": "#ff0000"},
            "bad-int": {"type": "int", "value": 12},
            "bad-list": {"type": "stringList", "value": ["a", 1]},
            "not-an-object": 5,
            "number": {"type": "double", "value": "2.5"}
        }
    })");
    testing::internal::CaptureStdout();
    Preferences store(file());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(store.keys(), (QStringList{"good", "number"}));
    EXPECT_EQ(store.getString("good"), QStringLiteral("kept"));
    // Doubles are stored as text and parsed back.
    EXPECT_EQ(store.getDouble("number"), 2.5);
    EXPECT_EQ(preferencesLines(out), 4) << out;
    EXPECT_NE(out.find("\"future\", which has the unknown type \"colour\""), std::string::npos)
        << out;
    EXPECT_TRUE(QFileInfo::exists(file()));
    EXPECT_TRUE(asideFiles().isEmpty());

    // They travel on unchanged until their key is set or removed.
    store.setString("good", "changed");
    // Setting bad-int replaces the unreadable entry with a valid int, and remove drops
    // not-an-object; future and bad-list are written out as they were read.
    store.setInt("bad-int", 7);
    store.remove("not-an-object");
    EXPECT_TRUE(store.flush());
    const QJsonObject entries =
        QJsonDocument::fromJson(readFile(file())).object()["entries"].toObject();
    EXPECT_EQ(entries["future"].toObject()["type"].toString(), "colour");
    EXPECT_TRUE(entries.contains("bad-list"));
    EXPECT_FALSE(entries.contains("not-an-object"));
    EXPECT_EQ(entries["bad-int"].toObject()["value"].toString(), "7");
}

TEST_F(PreferencesTest, ALeftoverTemporaryFileOfAnInterruptedWriteIsIgnored)
{
    {
        Preferences store(file());
        store.setString("k", "old");
    }
    // What a crash between writing and renaming leaves: a partial temporary file beside the
    // real one, which is still the previous, whole version.
    const QString leftover = file() + QStringLiteral(".Xa1b2C");
    writeFile(leftover, R"({"version": 1, "entries": {"k": {"type": "string", "val)");

    // Opening reads only the main file: the old value is served and the partial file is not
    // treated as damage.
    Preferences store(file());
    EXPECT_EQ(store.getString("k"), QStringLiteral("old"));
    store.setString("k", "new");
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(Preferences(file()).getString("k"), QStringLiteral("new"));
    EXPECT_TRUE(asideFiles().isEmpty());
}

// What writes of the main file cut short by a kill leave beside it (QSaveFile's "<name>." and six
// letters) is removed when the process that holds the instance lock asks, and nothing else: no
// other name, no link of that name nor what it leads to, no folder, nothing elsewhere. A store
// opening on its own removes nothing.
TEST_F(PreferencesTest, TheTemporariesOfKilledWritesOfTheMainFileAreRemovedWhenAskedAndNothingElse)
{
    {
        // Preferences opened normally never deletes leftover temporaries; only
        // removeLeftoverWrites does.
        Preferences store(file());
        store.setString("k", "v");
    }
    const QByteArray cut = R"({"version": 1, "entries": {"k": {"type": "string", "val)";
    // Six letters exactly after "preferences.json.": these three are the only plain files that
    // qualify.
    const QStringList leftovers = {"preferences.json.QwErTy", "preferences.json.abcdef", "preferences.json.ZZZZZZ"};
    // Near misses: digits among the six characters, five or seven letters, the corrupt-* copy,
    // another file's name, no dot before the letters, the right name in a subfolder, and an
    // unrelated file.
    const QStringList others = {"preferences.json.Xa1b2C", "preferences.json.QwErT", "preferences.json.QwErTyU",
                                "preferences.json.corrupt-1700000000000", "other.json.QwErTy",
                                "preferences.jsonxQwErTy", "sub/preferences.json.QwErTy", "outside.txt"};
    QDir(dir.path()).mkpath("sub");
    // A folder whose name qualifies, which must survive.
    QDir(dir.path()).mkpath("preferences.json.FoLdEr");
    for (const QString &name : leftovers + others)
        writeFile(dir.filePath(name), cut);
    // QFile::link makes a symbolic link here; the ASSERT stops the test if one cannot be made.
    ASSERT_TRUE(QFile::link(dir.filePath("outside.txt"), dir.filePath("preferences.json.LiNkEd")));
    const auto everything = [&] {
        QStringList names;
        // Lists every entry, including hidden ones, system ones and those in subfolders, as sorted
        // paths relative to the folder, so before and after can be compared as a whole.
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names.append(QDir(dir.path()).relativeFilePath(it.next()));
        names.sort();
        return names;
    };
    const QStringList before = everything();

    Preferences store(file());
    // Opening the store changed nothing on disk.
    EXPECT_EQ(everything(), before);
    testing::internal::CaptureStdout();
    store.removeLeftoverWrites();
    const std::string out = testing::internal::GetCapturedStdout();
    QStringList expected = before;
    for (const QString &name : leftovers)
        expected.removeAll(name);
    EXPECT_EQ(everything(), expected);
    // One log line for each removed file, three here.
    EXPECT_EQ(preferencesLines(out), leftovers.size()) << out;
    // outside.txt, which the link points to, still holds its bytes.
    EXPECT_EQ(readFile(dir.filePath("outside.txt")), cut);
    EXPECT_EQ(store.getString("k"), QStringLiteral("v"));
    store.setString("k", "w");
    EXPECT_TRUE(store.flush());
    EXPECT_EQ(Preferences(file()).getString("k"), QStringLiteral("w"));
}

TEST_F(PreferencesTest, AWriteThatNeverCommitsLeavesThePreviousContentReadable)
{
    // While writes are set to be abandoned: flush reports failure with one log line, the file
    // keeps its old bytes, no temporary file is left behind, and the change stays pending for the
    // next write.
    Preferences store(file());
    store.setString("k", "old");
    store.setInt("n", 1);
    ASSERT_TRUE(store.flush());
    const QByteArray before = readFile(file());

    store.setAbandonWritesForTest(true);
    store.setString("k", "new");
    store.setInt("n", 2);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(store.flush());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(preferencesLines(out), 1) << out;
    EXPECT_EQ(readFile(file()), before);
    {
        Preferences reader(file());
        EXPECT_EQ(reader.getString("k"), QStringLiteral("old"));
        EXPECT_EQ(reader.getInt("n"), 1);
    }
    // No temporary file is left behind by the abandoned write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});

    // The change is still pending and goes out with the next successful write.
    store.setAbandonWritesForTest(false);
    EXPECT_TRUE(store.flush());
    Preferences reader(file());
    EXPECT_EQ(reader.getString("k"), QStringLiteral("new"));
    EXPECT_EQ(reader.getInt("n"), 2);
}

TEST_F(PreferencesTest, AFileThatCannotBeReadIsLeftAloneAndNeverOverwritten)
{
    // A folder where the file should be: it exists, but cannot be read as a file.
    QDir().mkpath(file());
    testing::internal::CaptureStdout();
    Preferences store(file());
    store.setString("k", "v");
    // The write fails rather than replacing the folder.
    EXPECT_FALSE(store.flush());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(preferencesLines(out), 1) << out;
    EXPECT_NE(out.find("could not read"), std::string::npos) << out;
    EXPECT_TRUE(QFileInfo(file()).isDir());
    // Damaged for the caller, who may take its books back for the session; kept nowhere else.
    ASSERT_TRUE(store.damagedAtStart());
    // An empty movedAside means nothing was copied aside, unlike the damaged-content cases where a
    // copy is made.
    EXPECT_TRUE(store.damagedAtStart()->movedAside.isEmpty());
    EXPECT_EQ(store.getString("k"), QStringLiteral("v")); // still served from memory
}

TEST_F(PreferencesTest, AMissingFileIsAnEmptyStoreAndIsNotCreatedUntilSomethingIsSet)
{
    testing::internal::CaptureStdout();
    {
        Preferences store(file());
        EXPECT_TRUE(store.keys().isEmpty());
        // A flush with nothing set succeeds without creating the file or logging anything.
        EXPECT_TRUE(store.flush());
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(preferencesLines(out), 0) << out;
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(PreferencesTest, UseFileRepointsTheApplicationStoreAndFlushesThePreviousFile)
{
    // useFile keeps the same instance: it flushes the current file, then loads the new one, so
    // values set under one file come back when that file is used again.
    const QString first = dir.filePath("first.json");
    const QString second = dir.filePath("second.json");
    Preferences::useFile(first);
    Preferences &store = Preferences::instance();
    EXPECT_EQ(store.filePath(), first);
    store.setString("k", "one");

    Preferences::useFile(second);
    // Same address, so references taken before useFile stay valid.
    EXPECT_EQ(&Preferences::instance(), &store);
    EXPECT_EQ(store.filePath(), second);
    EXPECT_FALSE(store.contains("k"));
    // first.json was written by the switch, without an explicit flush.
    EXPECT_EQ(Preferences(first).getString("k"), QStringLiteral("one"));

    store.setString("k", "two");
    Preferences::useFile(first);
    EXPECT_EQ(store.getString("k"), QStringLiteral("one"));
    EXPECT_EQ(Preferences(second).getString("k"), QStringLiteral("two"));
    // Leave the application store on a file that is never written.
    Preferences::useFile(dir.filePath("unused.json"));
    // Lets calls queued by the switches run while the temporary folder still exists.
    turnTheLoop();
}

} // namespace
