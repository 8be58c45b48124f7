/*
 * Gives the process one toast queue and the functions that log toasts and feed it. Pages hand
 * their context in and out. Plain toasts go straight to the queue, debounced ones go through
 * DebounceUtil under a tag for each text, and error values are turned into "message(code)" text
 * first.
 */
#include "base/widget/ToastUtils.h"

#include "framework/core/BasePageState.h"
#include "framework/utils/Console.h"
#include "framework/utils/DebounceUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <exception>

namespace {

QString valueText(const QVariant &value)
{
    // A missing map entry reads as invalid and prints as "null", so a missing code shows as
    // "(null)".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    // Scalars print through toString; maps and lists are kept out of this branch and become
    // compact JSON below.
    if (value.canConvert<QString>() && value.metaType().id() != QMetaType::QVariantMap
        && value.metaType().id() != QMetaType::QVariantList)
        return value.toString();
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace

ToastQueue &ToastUtils::fToast()
{
    // Created on the first call and kept for the rest of the process.
    static ToastQueue *queue = new ToastQueue();
    return *queue;
}

void ToastUtils::injectContext(BasePageState *context)
{
    if (context && context != fToast().context())
        Console::log(QStringLiteral("[Toast] shown over ") + QString::fromLatin1(context->metaObject()->className()));
    // What was kept for the page is shown now; the log says so as it does for any other toast.
    if (context && !fToast().hasContext())
        for (const QString &message : fToast().waiting())
            Console::log(QStringLiteral("[Toast] ") + message);
    // The waiting toasts were logged above before this call, because setContext starts showing
    // them and takes the first off the queue.
    fToast().setContext(context);
}

void ToastUtils::releaseContext(BasePageState *context)
{
    // Only the page now in use can release the context, so a page that leaves after another has
    // taken over changes nothing.
    if (!context || context != fToast().context())
        return;
    Console::log(QStringLiteral("[Toast] ") + QString::fromLatin1(context->metaObject()->className())
                 + QStringLiteral(" left: later toasts wait for the next page"));
    fToast().setContext(nullptr);
}

void ToastUtils::showToast(const QString &message, Options options)
{
    try {
        if (options.clearToastQueue)
            fToast().clear();
        if (!fToast().enqueue({message, options.duration, options.gravity, options.fadeDuration}))
            Console::log(QStringLiteral("[Toast] no context yet, kept: ") + message);
        else
            Console::log(QStringLiteral("[Toast] ") + message);
    } catch (const std::exception &error) {
        // A std::exception from the queue stops here instead of reaching the caller.
        Console::log(QStringLiteral("[Toast] cannot show: ") + QString::fromUtf8(error.what()));
    }
}

void ToastUtils::debounceToast(const QString &message, Options options)
{
    // The message and options are copied into the callback, which runs later.
    DebounceUtil::debounce(debounceTag(message), kDebounceMs,
                           [message, options] { showToast(message, options); });
}

void ToastUtils::showErrorToast(const QVariant &error)
{
    showToast(errorText(error));
}

QString ToastUtils::errorText(const QVariant &error)
{
    const int type = error.metaType().id();
    if (type != QMetaType::QVariantMap && type != QMetaType::QVariantHash)
        return QStringLiteral("未知错误");
    // A hash is copied into a map so both read alike; example: {message: "Timeout", code: 408}
    // gives "Timeout(408)".
    const QVariantMap map = type == QMetaType::QVariantMap ? error.toMap() : [&] {
        QVariantMap converted;
        const QVariantHash hash = error.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            converted.insert(it.key(), it.value());
        return converted;
    }();
    return valueText(map.value(QStringLiteral("message"))) + QStringLiteral("(")
           + valueText(map.value(QStringLiteral("code"))) + QStringLiteral(")");
}

QString ToastUtils::debounceTag(const QString &message)
{
    return QStringLiteral("ToastUtils.debounceToast:") + message;
}
