#pragma once

#include "business/userCenter/banner/BannerType.h"

// One banner of the row.
struct BannerModel {
    BannerType type = BannerType::login;

    bool operator==(const BannerModel &) const = default;
};
