/*
 * Looks up the default application for the URI's scheme through GIO and launches it with the text
 * unchanged, logging each reason it fails.
 */
#include "base/utils/UrlOpener.h"

#include "framework/utils/Console.h"

// GIO's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

const QString kOpenerLog = QStringLiteral("[UrlOpener]");

} // namespace

bool UrlOpener::open(const QString &uri)
{
    const QByteArray text = uri.toUtf8();
    // A newly allocated copy, freed on both paths below; without a scheme the call returns false.
    char *scheme = g_uri_parse_scheme(text.constData());
    if (!scheme) {
        Console::log(kOpenerLog + QStringLiteral("no scheme in ") + uri);
        return false;
    }
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme(scheme);
    if (!handler) {
        Console::log(kOpenerLog + QStringLiteral("no application opens ") + QString::fromUtf8(scheme)
                     + QStringLiteral(" links"));
        g_free(scheme);
        return false;
    }
    g_free(scheme);
    // A one-node list on the stack, pointing at the UTF-8 buffer, which outlives the launch.
    GList uris{const_cast<char *>(text.constData()), nullptr, nullptr};
    GError *error = nullptr;
    const bool started = g_app_info_launch_uris(handler, &uris, nullptr, &error);
    if (!started) {
        const char *id = g_app_info_get_id(handler);
        Console::log(kOpenerLog + QString::fromUtf8(id ? id : "?") + QStringLiteral(" did not start: ")
                     + QString::fromUtf8(error ? error->message : "unknown error"));
    }
    // error is set only on a failed launch; the handler from the lookup is released either way.
    if (error)
        g_error_free(error);
    g_object_unref(handler);
    return started;
}
