#pragma once

#include <QJsonValue>
#include <QNetworkRequest>

class RequestError;

// Sees every request of the shared client and every answer before its envelope is read.
class RequestInterceptor {
public:
    virtual ~RequestInterceptor() = default;

    virtual void onRequest(QNetworkRequest &) {}
    // The decoded body of an answer with a 2xx status (a text when it is not JSON).
    virtual void onResponse(const QJsonValue &) {}
    // A transport failure; the answer is not examined.
    virtual void onError(const RequestError &) {}
};
