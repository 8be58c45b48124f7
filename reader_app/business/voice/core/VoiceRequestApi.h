#pragma once

#include "business/voice/core/VoiceListModel.h"

#include <QCoroTask>

// The voice catalogue of the application server.
class VoiceRequestApi {
public:
    // GET "v1/book/skuList"; throws the request's RequestError, or a format one for an answer of
    // the wrong shape.
    static QCoro::Task<VoiceListModel> getVoiceList();
};
