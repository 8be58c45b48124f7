#include "business/home/main/base/appearance/AppearanceViewModel.h"

AppearanceViewModel::AppearanceViewModel() = default;
