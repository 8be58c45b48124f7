/*
 * Stores whether a view is attached and signals only on a real change of the flag.
 */
#include "base/widget/ListScrollController.h"

void ListScrollController::setAttached(bool attached)
{
    if (_attached == attached)
        return;
    _attached = attached;
    emit attachedChanged();
}
