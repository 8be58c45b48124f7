/*
 * Converts the token between the server's JSON object and its cached text. The two directions
 * mirror each other: an absent field is written as null, and null reads back as absent.
 */
#include "base/user/UserToken.h"

#include "base/utils/JsonFields.h"
#include "base/utils/OrderedJson.h"

UserToken UserToken::fromJson(const QJsonObject &json)
{
    UserToken token;
    // "token" only names the model in the format error that a wrongly typed field throws.
    token.refreshToken = JsonFields::text(json, "refreshToken", "token");
    token.accessToken = JsonFields::text(json, "accessToken", "token");
    token.refreshTime = JsonFields::integer(json, "refreshTime", "token");
    token.isReg = JsonFields::integer(json, "isReg", "token");
    return token;
}

QByteArray UserToken::toJson() const
{
    return OrderedJson::write({{QStringLiteral("refreshToken"), JsonFields::orNull(refreshToken)},
                               {QStringLiteral("accessToken"), JsonFields::orNull(accessToken)},
                               {QStringLiteral("refreshTime"), JsonFields::orNull(refreshTime)},
                               {QStringLiteral("isReg"), JsonFields::orNull(isReg)}});
}
