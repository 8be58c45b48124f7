#include "framework/bind/BaseChangeNotifier.h"

#include "framework/bind/BusinessDelegator.h"
#include "framework/utils/Console.h"

#include <QPointer>

#include <algorithm>
#include <exception>

BaseChangeNotifier::BaseChangeNotifier(QObject *parent)
    : QObject(parent)
{
}

BaseChangeNotifier::~BaseChangeNotifier() = default;

BaseChangeNotifier::ListenerId BaseChangeNotifier::addListener(Listener listener)
{
    const ListenerId id = ++_lastListenerId;
    if (!_disposed && listener)
        _listeners.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
}

void BaseChangeNotifier::removeListener(ListenerId id)
{
    std::erase_if(_listeners, [id](const Entry &entry) { return entry.id == id; });
}

bool BaseChangeNotifier::hasListeners() const
{
    return !_listeners.empty();
}

void BaseChangeNotifier::notifyListeners()
{
    if (_disposed)
        return;
    // A listener may add or remove listeners, or dispose this view model; the walk goes over
    // the list as it was and skips those removed on the way.
    const std::vector<Entry> snapshot = _listeners;
    QPointer<BaseChangeNotifier> alive(this);
    for (const Entry &entry : snapshot) {
        if (!alive || _disposed)
            return;
        const bool stillListening =
            std::any_of(_listeners.begin(), _listeners.end(),
                        [&](const Entry &current) { return current.id == entry.id; });
        if (!stillListening)
            continue;
        try {
            (*entry.listener)();
        } catch (const std::exception &error) {
            _logError(QString::fromUtf8(error.what()));
        } catch (...) {
            _logError(QStringLiteral("unknown exception"));
        }
    }
    if (!alive || _disposed)
        return;
    try {
        emit changed();
    } catch (const std::exception &error) {
        _logError(QString::fromUtf8(error.what()));
    } catch (...) {
        _logError(QStringLiteral("unknown exception"));
    }
}

std::function<void()> BaseChangeNotifier::notifier()
{
    return [self = QPointer<BaseChangeNotifier>(this)] {
        if (self)
            self->notifyListeners();
    };
}

void BaseChangeNotifier::dispose()
{
    _listeners.clear();
    disconnect(this, &BaseChangeNotifier::changed, nullptr, nullptr);
    _disposed = true;
}

void BaseChangeNotifier::setDelegator(std::shared_ptr<BusinessDelegator> delegator)
{
    _delegator = std::move(delegator);
}

void BaseChangeNotifier::_logError(const QString &text)
{
    Console::log(QStringLiteral("[BaseChangeNotifier] notifyListeners error: ") + text);
}
