#pragma once

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// What the server received, for tests to inspect: one JSON object per request, with tokens
// replaced by aliases. Also appended to requests.jsonl in the data folder.
class RequestRecorder {
public:
    explicit RequestRecorder(const QString &dataDir);

    // Answers the record's id.
    int add(QJsonObject record);
    // Notes how the request was answered.
    void setAnswer(int id, const QJsonObject &answer);
    QJsonArray list(const QString &pathFilter) const;
    void clear();

private:
    QList<QJsonObject> _records;
    int _firstId = 1; // id of _records[0]
    QFile _journal;
};
