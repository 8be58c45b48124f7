/*
 * Keeps every received request as a JSON object in memory, numbered with ids that keep counting
 * across clear(). add stamps the id and arrival time, and setAnswer completes the record and then
 * appends it as one compact line to the journal. list answers from the memory copy, so anything
 * cleared is gone from it but stays in the file.
 */
#include "RequestRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>

RequestRecorder::RequestRecorder(const QString &dataDir)
    : _journal(QDir(dataDir).filePath(QStringLiteral("requests.jsonl")))
{
    // If the open fails, recording still works in memory and setAnswer simply skips the file.
    _journal.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

int RequestRecorder::add(QJsonObject record)
{
    // Ids stay consecutive across clears: after clear() with three records starting at id 1,
    // _firstId is 4 and the next id is 4.
    const int id = _firstId + int(_records.size());
    record.insert("id", id);
    record.insert("receivedMs", QDateTime::currentMSecsSinceEpoch());
    _records.append(record);
    return id;
}

void RequestRecorder::setAnswer(int id, const QJsonObject &answer)
{
    const qsizetype index = id - _firstId;
    if (index < 0 || index >= _records.size())
        return;
    QJsonObject &record = _records[index];
    // Only the first answer counts, so each record reaches the journal at most once.
    if (record.contains("answer"))
        return;
    record.insert("answer", answer);
    if (_journal.isOpen()) {
        _journal.write(QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
        _journal.flush();
    }
}

QJsonArray RequestRecorder::list(const QString &pathFilter) const
{
    QJsonArray out;
    for (const QJsonObject &record : _records) {
        if (pathFilter.isEmpty() || record.value("path").toString() == pathFilter)
            out.append(record);
    }
    return out;
}

void RequestRecorder::clear()
{
    _firstId += int(_records.size());
    _records.clear();
}
