#include "base/widget/DialogHandle.h"

#include <utility>

DialogHandle::DialogHandle(Answer onAnswer, std::function<void()> onClosed)
    : _onAnswer(std::move(onAnswer))
    , _onClosed(std::move(onClosed))
{
}

void DialogHandle::attach(QQuickItem *dialog)
{
    _dialog = dialog;
    setParent(dialog);
}

void DialogHandle::answer(const QVariant &value)
{
    if (_answered || _closed)
        return;
    _answered = true;
    // Kept alive across the call: the callback may close this very dialog.
    QPointer<DialogHandle> self(this);
    if (_onAnswer)
        _onAnswer(value);
    if (self)
        close();
}

void DialogHandle::close()
{
    if (_closed)
        return;
    _closed = true;
    std::function<void()> onClosed = std::move(_onClosed);
    if (_dialog) {
        // Called from the view's own handlers: it goes once they have returned.
        _dialog->setVisible(false);
        _dialog->setParentItem(nullptr);
        _dialog->deleteLater();
    }
    if (onClosed)
        onClosed();
}
