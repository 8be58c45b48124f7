#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class BasePageState;
class QQuickItem;

// The single-line edit dialog (a book's new name): made for one showing.
class EditDialog {
public:
    EditDialog(BasePageState *context, QString title, QString initialText, QString confirm,
               QString cancel, int maxLength, QString hint,
               std::function<void(const QString &)> onConfirm);

    // Does not wait: the edited text reaches the confirm callback; cancelling calls nothing.
    // Returns the dialog, or null when there is no context to open it on.
    QQuickItem *show();

private:
    QPointer<BasePageState> _context;
    QString _title;
    QString _initialText;
    QString _confirm;
    QString _cancel;
    int _maxLength;
    QString _hint;
    std::function<void(const QString &)> _onConfirm;
};
