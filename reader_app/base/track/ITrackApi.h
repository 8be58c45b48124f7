#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

// The upload of one batch of dot texts.
class ITrackApi {
public:
    using Upload = std::function<QCoro::Task<void>(QString m)>;

    // POST "dot/batch" to the tracking server; throws RequestError on failure.
    static QCoro::Task<void> dotBatch(QString m);
    // Replaces the upload (tests); an empty function restores the request.
    static void setUploadForTests(Upload upload);
};
