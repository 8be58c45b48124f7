#pragma once

#include <QCoroTask>
#include <QJsonObject>

#include <optional>

class OnlineVersionRequestApi {
public:
    // The answer's data when it is a map; throws RequestError on failure.
    static QCoro::Task<std::optional<QJsonObject>> getOnlineVersionInfo();
};
