/*
 * Sends one batch of dot texts to the tracking server as a form with the text under "m" and "1"
 * under "v", unless a test has installed a replacement upload, which then runs instead.
 */
#include "base/track/ITrackApi.h"

#include "base/network/Request.h"

namespace {
ITrackApi::Upload &override()
{
    static ITrackApi::Upload upload;
    return upload;
}
} // namespace

QCoro::Task<void> ITrackApi::dotBatch(QString m)
{
    if (override()) {
        co_await override()(std::move(m));
        co_return;
    }
    RequestParams form{{QStringLiteral("m"), m}, {QStringLiteral("v"), QStringLiteral("1")}};
    co_await Request::post(std::move(form), QStringLiteral("dot/batch"), RequestAuthVersion::v1,
                           RequestDomain::dot);
}

void ITrackApi::setUploadForTests(Upload upload)
{
    override() = std::move(upload);
}
