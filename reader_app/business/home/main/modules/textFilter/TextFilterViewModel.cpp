#include "business/home/main/modules/textFilter/TextFilterViewModel.h"

TextFilterViewModel::TextFilterViewModel() = default;
