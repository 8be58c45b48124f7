#pragma once

#include <algorithm>
#include <vector>

// The listeners of a service, in registration order and each once. They are told over a
// snapshot: one removed while the others are told is not told any more.
template <typename Listener>
class ListenerList {
public:
    void add(Listener *listener)
    {
        if (listener && !contains(listener))
            _listeners.push_back(listener);
    }
    void remove(Listener *listener)
    {
        _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), listener), _listeners.end());
    }
    bool contains(Listener *listener) const
    {
        return std::find(_listeners.begin(), _listeners.end(), listener) != _listeners.end();
    }
    template <typename Call>
    void tell(Call call) const
    {
        const std::vector<Listener *> snapshot = _listeners;
        for (Listener *listener : snapshot) {
            if (contains(listener))
                call(listener);
        }
    }

private:
    std::vector<Listener *> _listeners;
};
