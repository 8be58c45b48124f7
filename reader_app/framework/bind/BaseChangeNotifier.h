#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BusinessDelegator;

// Base of every view model: an observable object. Views bind their properties to `changed()`;
// C++ listeners are kept in a list of their own so that one that throws cannot keep the others
// from hearing the change. Notifications after `dispose` do nothing, so a late timer or reply
// may still call `notifyListeners` safely.
class BaseChangeNotifier : public QObject {
    Q_OBJECT

public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    explicit BaseChangeNotifier(QObject *parent = nullptr);
    ~BaseChangeNotifier() override;

    // Answers an id for `removeListener`; ids are never 0.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    bool hasListeners() const;

    // Tells every listener, then the views. Never throws: a throwing listener is logged and the
    // next one is still told.
    void notifyListeners();
    // `notifyListeners` as a plain callback; it does nothing once this view model is gone.
    std::function<void()> notifier();

    // Drops the listeners and silences later notifications. The delegator is kept.
    virtual void dispose();
    bool disposed() const { return _disposed; }

    // The registry of the page that registered this view model last; null until then.
    BusinessDelegator *delegator() const { return _delegator.get(); }
    // Called by `BusinessDelegator::init` only.
    void setDelegator(std::shared_ptr<BusinessDelegator> delegator);
    // Called by `BusinessDelegator::init` once every member of the registry is in it: a view
    // model whose state derives from others reads it here, as no change of theirs may follow.
    virtual void registered() {}

signals:
    void changed();

private:
    struct Entry {
        ListenerId id;
        // Shared so that a walk over a snapshot still holds a listener removed meanwhile.
        std::shared_ptr<Listener> listener;
    };

    static void _logError(const QString &text);

    std::vector<Entry> _listeners;
    ListenerId _lastListenerId = 0;
    bool _disposed = false;
    // Members keep their page's registry alive; the registry only watches its members.
    std::shared_ptr<BusinessDelegator> _delegator;
};
