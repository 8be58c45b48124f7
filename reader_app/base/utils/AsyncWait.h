#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

// Awaiting plain callbacks, signals and time on the current time source.
class AsyncWait {
public:
    using Resume = std::function<void()>;

    // `start` gets the function that resumes the waiting coroutine; it must call it exactly once.
    static QCoro::Task<void> until(std::function<void(Resume resume)> start);
    // Completes after `ms` on the current time source.
    static QCoro::Task<void> delay(qint64 ms);

    // Completes at the next emission of `signal` by `sender`.
    template <typename Sender, typename Signal>
    static QCoro::Task<void> signal(Sender *sender, Signal signal)
    {
        return until([sender, signal](Resume resume) {
            QObject::connect(sender, signal, sender, [resume] { resume(); },
                             Qt::SingleShotConnection);
        });
    }
};
