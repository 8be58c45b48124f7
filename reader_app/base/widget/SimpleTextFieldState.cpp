/*
 * Tracks whether a text field's editor really holds the keyboard and switches the keyboard
 * plugin's key reports to match. The editor's focus and visibility changes and the `shown`
 * property all run _update, which takes the focus from an editor out of sight and hands the result
 * to _setFocused. That method switches the reports and watches the editor's window for outside
 * presses and Escape. The rest serves QML: the initial-text timer, the length limit, the grapheme
 * count and a hashed log line.
 */
#include "base/widget/SimpleTextFieldState.h"

#include "base/widget/LengthLimitingTextFieldFormatterFixed.h"
#include "framework/core/Detached.h"
#include "keyboard_plugin/KeyboardPlugin.h"

#include <QCryptographicHash>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QQuickWindow>

namespace {

// Off unless QT_LOGGING_RULES turns it on.
Q_LOGGING_CATEGORY(lcFieldText, "quorvel.textfield", QtWarningMsg)

} // namespace

SimpleTextFieldState::SimpleTextFieldState(QObject *parent)
    : QObject(parent)
{
}

SimpleTextFieldState::~SimpleTextFieldState()
{
    // Connections are cut first so no signal calls _update during teardown; a field still focused
    // turns the reports back on, since _setFocused will not run again.
    QObject::disconnect(_focusConnection);
    QObject::disconnect(_visibleConnection);
    _watchWindow(nullptr);
    if (_focused)
        runDetached(KeyboardPlugin::instance().addListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports on: "));
}

void SimpleTextFieldState::setEditor(QQuickItem *editor)
{
    if (_editor == editor)
        return;
    // Only the current editor may drive _update; _editor is a QPointer and reads null once its
    // item is destroyed.
    QObject::disconnect(_focusConnection);
    QObject::disconnect(_visibleConnection);
    _editor = editor;
    if (editor) {
        _focusConnection = connect(editor, &QQuickItem::activeFocusChanged, this, &SimpleTextFieldState::_update);
        // Emitted for the effective visibility: a hidden parent hides the editor too.
        _visibleConnection = connect(editor, &QQuickItem::visibleChanged, this, &SimpleTextFieldState::_update);
    }
    emit editorChanged();
    _update();
}

void SimpleTextFieldState::setShown(bool shown)
{
    if (_shown == shown)
        return;
    _shown = shown;
    emit shownChanged();
    _update();
}

void SimpleTextFieldState::_update()
{
    // Example: a focused editor on a page being closed (shown false) gives active true and
    // reachable false, so the focus is dropped and focused ends false.
    const bool active = _editor && _editor->hasActiveFocus();
    const bool reachable = _editor && _shown && _editor->isVisible();
    // A field out of sight must not keep taking keys: typing would land in it unseen.
    if (active && !reachable)
        _editor->setFocus(false);
    _setFocused(active && reachable);
}

void SimpleTextFieldState::_setFocused(bool focused)
{
    // The early return keeps the plugin calls paired: each switch off is followed by at most one
    // switch on.
    if (_focused == focused)
        return;
    _focused = focused;
    _watchWindow(focused && _editor ? _editor->window() : nullptr);
    if (focused)
        runDetached(KeyboardPlugin::instance().removeListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports off: "));
    else
        runDetached(KeyboardPlugin::instance().addListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports on: "));
    emit focusedChanged();
}

void SimpleTextFieldState::_watchWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    if (_window)
        _window->removeEventFilter(this);
    _window = window;
    if (_window)
        _window->installEventFilter(this);
}

bool SimpleTextFieldState::eventFilter(QObject *watched, QEvent *event)
{
    if (!_focused || !_editor || watched != _window)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // Any button: a right-click elsewhere opens that place's menu, not the field's.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press outside the editor drops the focus but returns false, so the press still reaches
        // what was pressed.
        if (!_editor->contains(_editor->mapFromScene(mouse->scenePosition())))
            _editor->setFocus(false);
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        _editor->setFocus(false);
        return true;
    }
    return false;
}

void SimpleTextFieldState::start()
{
    _initialText.start(kInitialTextDelayMs, [this] { emit initialTextDue(); });
}

QVariantMap SimpleTextFieldState::limit(const QString &oldText, int oldCursor, const QString &newText,
                                        int newCursor, int maxLength) const
{
    // Both texts go in as a collapsed selection at their cursor, so the answered cursor is the
    // result's selection extent.
    const LengthLimitingTextFieldFormatterFixed formatter(maxLength > 0 ? std::optional<int>(maxLength)
                                                                        : std::nullopt);
    const auto result = formatter.formatEditUpdate({oldText, oldCursor, oldCursor},
                                                   {newText, newCursor, newCursor});
    return {{QStringLiteral("text"), result.value.text},
            {QStringLiteral("cursor"), result.value.selectionExtent},
            {QStringLiteral("resend"), result.resendOld}};
}

int SimpleTextFieldState::count(const QString &text) const
{
    return LengthLimitingTextFieldFormatterFixed::graphemeCount(text);
}

void SimpleTextFieldState::noteText(const QString &field, const QString &text) const
{
    // Returns before any hashing when the category's info level is off.
    if (!lcFieldText().isInfoEnabled())
        return;
    // What is typed (a phone number, a login code) stays out of the log.
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The count is in Unicode code points, not UTF-16 units: an emoji counts 1 where QString::size
    // gives 2. The digest keeps 16 hex digits, the hash's first 8 bytes.
    qCInfo(lcFieldText).noquote() << field << "holds" << text.toUcs4().size() << "characters, sha256"
                                  << QString::fromLatin1(digest);
}
