#pragma once

#include <QObject>

// Lets a view model move a list it does not own: the view attaches itself and performs the jumps.
class ListScrollController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool attached READ hasClients WRITE setAttached NOTIFY attachedChanged)

public:
    using QObject::QObject;

    bool hasClients() const { return _attached; }
    void setAttached(bool attached);
    // Alignment 0 puts the row's top at the list's top, 0.95 at 95 % of its height.
    void jumpTo(int index, double alignment = 0) { emit jumpRequested(index, alignment); }

signals:
    void attachedChanged();
    void jumpRequested(int index, double alignment);

private:
    bool _attached = false;
};
