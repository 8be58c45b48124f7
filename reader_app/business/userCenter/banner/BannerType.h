#pragma once

#include <QObject>
#include <QString>

// The kinds of banner the row can show.
class BannerTypes {
    Q_GADGET

public:
    enum class BannerType { login, feedBack };
    Q_ENUM(BannerType)

    // "BannerType." followed by the value's name.
    static QString text(BannerType type);
};

using BannerType = BannerTypes::BannerType;
