#pragma once

#include <QObject>
#include <QPointer>

// Lets a view model move a slider's thumb from outside, without calling the slider's callbacks.
class CustomSliderController : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The slider that was set up with this controller last (its `moveTo(value)` is called).
    Q_INVOKABLE void attach(QObject *slider);
    // Does nothing until a slider is attached, or once it has gone.
    Q_INVOKABLE void reload(double value);

private:
    QPointer<QObject> _slider;
};
