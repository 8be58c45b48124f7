#include "base/tts/platform/TTSRequestApi.h"

#include "base/network/Request.h"
#include "base/tts/platform/TTSResponseModel.h"

#include <cmath>

int TTSRequestApi::speechRate(double speed)
{
    // Computed in double and truncated, as the server expects (1.2 gives 99).
    const double rate = speed > 1 ? (speed - 1) * 500 : (speed - 1) * 1000;
    return int(std::trunc(rate));
}

QCoro::Task<QString> TTSRequestApi::getAudioUrl(QString text, QString voice, double speed)
{
    RequestParams params{
        {QStringLiteral("platform"), 1},
        {QStringLiteral("text"), text},
        {QStringLiteral("voice"), voice},
        {QStringLiteral("speechRate"), speechRate(speed)},
    };
    QCoro::Task<QJsonValue> request = Request::post(std::move(params), QStringLiteral("v1/book/tts"));
    const QJsonValue data = co_await std::move(request);
    // An envelope without data answers no URL, like data without "url".
    if (data.isNull() || data.isUndefined())
        co_return QString();
    const TTSResponseModel model = Request::parseObject<TTSResponseModel>(data, &TTSResponseModel::fromJson);
    co_return model.url.value_or(QString());
}
