#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <functional>

// The one handle of one open dialog or menu: its view answers through it, and it closes
// exactly its own dialog, never whatever happens to be on top.
class DialogHandle : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(const QVariant &)>;

    explicit DialogHandle(Answer onAnswer, std::function<void()> onClosed = {});

    // Takes the view it closes; the handle goes with the view.
    void attach(QQuickItem *dialog);
    QQuickItem *dialog() const { return _dialog; }
    bool isOpen() const { return _dialog && !_closed; }

    // The first answer calls the answer callback and then closes; later ones are ignored.
    Q_INVOKABLE void answer(const QVariant &value = {});
    Q_INVOKABLE void close();

private:
    Answer _onAnswer;
    std::function<void()> _onClosed;
    QPointer<QQuickItem> _dialog;
    bool _answered = false;
    bool _closed = false;
};
