#include "business/home/main/base/theme/AppThemeViewModel.h"

AppThemeViewModel::AppThemeViewModel() = default;
