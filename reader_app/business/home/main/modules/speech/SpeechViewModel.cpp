/*
 * Defines `SpeechViewModel`'s constructor as the compiler-generated default.
 */
#include "business/home/main/modules/speech/SpeechViewModel.h"

SpeechViewModel::SpeechViewModel() = default;
