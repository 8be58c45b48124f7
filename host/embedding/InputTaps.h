#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace host {

// Modifier bits carried by the taps' events.
enum ModifierFlag : unsigned {
    ShiftModifier = 1u << 0,
    ControlModifier = 1u << 1,
    AltModifier = 1u << 2,
    MetaModifier = 1u << 3,
    KeypadModifier = 1u << 4,
    AltGrModifier = 1u << 5, // AltGr (the third level of an X11 keymap) held
};

struct KeyTapEvent {
    enum class Type { Down, Up };
    Type type = Type::Down;
    int qtKey = 0;                   // Qt::Key
    unsigned nativeScanCode = 0;     // X11 keycode where there is one
    unsigned nativeVirtualKey = 0;   // X11 keysym where there is one
    unsigned modifiers = 0;          // ModifierFlag bits held while the event happened
    bool autoRepeat = false;
    std::string text;                // UTF-8 text the key produces, may be empty
};

struct PointerTapEvent {
    enum class Type { Move, Press, Release, Wheel };
    enum class Button { None, Left, Right, Middle, Other };
    Type type = Type::Move;
    Button button = Button::None;
    double x = 0;                    // logical pixels in the window's client area
    double y = 0;
    double devicePixelRatio = 1;     // of the window the event went to
    int wheelDeltaX = 0;             // eighths of a degree
    int wheelDeltaY = 0;
};

// What the host tells its top-level window delegates about.
struct WindowEvent {
    enum class Type { Suspend, Resume };
    Type type;
};

// An ordered set of listeners, each able to consume what it sees. Every listener sees every
// event (over a snapshot, so listeners may add or remove listeners while being called); the
// event counts as consumed when any listener answered true. A listener removed during a walk
// is not called afterwards. Ids start at 1 and are never reused.
template <typename Event>
class Tap {
public:
    using Listener = std::function<bool(const Event &)>;

    int addListener(Listener listener);
    void removeListener(int id);
    bool dispatch(const Event &event);
    bool empty() const;

private:
    struct Entry {
        int id;
        std::shared_ptr<Listener> listener;
    };
    std::vector<Entry> _entries;
    int _nextId = 1;
};

using KeyTap = Tap<KeyTapEvent>;
using PointerTap = Tap<PointerTapEvent>;

extern template class Tap<KeyTapEvent>;
extern template class Tap<PointerTapEvent>;
extern template class Tap<WindowEvent>;

// Feeds both taps from one application-wide event filter. Only events addressed to this
// process's windows pass through it, so the taps see input only while one of our windows has
// it. A consumed event is not delivered to the window.
class InputTapFilter {
public:
    InputTapFilter(KeyTap &keys, PointerTap &pointer);
    ~InputTapFilter();

    // Installs the filter on the running application; does nothing without one.
    void install();

private:
    std::unique_ptr<QObject> _filter;
};

} // namespace host
