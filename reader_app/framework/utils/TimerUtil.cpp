#include "framework/utils/TimerUtil.h"

#include "framework/utils/Console.h"

#include <exception>

TimerUtil::TimerUtil(qint64 intervalMs, qint64 totalTimeMs)
    : _interval(intervalMs)
    , _totalTime(totalTimeMs)
{
}

TimerUtil::~TimerUtil() = default;

void TimerUtil::setOnTimerTickCallback(std::function<void(qint64)> callback)
{
    _onTimerTickCallback = std::move(callback);
}

void TimerUtil::startCountDown()
{
    if (_isActive || _totalTime <= 0 || _interval <= 0)
        return;
    _isActive = true;
    const quint64 run = ++_run;
    const std::weak_ptr<int> life = _life;
    _doCallback(_totalTime);
    if (life.expired() || run != _run)
        return; // the callback destroyed, cancelled or restarted the count-down
    _timer.startRepeating(_interval, [this] { _onTick(); });
}

void TimerUtil::cancel()
{
    _timer.stop();
    _isActive = false;
    ++_run;
}

void TimerUtil::_doCallback(qint64 ms)
{
    if (_onTimerTickCallback) {
        // A copy, so the callback may replace itself while it runs.
        const std::function<void(qint64)> callback = _onTimerTickCallback;
        // A throwing callback must not leave the count-down half started or half ended.
        try {
            callback(ms);
        } catch (const std::exception &error) {
            Console::log(QStringLiteral("[TimerUtil] the tick callback threw: ")
                         + QString::fromUtf8(error.what()));
        } catch (...) {
            Console::log(QStringLiteral("[TimerUtil] the tick callback threw an unknown exception"));
        }
    }
}

void TimerUtil::_onTick()
{
    _totalTime -= _interval;
    if (_totalTime >= _interval) {
        _doCallback(_totalTime);
    } else if (_totalTime == 0) {
        _finish();
    } else {
        // A rest shorter than a period (or below 0 when the count-down started below one
        // period): the last tick comes after the rest, at once when it is negative. The
        // periodic timer is replaced by the one-shot wait, which `cancel` stops too.
        const qint64 rest = _totalTime;
        _timer.start(rest > 0 ? rest : 0, [this] {
            _totalTime = 0;
            _finish();
        });
    }
}

void TimerUtil::_finish()
{
    const quint64 run = _run;
    const std::weak_ptr<int> life = _life;
    _doCallback(0);
    if (life.expired() || run != _run)
        return;
    cancel();
}
