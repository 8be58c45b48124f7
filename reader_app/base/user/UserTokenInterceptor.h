#pragma once

#include "base/network/RequestInterceptor.h"

#include <memory>

class UserTokenService;

// Watches every answer for the token error codes of the server.
class UserTokenInterceptor : public RequestInterceptor {
public:
    explicit UserTokenInterceptor(std::weak_ptr<UserTokenService> service);
    // Reads "error" by the rules of MapUtil (a decimal text counts, anything else is 0).
    void onResponse(const QJsonValue &body) override;

private:
    std::weak_ptr<UserTokenService> _service;
};
