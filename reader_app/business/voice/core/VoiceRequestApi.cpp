/*
 * Fetches the server's voice catalogue over GET and parses the JSON answer into a voice list
 * model.
 */
#include "business/voice/core/VoiceRequestApi.h"

#include "base/network/Request.h"

QCoro::Task<VoiceListModel> VoiceRequestApi::getVoiceList()
{
    QCoro::Task<QJsonValue> request = Request::get(QStringLiteral("v1/book/skuList"));
    const QJsonValue data = co_await std::move(request);
    co_return Request::parseObject<VoiceListModel>(data, &VoiceListModel::fromJson);
}
