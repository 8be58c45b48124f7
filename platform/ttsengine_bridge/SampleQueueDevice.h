#pragma once

#include <QByteArray>
#include <QIODevice>

namespace tts_plugin {

// The samples waiting for the sound server, read by the audio sink when the server asks for
// more. Reads hand out whole 16-bit samples only. UI thread only.
class SampleQueueDevice final : public QIODevice {
public:
    void append(const char *data, qsizetype size);
    void clear();
    qsizetype queuedBytes() const { return _data.size() - _readPos; }
    // Bytes the sink has read since the last `clear`.
    qint64 consumedBytes() const { return _consumed; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return queuedBytes() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QByteArray _data;
    qsizetype _readPos = 0;
    qint64 _consumed = 0;
};

} // namespace tts_plugin
