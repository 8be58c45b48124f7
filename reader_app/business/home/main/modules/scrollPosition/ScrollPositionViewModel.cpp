/*
 * Builds the back-to-position button's view model, which holds no state.
 */
#include "business/home/main/modules/scrollPosition/ScrollPositionViewModel.h"

ScrollPositionViewModel::ScrollPositionViewModel(QObject *parent) : BaseChangeNotifier(parent) {}
