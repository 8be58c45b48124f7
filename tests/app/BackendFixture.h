#pragma once

// Shared by the backend client's tests: a private preference file and secret file, the real
// devserver (one process per test suite) as the API and tracking base, the test signing key,
// and a way to run a task to its end.

#include "DevServerProcess.h"
#include "TestSupport.h"

#include "base/launchConfig/OnlineVersionService.h"
#include "base/network/MakeUrl.h"
#include "base/network/Request.h"
#include "base/network/RequestAuthUtil.h"
#include "base/network/RequestError.h"
#include "base/track/EventTrackService.h"
#include "base/track/ITrackApi.h"
#include "base/user/UserInfoService.h"
#include "base/utils/SecureStore.h"
#include "framework/core/Preferences.h"
#include "framework/core/VirtualTimeSource.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

namespace backend {

// 32 bytes from 0xC8 up: every byte of the key is above 0x7F.
inline const char *kTestKey = "yMnKy8zNzs/Q0dLT1NXW19jZ2tvc3d7f4OHi4+Tl5uc=";

// Runs `task` to its end; answers the RequestError it threw, if any.
template <typename T>
std::optional<T> run(QCoro::Task<T> task, std::optional<RequestError> *error = nullptr,
                     int timeoutMs = 5000)
{
    bool done = false;
    std::optional<T> value;
    [](QCoro::Task<T> work, bool &finished, std::optional<T> &out,
       std::optional<RequestError> *failure) -> QCoro::Task<void> {
        try {
            out = co_await std::move(work);
        } catch (const RequestError &e) {
            if (failure)
                *failure = e;
        } catch (const std::exception &e) {
            if (failure)
                *failure = RequestError::format(QString::fromUtf8(e.what()));
        }
        finished = true;
    }(std::move(task), done, value, error);
    EXPECT_TRUE(test_support::spinUntil([&] { return done; }, timeoutMs));
    return value;
}

inline bool runVoid(QCoro::Task<void> task, std::optional<RequestError> *error = nullptr,
                    int timeoutMs = 5000)
{
    bool done = false;
    bool ok = false;
    [](QCoro::Task<void> work, bool &finished, bool &succeeded,
       std::optional<RequestError> *failure) -> QCoro::Task<void> {
        try {
            co_await std::move(work);
            succeeded = true;
        } catch (const RequestError &e) {
            if (failure)
                *failure = e;
        } catch (const std::exception &e) {
            if (failure)
                *failure = RequestError::format(QString::fromUtf8(e.what()));
        }
        finished = true;
    }(std::move(task), done, ok, error);
    EXPECT_TRUE(test_support::spinUntil([&] { return done; }, timeoutMs));
    return ok;
}

// The base URL of a loopback port nobody listens on (a server had it a moment ago): every
// request there is refused.
inline QString refusingBaseUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
}

// The client set up as the app sets it up, pointed at `baseUrl`.
class ClientTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void pointClientAt(const QString &baseUrl)
    {
        Preferences::useFile(dir.filePath("preferences.json"));
        SecureStore::useFileOnly(dir.filePath("secrets.json"));
        resetServices();
        RequestAuthUtil &auth = RequestAuthUtil::instance();
        auth.apiBaseUrl = baseUrl;
        auth.dotBaseUrl = baseUrl;
        auth.towerBaseUrl = baseUrl;
        auth.aid = "zidazodavor";
        auth.clientSys = "windows";
        auth.channel = "0";
        auth.deviceName = "Maker Model";
        auth.osVersion = "Linux 6";
        auth.appVersion = "120";
        auth.deviceId = "0123456789abcdef0123456789abcdef";
        MakeUrl::setSigningKey(QString::fromLatin1(kTestKey));
    }
    void TearDown() override
    {
        resetServices();
        SecureStore::useFileOnly({});
    }

    static void resetServices()
    {
        ITrackApi::setUploadForTests({});
        EventTrackService::resetForTests();
        UserInfoService::resetForTests();
        OnlineVersionService::resetForTests();
        OnlineVersionService::setToast({});
        OnlineVersionService::setSaveFolder({});
        Request::resetForTests();
        RequestAuthUtil::reset();
    }
};

// Against the real devserver, started once for each test suite and reset before each test.
class BackendTest : public ClientTest {
protected:
    static inline std::unique_ptr<devserver::Process> devserverProcess;
    devserver::Process &server = *devserverProcess;

    static void SetUpTestSuite()
    {
        devserverProcess = std::make_unique<devserver::Process>();
        const auto problem = devserverProcess->start(kTestKey);
        ASSERT_FALSE(problem) << problem->toStdString();
    }
    static void TearDownTestSuite() { devserverProcess.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(server.reset());
        pointClientAt(server.baseUrl());
    }

    // Logs in through the client with the code devserver printed; the token pair is then real.
    void login(const QString &phone = QStringLiteral("13800000000"))
    {
        UserInfoService &service = UserInfoService::instance();
        service.bizType = 31;
        const qsizetype mark = server.outputMark();
        ASSERT_TRUE(runVoid(service.fetchCaptcha(phone)));
        const QString code = server.captcha(phone, mark);
        ASSERT_FALSE(code.isEmpty());
        ASSERT_TRUE(runVoid(service.loginByCaptcha(phone, code)));
    }
};

} // namespace backend
