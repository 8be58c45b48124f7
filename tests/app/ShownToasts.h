#pragma once

#include "base/widget/ToastUtils.h"

#include <QStringList>

namespace toast_test {

// The toast on screen and the ones waiting, in order.
inline QStringList shown()
{
    const ToastQueue &queue = ToastUtils::fToast();
    QStringList out;
    if (queue.showing())
        out.append(queue.message());
    out += queue.waiting();
    return out;
}

} // namespace toast_test
