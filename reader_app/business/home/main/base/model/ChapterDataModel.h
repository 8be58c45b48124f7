#pragma once

#include "business/home/main/base/model/ParagraphDataModel.h"

#include <QList>

#include <memory>

// One chapter of the text tree.
class ChapterDataModel {
public:
    QList<std::shared_ptr<ParagraphDataModel>> paragraphList;
};
