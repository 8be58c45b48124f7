#pragma once

#include "framework/core/TimeSource.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

// What a text field keeps besides its view: it switches the keyboard hook's key reports off
// while the field's editor has the focus and on again, once, when the field gives the keyboard
// back: the editor loses the focus, is hidden or closed (`shown` false), the user presses
// outside it or presses Escape, or the field goes away. It also brings the initial text in
// 50 ms after the field is set up.
class SimpleTextFieldState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)

public:
    static constexpr qint64 kInitialTextDelayMs = 50;

    explicit SimpleTextFieldState(QObject *parent = nullptr);
    // A field that goes while focused gives the key reports back.
    ~SimpleTextFieldState() override;

    QQuickItem *editor() const { return _editor; }
    void setEditor(QQuickItem *editor);
    // False while the page holding the field is closed, though it may still be drawn.
    bool shown() const { return _shown; }
    void setShown(bool shown);
    bool focused() const { return _focused; }

    // Starts the initial-text timer; it dies with this state.
    Q_INVOKABLE void start();
    // The edit the field keeps: {"text", "cursor", "resend"} for the old and the new committed
    // text under the limit `maxLength` (0 or less: none).
    Q_INVOKABLE QVariantMap limit(const QString &oldText, int oldCursor, const QString &newText,
                                  int newCursor, int maxLength) const;
    // The length of `text` as the limit counts it, for the field's counter.
    Q_INVOKABLE int count(const QString &text) const;
    // What the field named `field` holds now, for the end-to-end tests to wait for before they
    // confirm what they typed: its length in characters and the start of its SHA-256, never the
    // text, and only where QT_LOGGING_RULES turns it on.
    Q_INVOKABLE void noteText(const QString &field, const QString &text) const;

signals:
    void editorChanged();
    void shownChanged();
    void focusedChanged();
    void initialTextDue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _update();
    void _setFocused(bool focused);
    void _watchWindow(QQuickWindow *window);

    QPointer<QQuickItem> _editor;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _focusConnection;
    QMetaObject::Connection _visibleConnection;
    bool _shown = true;
    bool _focused = false;
    Timer _initialText;
};
