#pragma once

#include "framework/core/TimeSource.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// What a text field keeps besides its view: it switches the keyboard hook's key reports off
// while the field has the focus and on again when it loses it or goes away, and it brings the
// initial text in 50 ms after the field is set up.
class SimpleTextFieldState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY focusedChanged)

public:
    static constexpr qint64 kInitialTextDelayMs = 50;

    explicit SimpleTextFieldState(QObject *parent = nullptr);
    // A field that goes while focused gives the key reports back.
    ~SimpleTextFieldState() override;

    bool focused() const { return _focused; }
    void setFocused(bool focused);

    // Starts the initial-text timer; it dies with this state.
    Q_INVOKABLE void start();
    // The edit the field keeps: {"text", "cursor", "resend"} for the old and the new committed
    // text under the limit `maxLength` (0 or less: none).
    Q_INVOKABLE QVariantMap limit(const QString &oldText, int oldCursor, const QString &newText,
                                  int newCursor, int maxLength) const;

signals:
    void focusedChanged();
    void initialTextDue();

private:
    bool _focused = false;
    Timer _initialText;
};
