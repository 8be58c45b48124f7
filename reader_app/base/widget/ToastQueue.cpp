/*
 * Shows toasts one at a time over a page's overlay layer. enqueue appends and, with a context and
 * nothing on screen, calls _showNext. One timer then runs the toast's display time, sets fading
 * and runs its fade time, and then calls _showNext again until the queue is empty. Changing or
 * dropping the context ends the toast on screen.
 */
#include "base/widget/ToastQueue.h"

#include "base/widget/WidgetLoader.h"
#include "framework/core/BasePageState.h"
#include "framework/utils/Console.h"

#include <QQuickItem>

ToastQueue::ToastQueue(QObject *parent)
    : QObject(parent)
{
}

ToastQueue::~ToastQueue()
{
    delete _view;
}

void ToastQueue::setContext(BasePageState *context)
{
    // The toast ends only when the context really changes; setting the same page again keeps it,
    // though the view is rebuilt.
    if (_context && _context != context)
        _endShown();
    _context = context;
    delete _view;
    if (context && context->overlayLayer())
        _view = WidgetLoader::create(context->overlayLayer(), QStringLiteral("ToastView.qml"),
                                     {{QStringLiteral("queue"), QVariant::fromValue<QObject *>(this)}});
    // What was said before the page could show it (a book given at start) shows now.
    if (_context && !_showing)
        _showNext();
}

bool ToastQueue::enqueue(const Toast &toast)
{
    // Kept even without a context, so setContext can show it later.
    _queue.append(toast);
    if (!_context)
        return false;
    if (!_showing)
        _showNext();
    return true;
}

void ToastQueue::clear()
{
    _queue.clear();
    _endShown();
}

void ToastQueue::_endShown()
{
    _timer.stop();
    if (_showing) {
        _logEnded();
        _showing = false;
        _fading = false;
        _current = {};
        emit changed();
    }
}

QStringList ToastQueue::waiting() const
{
    QStringList messages;
    for (const Toast &toast : _queue)
        messages.append(toast.message);
    return messages;
}

void ToastQueue::_logEnded() const
{
    Console::log(QStringLiteral("[ToastQueue] ended: ") + _current.message);
}

void ToastQueue::_showNext()
{
    // The toast being replaced is logged as ended before the next one takes its place.
    if (_showing)
        _logEnded();
    if (_queue.isEmpty()) {
        _showing = false;
        _fading = false;
        _current = {};
        emit changed();
        return;
    }
    _current = _queue.takeFirst();
    _showing = true;
    _fading = false;
    emit changed();
    _timer.start(_current.duration, [this] {
        _fading = true;
        emit changed();
        _timer.start(_current.fadeDuration, [this] { _showNext(); });
    });
}

BasePageState *ToastQueue::context() const
{
    return _context;
}

bool ToastQueue::hasContext() const
{
    return !_context.isNull();
}
