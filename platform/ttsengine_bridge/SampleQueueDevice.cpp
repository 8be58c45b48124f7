#include "SampleQueueDevice.h"

#include <algorithm>
#include <cstring>

namespace tts_plugin {

void SampleQueueDevice::append(const char *data, qsizetype size)
{
    // Drop what was read before growing, so the buffer stays the size of what waits.
    if (_readPos > 0 && _readPos >= _data.size() / 2) {
        _data.remove(0, _readPos);
        _readPos = 0;
    }
    _data.append(data, size);
    // A sink that found the queue empty waits for this before it reads again.
    if (size > 0)
        emit readyRead();
}

void SampleQueueDevice::clear()
{
    _data.clear();
    _readPos = 0;
    _consumed = 0;
}

qint64 SampleQueueDevice::readData(char *data, qint64 maxSize)
{
    qint64 size = std::min<qint64>(maxSize, queuedBytes());
    size -= size % 2;
    if (size <= 0)
        return 0;
    std::memcpy(data, _data.constData() + _readPos, std::size_t(size));
    _readPos += size;
    _consumed += size;
    return size;
}

qint64 SampleQueueDevice::writeData(const char *, qint64)
{
    return -1;
}

} // namespace tts_plugin
