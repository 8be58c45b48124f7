#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringView>

#include <condition_variable>
#include <functional>
#include <mutex>

// A book's stored copy, written in pieces beside its final name and put there only once all of
// it is on the disk: the book's record is stored after that, so even a power cut never leaves a
// record over a cut copy. A failure leaves nothing behind. Each piece's write-back starts at
// once, so the sync at the end finds little left to write.
class BookCopy {
public:
    // Units encoded at a time: three bytes each at most.
    static constexpr qsizetype kPieceUnits = 512 * 1024;

    // Throws a `BookError` of kind io when the file cannot be made.
    explicit BookCopy(const QString &path);

    void write(const char *data, qsizetype size);
    // The UTF-8 form of `text`, in pieces that never cut a surrogate pair; answers the bytes.
    qint64 writeUtf8(QStringView text);
    // Synced, then renamed; the folder is synced too, so the name outlives a power cut.
    void close();

    // The whole copy at once; answers the bytes written.
    static qint64 writeBytes(const QString &path, const QByteArray &bytes);
    static qint64 writeText(const QString &path, QStringView text);

private:
    QSaveFile _file;
    QByteArray _buffer;
    qint64 _written = 0;
};

// Writes the UTF-8 form of a text while it is being decoded, on another worker: the decoder
// tells of each piece (`grown`), the writer encodes what is ready behind it. When the decoder
// starts the text anew (the file was not UTF-8 after all), the copy starts anew too; the decoder
// waits until the writer has let go of the units it is about to overwrite.
class GrowingCopy {
public:
    explicit GrowingCopy(QString path);

    // The decoder's side: `decoded` is all the text so far; fewer units than before void them.
    void grown(QStringView decoded);
    void close() { end(false); }
    void abandon() { end(true); }

    // The writer's side: answers the bytes written, once the decoder closed and all of them are
    // on the disk. Throws when the copy cannot be written, or was abandoned.
    qint64 write();

    // Where a test may hold one side to show an ordering of the two.
    enum class Moment {
        // The writer, nothing locked, is about to encode units it was given.
        writing,
        // The writer is about to wait for more text; the copy is locked, so the hook may only
        // signal.
        waiting,
        // The decoder, nothing locked, has voided the text and is about to wait for the writer
        // to let go of it.
        restarting,
    };
    void setHookForTest(std::function<void(Moment)> hook) { _hook = std::move(hook); }

private:
    void end(bool abandoned);
    void hook(Moment moment)
    {
        if (_hook)
            _hook(moment);
    }

    const QString _path;
    // Standard ones, not Qt's: a QWaitCondition unlocks and relocks the mutex inside Qt, where
    // ThreadSanitizer cannot follow it.
    std::mutex _mutex;
    std::condition_variable _changed;
    std::condition_variable _idle;
    const QChar *_data = nullptr;
    qsizetype _ready = 0;
    int _generation = 0;
    bool _busy = false;
    bool _closed = false;
    bool _abandoned = false;
    std::function<void(Moment)> _hook;
};
