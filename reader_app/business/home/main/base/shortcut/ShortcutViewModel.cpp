#include "business/home/main/base/shortcut/ShortcutViewModel.h"

ShortcutViewModel::ShortcutViewModel() = default;
