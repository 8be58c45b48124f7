/*
 * Records whether the list is attached, signalling only on an actual change.
 */
#include "business/home/main/modules/chapter/ListScrollController.h"

void ListScrollController::setAttached(bool attached)
{
    if (_attached == attached)
        return;
    _attached = attached;
    emit attachedChanged();
}
