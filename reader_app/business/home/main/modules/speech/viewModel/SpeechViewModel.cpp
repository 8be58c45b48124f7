#include "business/home/main/modules/speech/viewModel/SpeechViewModel.h"

SpeechViewModel::SpeechViewModel() = default;
