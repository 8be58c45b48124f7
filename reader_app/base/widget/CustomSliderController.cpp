/*
 * Keeps a weak pointer to the slider and forwards each value to its `moveTo` method by name.
 */
#include "base/widget/CustomSliderController.h"

#include <QMetaObject>
#include <QVariant>

void CustomSliderController::attach(QObject *slider)
{
    _slider = slider;
}

void CustomSliderController::reload(double value)
{
    if (_slider)
        QMetaObject::invokeMethod(_slider, "moveTo", Q_ARG(QVariant, QVariant(value)));
}
