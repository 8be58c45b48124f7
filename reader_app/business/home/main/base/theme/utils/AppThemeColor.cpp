// Gives the slot enumeration's meta-object a home for moc.
#include "business/home/main/base/theme/utils/AppThemeColor.h"
