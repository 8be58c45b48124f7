#pragma once

#include "base/widget/CustomAnimationRunningType.h"
#include "framework/core/TimeSource.h"

#include <QObject>

// A position from 0 to 1 that runs over `duration` milliseconds, as the animation views drive
// it. It ticks on the current time source, so tests step it on virtual time.
class CustomAnimationController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(double position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(bool running READ running NOTIFY statusChanged)

public:
    // As the toolkit names them: standing at 0, running forwards, backwards, standing at 1.
    enum class Status { dismissed, forward, reverse, completed };
    Q_ENUM(Status)

    static constexpr int kTickMs = 16;

    explicit CustomAnimationController(QObject *parent = nullptr);
    ~CustomAnimationController() override;

    int duration() const { return _duration; }
    // The duration of the first run stays; later changes are ignored once it has ticked.
    void setDuration(int duration);
    double position() const { return _position; }
    // Jumps there and stops.
    void setPosition(double position);
    Status status() const { return _status; }
    int statusValue() const { return int(_status); }
    bool running() const { return _direction != 0; }

    Q_INVOKABLE void forward();
    Q_INVOKABLE void reverse();
    // Runs on to 1, then again and again: from 0 each time, or back and forth when `mirror`.
    Q_INVOKABLE void repeat(bool mirror);
    Q_INVOKABLE void stop();
    // Jumps to `position` without resting there and runs one way.
    Q_INVOKABLE void runFrom(double position, bool forwards);
    // Runs as `type` says, from the current position.
    Q_INVOKABLE void apply(int runningType);

    // Ends every run for good; later calls do nothing.
    Q_INVOKABLE void dispose();

signals:
    void durationChanged();
    void positionChanged();
    // Every status change; `completed` and `dismissed` at the ends of a single run.
    void statusChanged(int status);

private:
    void _run(int direction);
    void _tick();
    void _setStatus(Status status);

    int _duration = 250;
    bool _durationFixed = false;
    double _position = 0.0;
    // +1 forwards, -1 backwards, 0 standing.
    int _direction = 0;
    bool _repeat = false;
    bool _mirror = false;
    bool _disposed = false;
    Status _status = Status::dismissed;
    qint64 _lastTick = 0;
    Timer _ticker;
};
