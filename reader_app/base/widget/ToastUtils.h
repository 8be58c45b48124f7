#pragma once

#include "base/widget/ToastQueue.h"

#include <QString>
#include <QVariant>

class BasePageState;

// How a toast is shown.
struct ToastOptions {
    qint64 duration = 2500;
    ToastQueue::Gravity gravity = ToastQueue::center;
    int fadeDuration = 350;
    bool clearToastQueue = false;
};


// Short notices over the middle of the page in the window (over the mini window's bar), through
// the one toast facility.
class ToastUtils {
public:
    using Options = ToastOptions;

    static constexpr qint64 kDebounceMs = 300;

    static ToastQueue &fToast();
    // The page toasts are drawn over: the main page, or the mini window's while it is shown.
    static void injectContext(BasePageState *context);
    // That page leaves the window; later toasts wait for the next page's context.
    static void releaseContext(BasePageState *context);

    // A toast requested before the context exists waits for it (and is logged).
    static void showToast(const QString &message, Options options = {});
    // Repeats of one text within 300 ms make one toast, 300 ms after the last request.
    static void debounceToast(const QString &message, Options options = {});
    static void showErrorToast(const QVariant &error);

    // What showErrorToast shows: "message(code)" for an error map, "未知错误" for anything else.
    static QString errorText(const QVariant &error);
    // The debounce tag of a toast text, apart from every other user's tags.
    static QString debounceTag(const QString &message);
};

inline void showToast(const QString &message, ToastUtils::Options options = {})
{
    ToastUtils::showToast(message, options);
}
inline void debounceToast(const QString &message, ToastUtils::Options options = {})
{
    ToastUtils::debounceToast(message, options);
}
inline void showErrorToast(const QVariant &error)
{
    ToastUtils::showErrorToast(error);
}
