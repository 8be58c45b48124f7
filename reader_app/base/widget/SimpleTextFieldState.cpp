#include "base/widget/SimpleTextFieldState.h"

#include "base/widget/LengthLimitingTextFieldFormatterFixed.h"
#include "framework/core/Detached.h"
#include "keyboard_plugin/KeyboardPlugin.h"

SimpleTextFieldState::SimpleTextFieldState(QObject *parent)
    : QObject(parent)
{
}

SimpleTextFieldState::~SimpleTextFieldState()
{
    if (_focused)
        runDetached(KeyboardPlugin::instance().addListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports on: "));
}

void SimpleTextFieldState::setFocused(bool focused)
{
    if (_focused == focused)
        return;
    _focused = focused;
    if (focused)
        runDetached(KeyboardPlugin::instance().removeListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports off: "));
    else
        runDetached(KeyboardPlugin::instance().addListenKeyboardInput(),
                    QStringLiteral("[TextField] cannot switch the key reports on: "));
    emit focusedChanged();
}

void SimpleTextFieldState::start()
{
    _initialText.start(kInitialTextDelayMs, [this] { emit initialTextDue(); });
}

QVariantMap SimpleTextFieldState::limit(const QString &oldText, int oldCursor, const QString &newText,
                                        int newCursor, int maxLength) const
{
    const LengthLimitingTextFieldFormatterFixed formatter(maxLength > 0 ? std::optional<int>(maxLength)
                                                                        : std::nullopt);
    const auto result = formatter.formatEditUpdate({oldText, oldCursor, oldCursor},
                                                   {newText, newCursor, newCursor});
    return {{QStringLiteral("text"), result.value.text},
            {QStringLiteral("cursor"), result.value.selectionExtent},
            {QStringLiteral("resend"), result.resendOld}};
}
