#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QQuickItem;
class QWheelEvent;

// Lengthens each step of a notched mouse wheel on a reader list by `kExtraStep` pixels, in the
// direction of the turn. Touchpads and free-spinning wheels report fine-grained or pixel deltas
// that the list already follows smoothly; they are left to the list, as is every other kind of
// scrolling (dragging the scroll bar, programmatic jumps). A list the user cannot scroll (the
// double-page layout) is left alone as well.
class WheelScrollListener : public QObject {
    Q_OBJECT

public:
    // Logical pixels added to every notch.
    static constexpr double kExtraStep = 100;
    // One notch of a classic wheel, in eighths of a degree.
    static constexpr int kNotch = 120;
    // The list's own distance per text line of a notch (Qt's Flickable uses the same).
    static constexpr double kLineStep = 24;

    // `enabled` is asked at every wheel event; it says whether wheel stepping is wanted now.
    explicit WheelScrollListener(std::function<bool()> enabled, QObject *parent = nullptr);
    ~WheelScrollListener() override;

    // Starts watching `flickable` (a Flickable or ListView); the previous one is let go.
    void attach(QQuickItem *flickable);
    QQuickItem *attached() const { return _flickable; }

    // Whether the event comes from a wheel that turns in notches: whole notches of angle, no
    // pixel distance, no scroll phases and not from a touchpad.
    static bool isNotchedWheel(const QWheelEvent &event);
    // The list's own step for one notch, in pixels.
    static double lineStep();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _step(const QWheelEvent &event);

    std::function<bool()> _enabled;
    QPointer<QQuickItem> _flickable;
};
