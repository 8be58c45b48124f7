// The build generates the enumeration's meta-object beside this file.
#include "base/widget/SliderDirection.h"
