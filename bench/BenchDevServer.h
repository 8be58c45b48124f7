#pragma once

// devserver on loopback, with the app's request layer pointed at it, for the cloud voice's
// benchmarks.

#include "DevServerProcess.h"

#include "base/network/MakeUrl.h"
#include "base/network/RequestAuthUtil.h"
#include "base/tts/TTSSpeaker.h"
#include "base/tts/platform/TTSAliYunPlatform.h"
#include "base/utils/SecureStore.h"
#include "framework/core/Preferences.h"

#include <QRandomGenerator>
#include <QString>

#include <memory>
#include <optional>

namespace bench_servers {

// Starts `server` with a signing key of this run only and points the request layer at it, its
// preferences and secrets kept in `folder`. Answers why it did not start, or nothing.
inline std::optional<QString> startDevServer(devserver::Process &server, const QString &folder)
{
    QByteArray key(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), key.size() / 4);
    const QByteArray keyBase64 = key.toBase64();
    if (auto problem = server.start(keyBase64))
        return problem;
    Preferences::useFile(folder + "/preferences.json");
    SecureStore::useFileOnly(folder + "/secrets.json");
    RequestAuthUtil &auth = RequestAuthUtil::instance();
    auth.apiBaseUrl = server.baseUrl();
    auth.dotBaseUrl = server.baseUrl();
    auth.towerBaseUrl = server.baseUrl();
    auth.aid = "bench";
    auth.clientSys = "windows";
    auth.channel = "0";
    auth.deviceName = "bench";
    auth.osVersion = "Linux";
    auth.appVersion = "100";
    auth.deviceId = "0123456789abcdef0123456789abcdef";
    MakeUrl::setSigningKey(QString::fromLatin1(keyBase64));
    return std::nullopt;
}

// devserver's cloud voice at its normal rate, its platform installed.
inline std::shared_ptr<TTSSpeaker> cloudSpeaker()
{
    auto speaker = std::make_shared<TTSSpeaker>();
    speaker->id = QStringLiteral("aiqi");
    speaker->platformType = TTSPlatformType::aliYun;
    speaker->rate = 1.0;
    TTSAliYunPlatform::install();
    return speaker;
}

} // namespace bench_servers
