#pragma once

#include "base/network/RequestParams.h"

#include <QString>

#include <optional>

// The request signature: an MD5 over the path, the sorted parameters, the signing key and the
// sorted body. The key comes from the chosen server set and never reaches the log.
class MakeUrl {
public:
    // 32 lowercase hexadecimal digits.
    static QString makeHttpUrl(const QString &path, const RequestParams &signParams,
                               const std::optional<RequestParams> &postParams = std::nullopt);
    // Base64 text of the 32-byte key of the chosen server set; none forgets it.
    static void setSigningKey(const std::optional<QString> &base64Key);

    static QString _makeHttpUrl(const QString &path, const QString &key,
                                const RequestParams &signParams,
                                const std::optional<RequestParams> &postParams);
    // Keys sorted by character code, "key=value" joined with "&", nothing percent-encoded.
    static QString _formattedParams(const std::optional<RequestParams> &params);
    // A value as it is signed: integers in decimal, texts as they are, absent as null.
    static QString valueText(const QVariant &value);

private:
    static std::optional<QString> _appVersion;
};
