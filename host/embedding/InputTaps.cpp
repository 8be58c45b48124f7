/*
 * Implements the listener taps and the application-wide event filter that feeds them. TapFilter
 * sees each event before its window does, converts Qt key, mouse and wheel events into the plain
 * KeyTapEvent and PointerTapEvent structs and hands them to the matching tap. Returning the tap's
 * result from eventFilter is what keeps a consumed event from Qt's normal delivery. InputTapFilter
 * owns the filter and attaches it to, or detaches it from, the running application object.
 */
#include "embedding/InputTaps.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>

namespace host {

template <typename Event>
int Tap<Event>::addListener(Listener listener)
{
    // The post-increment gives 1 to the first listener and a fresh number to each later one, even
    // after removals.
    const int id = _nextId++;
    // The callable lives behind a shared_ptr, so the snapshot taken in dispatch shares it instead
    // of copying it.
    _entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
}

template <typename Event>
void Tap<Event>::removeListener(int id)
{
    // An id that is not present removes nothing.
    std::erase_if(_entries, [id](const Entry &e) { return e.id == id; });
}

template <typename Event>
bool Tap<Event>::dispatch(const Event &event)
{
    // Walking a copy keeps the loop valid when a listener adds or removes entries, which would
    // otherwise invalidate iterators into _entries.
    const std::vector<Entry> snapshot = _entries;
    bool consumed = false;
    for (const Entry &entry : snapshot) {
        // The live list is searched again for each entry, so n listeners cost about n times n
        // comparisons; this check is what skips a listener removed earlier in the same walk.
        const bool stillListening = std::any_of(_entries.begin(), _entries.end(),
                                                [&](const Entry &e) { return e.id == entry.id; });
        // Consumption does not stop the walk: later listeners still see the event. An empty
        // function is skipped.
        if (stillListening && *entry.listener && (*entry.listener)(event))
            consumed = true;
    }
    return consumed;
}

template <typename Event>
bool Tap<Event>::empty() const
{
    return _entries.empty();
}

// Explicit instantiations; the header declares these extern, so other files use the code compiled
// here.
template class Tap<KeyTapEvent>;
template class Tap<PointerTapEvent>;
template class Tap<WindowEvent>;

namespace {

// Example: Ctrl+Shift gives ShiftModifier | ControlModifier = 3. Qt's GroupSwitchModifier is
// reported as AltGr.
unsigned modifierFlags(Qt::KeyboardModifiers modifiers)
{
    unsigned flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ShiftModifier;
    if (modifiers & Qt::ControlModifier)
        flags |= ControlModifier;
    if (modifiers & Qt::AltModifier)
        flags |= AltModifier;
    if (modifiers & Qt::MetaModifier)
        flags |= MetaModifier;
    if (modifiers & Qt::KeypadModifier)
        flags |= KeypadModifier;
    if (modifiers & Qt::GroupSwitchModifier)
        flags |= AltGrModifier;
    return flags;
}

PointerTapEvent::Button buttonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::NoButton:
        return PointerTapEvent::Button::None;
    case Qt::LeftButton:
        return PointerTapEvent::Button::Left;
    case Qt::RightButton:
        return PointerTapEvent::Button::Right;
    case Qt::MiddleButton:
        return PointerTapEvent::Button::Middle;
    // Any Qt button other than the three named maps to Other.
    default:
        return PointerTapEvent::Button::Other;
    }
}

class TapFilter : public QObject {
public:
    TapFilter(KeyTap &keys, PointerTap &pointer) : _keys(keys), _pointer(pointer) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt Quick forwards input from the window to its items with the same event object;
        // only the window's delivery is the one the user made.
        if (!watched->isWindowType())
            return false;
        auto *window = static_cast<QWindow *>(watched);
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            // A true result filters the event out, so the window never receives a consumed key.
            return _keys.dispatch(keyEvent(*static_cast<QKeyEvent *>(event)));
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            return _pointer.dispatch(mouseEvent(*static_cast<QMouseEvent *>(event), *window));
        case QEvent::Wheel:
            return _pointer.dispatch(wheelEvent(*static_cast<QWheelEvent *>(event), *window));
        default:
            return false;
        }
    }

private:
    static KeyTapEvent keyEvent(const QKeyEvent &e)
    {
        KeyTapEvent out;
        // Only KeyPress and KeyRelease reach here, so anything but a press is Up.
        out.type = e.type() == QEvent::KeyPress ? KeyTapEvent::Type::Down : KeyTapEvent::Type::Up;
        out.qtKey = e.key();
        out.nativeScanCode = e.nativeScanCode();
        out.nativeVirtualKey = e.nativeVirtualKey();
        out.modifiers = modifierFlags(e.modifiers());
        out.autoRepeat = e.isAutoRepeat();
        out.text = e.text().toStdString();
        return out;
    }

    static PointerTapEvent mouseEvent(const QMouseEvent &e, const QWindow &window)
    {
        PointerTapEvent out;
        switch (e.type()) {
        case QEvent::MouseButtonPress:
            out.type = PointerTapEvent::Type::Press;
            break;
        case QEvent::MouseButtonRelease:
            out.type = PointerTapEvent::Type::Release;
            break;
        // Only MouseMove reaches this branch.
        default:
            out.type = PointerTapEvent::Type::Move;
            break;
        }
        out.button = buttonOf(e.button());
        // position() is relative to the receiver, which is the window here.
        out.x = e.position().x();
        out.y = e.position().y();
        out.devicePixelRatio = window.devicePixelRatio();
        return out;
    }

    static PointerTapEvent wheelEvent(const QWheelEvent &e, const QWindow &window)
    {
        PointerTapEvent out;
        out.type = PointerTapEvent::Type::Wheel;
        out.x = e.position().x();
        out.y = e.position().y();
        out.devicePixelRatio = window.devicePixelRatio();
        // angleDelta is in eighths of a degree; a common wheel notch gives 120, that is 15
        // degrees. The button stays None for wheel events.
        out.wheelDeltaX = e.angleDelta().x();
        out.wheelDeltaY = e.angleDelta().y();
        return out;
    }

    KeyTap &_keys;
    PointerTap &_pointer;
};

} // namespace

InputTapFilter::InputTapFilter(KeyTap &keys, PointerTap &pointer)
    : _filter(std::make_unique<TapFilter>(keys, pointer))
{
}

InputTapFilter::~InputTapFilter()
{
    // When the application object is already gone there is nothing to detach from.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(_filter.get());
}

void InputTapFilter::install()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(_filter.get());
}

} // namespace host
