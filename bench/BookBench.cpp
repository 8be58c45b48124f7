// book_bench [--without-prefaulting] FILE [CUSTOM_EXPRESSION]
// Imports one book through the application's own import (FileManageViewModel::importLocalFile,
// end to end: read, decode, divide, copy written and named, record stored), divides it anew by
// the custom expression when one is given, then opens it (reads the text as every opening does,
// from the cache the import wrote, beside the decoding of the copy it replaces, and builds the
// text tree), then opens it as the reader does (ReaderDataViewModel::updateBookInfo on the event
// loop, twice: the first from the text the import handed over, the second replacing the first
// tree) while a 1 ms timer measures the longest stall of the UI thread, then saves reading
// positions through the chapter list as the reader does, and prints one JSON object with the
// counts, the times and the memory, and the copy decoded by the app's UTF-8 decoder beside Qt's. A book that cannot be imported or divided gives a JSON
// object with its "error" and the exit status 1. --without-prefaulting decodes without the thread
// that faults the text's pages in ahead of the decoder, to measure what it gains.

#include "business/home/main/base/model/BookDataParser.h"
#include "business/home/main/base/model/BookError.h"
#include "business/home/main/base/model/BookInfoParser.h"
#include "business/home/main/base/model/BookTextCache.h"
#include "business/home/main/base/model/JsonOrderedValue.h"
#include "business/home/main/base/model/TextDecoder.h"
#include "business/home/main/modules/chapter/BookPositions.h"
#include "business/home/main/modules/chapter/ChapterViewModel.h"
#include "business/home/main/modules/fileManage/FileManageEvent.h"
#include "business/home/main/modules/fileManage/FileManageViewModel.h"
#include "business/home/main/modules/reader/viewModel/module/readerData/ReaderDataViewModel.h"
#include "business/index/Index.h"
#include "framework/utils/Workers.h"
#include "framework/bind/BusinessDelegator.h"
#include "framework/core/Detached.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"
#include "framework/utils/LargeText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// VmHWM or VmRSS of this process, in bytes.
qint64 memoryField(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The highest resident size so far: every peak before it is reset.
qint64 g_processPeak = 0;

qint64 processPeak()
{
    g_processPeak = qMax(g_processPeak, memoryField("VmHWM:"));
    return g_processPeak;
}

// Starts a new peak from the present resident size.
void resetPeak()
{
    processPeak();
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

JsonOrderedValue chapterEntry(const ChapterInfoModel &chapter)
{
    JsonOrderedValue entry = JsonOrderedValue::object();
    entry.insert(QStringLiteral("name"), chapter.name.value_or(QString()));
    entry.insert(QStringLiteral("start"), chapter.locationStart.value_or(0));
    entry.insert(QStringLiteral("end"), chapter.locationEnd.value_or(0));
    return entry;
}

// Milliseconds to two decimals.
double ms(const QElapsedTimer &timer)
{
    return std::round(double(timer.nsecsElapsed()) / 1e4) / 100;
}

double round2(double value)
{
    return std::round(value * 100) / 100;
}

// What the strict UTF-8 decoding would be with Qt's decoder: the same pieces, the byte-order mark
// kept, a fault found per piece. Measured beside the app's own decoder.
QString qtUtf8(QByteArrayView bytes)
{
    constexpr qsizetype kPiece = 1024 * 1024;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        out = decoder.appendToBuffer(out, bytes.sliced(at, qMin(kPiece, bytes.size() - at)));
        if (decoder.hasError())
            throw BookError(BookError::Kind::decoding, QStringLiteral("not UTF-8"));
    }
    text.truncate(out - text.constData());
    return text;
}

struct Utf8Decoding {
    double appMs = 0;
    double qtMs = 0;
    bool same = false;
};

// The best of five runs of each decoder over the same bytes in memory.
Utf8Decoding compareUtf8(const QString &path)
{
    Utf8Decoding result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.readAll();
    result.appMs = result.qtMs = 1e12;
    QString app;
    QString qt;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        app = TextDecoder::utf8(bytes);
        result.appMs = qMin(result.appMs, ms(timer));
        app = QString();
        timer.restart();
        qt = qtUtf8(bytes);
        result.qtMs = qMin(result.qtMs, ms(timer));
        qt = QString();
    }
    result.same = TextDecoder::utf8(bytes) == qtUtf8(bytes);
    return result;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between the ticks of a 1 ms timer on the UI thread while work runs there, and
// the UI thread's CPU time meanwhile (which a busy machine does not inflate, unlike the gap).
class StallMeter {
public:
    StallMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = qMax(_longest, now - _last);
            _last = now;
        });
    }
    void start()
    {
        _cpuStart = threadCpuMs();
        _clock.start();
        _last = 0;
        _longest = 0;
        _timer.start();
    }
    // Milliseconds; the gap up to now counts too.
    double stop()
    {
        _timer.stop();
        _longest = qMax(_longest, _clock.nsecsElapsed() - _last);
        _cpuMs = threadCpuMs() - _cpuStart;
        return round2(double(_longest) / 1e6);
    }
    double cpuMs() const { return round2(_cpuMs); }

private:
    double _cpuStart = 0;
    double _cpuMs = 0;
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

QCoro::Task<void> openBook(ReaderDataViewModel *reader, std::shared_ptr<BookInfoModel> book,
                           bool *done)
{
    QCoro::Task<void> updating = reader->updateBookInfo(std::move(book));
    co_await std::move(updating);
    *done = true;
}

struct ReaderOpening {
    double openMs = 0;
    double openStallMs = 0;
    double openUiCpuMs = 0;
    double replaceMs = 0;
    double replaceStallMs = 0;
    double replaceUiCpuMs = 0;
    // The longest gap of the timer over one idle second: what the machine's load alone gives.
    double idleStallMs = 0;
    // The UI thread's CPU time over that idle second: what the 1 ms timer itself costs.
    double idleUiCpuMs = 0;
    double descriptionSaveMs = 0;
    qint64 rssBytes = 0;
    qint64 peakRssBytes = 0;
    qsizetype paragraphs = 0;
};

// Opens the book through the reader data, with the app's own chapter list, twice, the second time as another description object,
// so the first tree is replaced and released: the first opening takes the text the import
// decoded, the second reads the copy. Runs the event loop until each open has finished.
ReaderOpening openThroughReader(const std::shared_ptr<BookInfoModel> &book, FileManageViewModel &files,
                                ChapterViewModel &bookList)
{
    ReaderDataViewModel reader;
    auto registry = BusinessDelegator::create();
    registry->init({&bookList, &files, &reader});
    StallMeter meter;
    ReaderOpening result;

    const auto open = [&](std::shared_ptr<BookInfoModel> which, double *elapsedMs) {
        bool done = false;
        QElapsedTimer timer;
        meter.start();
        timer.start();
        runDetached(openBook(&reader, std::move(which), &done), QStringLiteral("open failed: "));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        *elapsedMs = ms(timer);
        return meter.stop();
    };

    {
        meter.start();
        QEventLoop idle;
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        idle.exec();
        result.idleStallMs = meter.stop();
        result.idleUiCpuMs = meter.cpuMs();
    }

    malloc_trim(0);
    resetPeak();
    const qint64 before = memoryField("VmRSS:");
    result.openStallMs = open(book, &result.openMs);
    result.openUiCpuMs = meter.cpuMs();
    result.rssBytes = memoryField("VmRSS:") - before;
    result.peakRssBytes = memoryField("VmHWM:") - before;
    if (const auto tree = reader.getCurrentReadBookData())
        result.paragraphs = tree->paragraphList.size();
    result.replaceStallMs = open(std::make_shared<BookInfoModel>(*book), &result.replaceMs);
    result.replaceUiCpuMs = meter.cpuMs();
    // The chapter list's save of the description after an opening wrote the paragraph counts
    // (with the chapter list's text the opening made on the worker), one part of the UI
    // thread's work above.
    {
        QElapsedTimer timer;
        timer.start();
        bookList.syncBookInfo(book);
        result.descriptionSaveMs = ms(timer);
    }
    // Let the released tree go before the next figures are taken.
    Index::workerPool().waitForIdle();
    return result;
}

struct PositionSaves {
    int otherBooks = 0;
    qint64 storeFileBytes = 0;
    qint64 descriptionBytes = 0;
    // Before: what each position save cost the UI thread when the whole description was encoded
    // on every save and the whole store was encoded and written on the next turn of the loop.
    double encodeWholeMs = 0;
    double writeWholeStoreMs = 0;
    // Now, per save: the throttled save and the next turn of the loop (the hand-over to the
    // writer), wall time and the UI thread's CPU time.
    double firstSaveMs = 0;
    double saveMedianMs = 0;
    double saveMaxMs = 0;
    double saveMedianCpuMs = 0;
    int saves = 0;
    // Two seconds of scrolling after the first save: a position every 16 ms, the longest gap of a
    // 1 ms timer.
    double scrollStallMs = 0;
    double scrollUiCpuMs = 0;
    int scrollPositions = 0;
    bool lastPositionStored = false;
    // Bytes this process wrote (every thread, the store's writer too) over the measured saves.
    qint64 savedBytes = 0;
};

// Bytes this process has handed to write calls so far, all threads.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The book current in a library of it and `otherBooks` more books of its size, its position
// saved through the real ChapterViewModel and Preferences.
PositionSaves savePositions(const std::shared_ptr<BookInfoModel> &imported, const QString &dir,
                            int otherBooks)
{
    PositionSaves result;
    result.otherBooks = otherBooks;
    const QString prefix = ChapterViewModel::kBookInfoModelPrefixKey;
    const QString name = imported->name.value_or(QStringLiteral("book.txt"));
    Preferences::useFile(dir + QStringLiteral("/positions.json"));
    Preferences &store = Preferences::instance();
    {
        const QString text = QString::fromUtf8(imported->toJson().toJsonText());
        result.descriptionBytes = imported->toJson().toJsonText().size();
        QStringList names{name};
        for (int i = 0; i < otherBooks; ++i) {
            const QString other = QStringLiteral("other-%1.txt").arg(i);
            names.append(other);
            QString otherText = text;
            otherText.replace(QStringLiteral("\"name\":\"") + name,
                              QStringLiteral("\"name\":\"") + other);
            store.setString(prefix + other, otherText);
        }
        store.setString(prefix + name, text);
        store.setStringList(ChapterViewModel::kBookListKey, names);
        store.setString(ChapterViewModel::kCurrentReadBookKey, name);
        store.flush();
    }
    result.storeFileBytes = QFileInfo(store.filePath()).size();

    // Before, measured in the same run: one encoding of the whole description, and one write of
    // the whole store (which `flush` now waits for, and which the UI thread once did itself).
    {
        QList<double> encodes;
        QList<double> writes;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString text = QString::fromUtf8(imported->toJson().toJsonText());
            encodes.append(double(timer.nsecsElapsed()) / 1e6);
            store.setInt(QStringLiteral("benchTick"), i);
            timer.restart();
            store.flush();
            writes.append(double(timer.nsecsElapsed()) / 1e6);
            Q_UNUSED(text);
        }
        result.encodeWholeMs = round2(median(encodes));
        result.writeWholeStoreMs = round2(median(writes));
    }

    {
        VirtualTimeSource time;
        ChapterViewModel chapters;
        time.runDue();
        const std::shared_ptr<BookInfoModel> book = chapters.currentReadBookInfo();
        if (!book)
            return result;
        QList<double> walls;
        QList<double> cpus;
        qint64 writtenBefore = 0;
        for (int i = 0; i < 41; ++i) {
            time.setNow(time.nowMs() + ChapterViewModel::kSyncIntervalMs + 1);
            book->paragraphIndex = i;
            book->progress = double(i) / 100;
            const double cpuStart = threadCpuMs();
            QElapsedTimer timer;
            timer.start();
            chapters.syncCurrentBookInfoThrottle();
            QCoreApplication::processEvents();
            const double wall = double(timer.nsecsElapsed()) / 1e6;
            if (i == 0) {
                result.firstSaveMs = round2(wall);
                store.flush();
                writtenBefore = bytesWritten();
                continue;
            }
            walls.append(wall);
            cpus.append(threadCpuMs() - cpuStart);
        }
        store.flush();
        result.savedBytes = bytesWritten() - writtenBefore;
        result.saves = int(walls.size());
        result.saveMedianMs = round2(median(walls));
        result.saveMaxMs = round2(*std::max_element(walls.begin(), walls.end()));
        result.saveMedianCpuMs = round2(median(cpus));
        store.flush();
    }

    // Scrolling on the real clock, the store writing behind it.
    {
        ChapterViewModel chapters;
        while (!chapters.loaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::shared_ptr<BookInfoModel> book = chapters.currentReadBookInfo();
        if (!book)
            return result;
        // The first save after opening encodes the chapter list once (saveFirstUiMs); the stall
        // measured here is the one of the saves that follow.
        chapters.syncCurrentBookInfoThrottle();
        QCoreApplication::processEvents();
        StallMeter meter;
        QTimer scroll;
        scroll.setTimerType(Qt::PreciseTimer);
        scroll.setInterval(16);
        qint64 paragraph = 1000;
        QObject::connect(&scroll, &QTimer::timeout, [&] {
            book->paragraphIndex = ++paragraph;
            chapters.syncCurrentBookInfoThrottle();
        });
        meter.start();
        scroll.start();
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        scroll.stop();
        result.scrollStallMs = meter.stop();
        result.scrollUiCpuMs = meter.cpuMs();
        result.scrollPositions = int(paragraph - 1000);
        // The trailing save, then the file.
        QEventLoop settle;
        QTimer::singleShot(100, &settle, &QEventLoop::quit);
        settle.exec();
        store.flush();
        const std::optional<QString> stored =
            Preferences(store.filePath()).getString(prefix + name);
        const auto read = stored ? BookInfoModel::fromJsonText(stored->toUtf8()) : nullptr;
        if (read)
            BookPositions::apply(*read);
        result.lastPositionStored = read && read->paragraphIndex == paragraph;
    }
    return result;
}

// Hears the end of the import and what the user would have been told.
class ImportListener : public BaseChangeNotifier, public FileManageEvent {
public:
    void convertBookFinished(std::shared_ptr<BookInfoModel> bookInfo) override
    {
        book = std::move(bookInfo);
        finished = true;
    }
    std::shared_ptr<BookInfoModel> book;
    bool finished = false;
};

// Prints a failure as the figures' JSON object; the exit status is 1.
int failed(const QString &path, const QString &stage, const QString &error, const QString &toast = {})
{
    JsonOrderedValue result = JsonOrderedValue::object();
    result.insert(QStringLiteral("file"), path);
    result.insert(QStringLiteral("stage"), stage);
    result.insert(QStringLiteral("error"), error);
    result.insert(QStringLiteral("toast"), toast.isEmpty() ? JsonOrderedValue() : JsonOrderedValue(toast));
    result.insert(QStringLiteral("processPeakRssBytes"), processPeak());
    std::printf("%s\n", result.toJsonText().constData());
    return 1;
}

int run(const QString &path, const std::optional<QString> &customRegex)
{
    QTemporaryDir dir;
    // The app's caches (the book's text) go with the rest of the run.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    const QString documents = dir.filePath(QStringLiteral("documents"));
    QDir().mkpath(documents);
    const bool epub = path.toLower().endsWith(QLatin1String(".epub"));

    const qint64 byteSize = QFileInfo(path).size();
    if (!QFileInfo(path).isReadable()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 2;
    }
    // The import refuses it too, but the sniff below would wait for ever on a FIFO.
    if (!QFileInfo(path).isFile())
        return failed(path, QStringLiteral("open"), QStringLiteral("not a regular file"));
    const QString encoding = [&] {
        if (epub)
            return QStringLiteral("EPUB");
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        try {
            return TextDecoder::encodingName(TextDecoder::decode(file.readAll()).encoding);
        } catch (const BookError &) {
            return QStringLiteral("none");
        }
    }();

    // The application's own import, end to end: the view model reads, decodes, divides, writes
    // the copy, has the book list store the record, and names the copy.
    Preferences::useFile(dir.filePath(QStringLiteral("preferences.json")));
    auto files = std::make_unique<FileManageViewModel>();
    files->setDocumentPath(documents);
    QStringList toasts;
    files->setToast([&](const QString &text) { toasts.append(text); });
    auto bookList = std::make_unique<ChapterViewModel>();
    ImportListener listener;
    auto importRegistry = BusinessDelegator::create();
    importRegistry->init({bookList.get(), files.get(), &listener});
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    files->importLocalFile({path});
    while (!listener.finished && toasts.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double importMs = ms(timer);
    std::shared_ptr<BookInfoModel> book = listener.book;
    if (!book)
        return failed(path, QStringLiteral("import"),
                      toasts.isEmpty() ? QStringLiteral("no book") : toasts.join(QLatin1Char(' ')),
                      toasts.value(0));
    const QString textPath = book->localPathList->last();
    const qint64 importPeak = memoryField("VmHWM:");
    if (customRegex) {
        // Divided anew by the user's expression, as re-division does.
        try {
            auto dividing = BookInfoParser::generateBookInfo(book->localPathList->first(), customRegex);
            std::shared_ptr<BookInfoModel> divided;
            bool done = false;
            std::exception_ptr failure;
            auto wait = [&]() -> QCoro::Task<void> {
                try {
                    divided = co_await std::move(dividing);
                } catch (...) {
                    failure = std::current_exception();
                }
                done = true;
            };
            wait();
            while (!done)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (failure)
                std::rethrow_exception(failure);
            divided->name = book->name;
            book = divided;
        } catch (const BookError &error) {
            return failed(path, QStringLiteral("division"), error.message());
        }
    }
    const qsizetype textUnits = book->contentLength.value_or(0);

    // Opening: the text read and the tree built, as on every opening after the first. The import
    // cached the text on its writer thread; that write is waited for, as the app does at exit.
    BookTextCache::waitForWrites();
    const bool textCached = QFile::exists(BookTextCache::filePath(textPath));
    // What reading the text cost without the cache: the copy decoded.
    double treeReadUncachedMs = 0;
    {
        timer.restart();
        const QString decoded = TextDecoder::readUtf8File(textPath);
        treeReadUncachedMs = ms(timer);
    }
    malloc_trim(0);
    resetPeak();
    const qint64 rssBefore = memoryField("VmRSS:");
    timer.restart();
    std::shared_ptr<const QString> text = BookTextCache::read(textPath);
    const double treeReadMs = ms(timer);
    timer.restart();
    auto tree = BookDataParser::generateBookDataModel(book, text);
    const double treeBuildMs = ms(timer);
    const qint64 rssAfter = memoryField("VmRSS:");
    const qint64 treePeak = memoryField("VmHWM:");

    qint64 sentences = 0;
    const qsizetype paragraphs = tree ? tree->paragraphList.size() : 0;
    if (tree) {
        for (const auto &paragraph : tree->paragraphList)
            sentences += paragraph->sentenceList.size();
    }
    const auto &chapters = *book->chapterList;
    JsonOrderedValue first = JsonOrderedValue::array();
    JsonOrderedValue last = JsonOrderedValue::array();
    for (qsizetype i = 0; i < qMin<qsizetype>(3, chapters.size()); ++i)
        first.append(chapterEntry(*chapters[i]));
    for (qsizetype i = qMax<qsizetype>(0, chapters.size() - 3); i < chapters.size(); ++i)
        last.append(chapterEntry(*chapters[i]));

    const qint64 utf16Bytes = qint64(text->size()) * 2;
    tree.reset();
    text.reset();
    const Utf8Decoding utf8 = compareUtf8(textPath);
    const ReaderOpening reader = openThroughReader(book, *files, *bookList);
    // What a user's import and openings held at most; the position saves below build a library
    // of four such books, which no single import does.
    const qint64 peak = processPeak();
    const PositionSaves saves = savePositions(book, dir.path(), 3);
    BookTextCache::waitForWrites();
    JsonOrderedValue result = JsonOrderedValue::object();
    result.insert(QStringLiteral("file"), path);
    result.insert(QStringLiteral("bytes"), byteSize);
    result.insert(QStringLiteral("encoding"), encoding);
    result.insert(QStringLiteral("customRegex"),
                  customRegex ? JsonOrderedValue(*customRegex) : JsonOrderedValue());
    result.insert(QStringLiteral("textUnits"), qint64(textUnits));
    result.insert(QStringLiteral("chapters"), qint64(chapters.size()));
    result.insert(QStringLiteral("firstChapters"), first);
    result.insert(QStringLiteral("lastChapters"), last);
    result.insert(QStringLiteral("paragraphs"), qint64(paragraphs));
    result.insert(QStringLiteral("sentences"), sentences);
    // Wall time of the application's import: from the request to the named copy with its record.
    result.insert(QStringLiteral("importMs"), importMs);
    // The opening's read of the text (the cache) and, beside it, the decoding of the copy.
    result.insert(QStringLiteral("treeReadMs"), treeReadMs);
    result.insert(QStringLiteral("treeReadUncachedMs"), treeReadUncachedMs);
    result.insert(QStringLiteral("textCached"), textCached);
    result.insert(QStringLiteral("treeBuildMs"), treeBuildMs);
    result.insert(QStringLiteral("treeMs"), std::round((treeReadMs + treeBuildMs) * 100) / 100);
    result.insert(QStringLiteral("importPeakRssBytes"), importPeak);
    // The copy's UTF-8 decoded in memory by the app's decoder and by QStringDecoder, best of 5.
    result.insert(QStringLiteral("utf8DecodeMs"), utf8.appMs);
    result.insert(QStringLiteral("qtUtf8DecodeMs"), utf8.qtMs);
    result.insert(QStringLiteral("utf8DecodersAgree"), utf8.same);
    result.insert(QStringLiteral("textUtf16Bytes"), utf16Bytes);
    // The text and the tree together, and their peak while being built, against the text.
    result.insert(QStringLiteral("treeRssBytes"), rssAfter - rssBefore);
    result.insert(QStringLiteral("treePeakRssBytes"), treePeak - rssBefore);
    result.insert(QStringLiteral("treeRatio"),
                  utf16Bytes > 0 ? double(rssAfter - rssBefore) / double(utf16Bytes) : 0.0);
    result.insert(QStringLiteral("treePeakRatio"),
                  utf16Bytes > 0 ? double(treePeak - rssBefore) / double(utf16Bytes) : 0.0);
    // Opening as the reader does: wall time, the longest UI-thread stall against the 50 ms
    // budget, and the memory of the text with its tree against the decoded text.
    result.insert(QStringLiteral("readerOpenMs"), reader.openMs);
    result.insert(QStringLiteral("readerOpenStallMs"), reader.openStallMs);
    result.insert(QStringLiteral("readerReplaceMs"), reader.replaceMs);
    result.insert(QStringLiteral("readerReplaceStallMs"), reader.replaceStallMs);
    result.insert(QStringLiteral("readerOpenUiCpuMs"), reader.openUiCpuMs);
    result.insert(QStringLiteral("readerReplaceUiCpuMs"), reader.replaceUiCpuMs);
    result.insert(QStringLiteral("idleStallMs"), reader.idleStallMs);
    result.insert(QStringLiteral("idleUiCpuMs"), reader.idleUiCpuMs);
    // Of the UI thread's work: the chapter list's save of the description (its JSON).
    result.insert(QStringLiteral("readerDescriptionSaveMs"), reader.descriptionSaveMs);
    result.insert(QStringLiteral("readerStallBudgetRatio"),
                  round2(qMax(reader.openStallMs, reader.replaceStallMs) / 50.0));
    result.insert(QStringLiteral("readerParagraphs"), qint64(reader.paragraphs));
    result.insert(QStringLiteral("readerRssBytes"), reader.rssBytes);
    result.insert(QStringLiteral("readerPeakRssBytes"), reader.peakRssBytes);
    // The first opening builds on the text the import handed over, resident since the import:
    // what the process grew by is the tree alone.
    const qint64 readerTreeBytes = reader.rssBytes;
    result.insert(QStringLiteral("readerTreeBytes"), readerTreeBytes);
    result.insert(QStringLiteral("readerTreeRatio"),
                  utf16Bytes > 0 ? round2(double(readerTreeBytes) / double(utf16Bytes)) : 0.0);
    result.insert(QStringLiteral("readerTextAndTreeRatio"),
                  utf16Bytes > 0 ? round2(double(readerTreeBytes + utf16Bytes) / double(utf16Bytes)) : 0.0);
    // A position save of this book, the current one in a library of it and three more books of
    // its size: before (the whole description encoded, then the whole store encoded and written
    // on the UI thread) and now (the UI thread's part of a save; the store writes on its own
    // thread), and the longest UI stall over two seconds of scrolling.
    result.insert(QStringLiteral("saveStoreFileBytes"), saves.storeFileBytes);
    result.insert(QStringLiteral("saveDescriptionBytes"), saves.descriptionBytes);
    result.insert(QStringLiteral("saveBeforeEncodeMs"), saves.encodeWholeMs);
    result.insert(QStringLiteral("saveBeforeWriteMs"), saves.writeWholeStoreMs);
    result.insert(QStringLiteral("saveBeforeUiMs"), round2(saves.encodeWholeMs + saves.writeWholeStoreMs));
    result.insert(QStringLiteral("saveFirstUiMs"), saves.firstSaveMs);
    result.insert(QStringLiteral("saveUiMedianMs"), saves.saveMedianMs);
    result.insert(QStringLiteral("saveUiMaxMs"), saves.saveMaxMs);
    result.insert(QStringLiteral("saveUiMedianCpuMs"), saves.saveMedianCpuMs);
    result.insert(QStringLiteral("saves"), qint64(saves.saves));
    // Bytes written to disk per position save (the position record; before, the whole store).
    result.insert(QStringLiteral("positionSaveBytes"),
                  saves.saves > 0 ? saves.savedBytes / saves.saves : qint64(-1));
    result.insert(QStringLiteral("scrollPositions"), qint64(saves.scrollPositions));
    result.insert(QStringLiteral("scrollStallMs"), saves.scrollStallMs);
    result.insert(QStringLiteral("scrollUiCpuMs"), saves.scrollUiCpuMs);
    result.insert(QStringLiteral("scrollLastPositionStored"), saves.lastPositionStored);
    result.insert(QStringLiteral("processPeakRssBytes"), peak);
    std::printf("%s\n", result.toJsonText().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.value(0) == QLatin1String("--without-prefaulting")) {
        LargeText::setPrefaulting(false);
        arguments.removeFirst();
    }
    if (arguments.isEmpty() || arguments.size() > 2) {
        std::fprintf(stderr, "usage: book_bench [--without-prefaulting] FILE [CUSTOM_EXPRESSION]\n");
        return 2;
    }
    const QString path = arguments[0];
    std::optional<QString> customRegex;
    if (arguments.size() == 2)
        customRegex = arguments[1];
    try {
        return run(path, customRegex);
    } catch (const BookError &error) {
        return failed(path, QStringLiteral("bench"), error.message());
    } catch (const std::exception &error) {
        return failed(path, QStringLiteral("bench"), QString::fromUtf8(error.what()));
    }
}
