#pragma once

#include "business/voice/core/VoiceModel.h"

#include <QList>
#include <QString>

#include <memory>

// One row of the voice list: "我的语音", "女声", "男声" or "童声" with its voices in the order
// of the voice service's list.
struct VoiceListDialogCategoryItem {
    QString title;
    bool isMine = false;
    QList<std::shared_ptr<const VoiceModel>> voices;
};
