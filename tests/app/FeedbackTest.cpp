#include "BackendFixture.h"
#include "FeedbackFailures.h"

#include "base/network/Request.h"
#include "base/network/RequestInterceptor.h"
#include "base/widget/ToastUtils.h"
#include "business/feedback/FeedbackRequestApi.h"
#include "business/feedback/FeedbackService.h"
#include "business/feedback/FeedbackViewModel.h"
#include "framework/core/BasePageState.h"
#include "log_plugin/LogPlugin.h"
#include "log_plugin/XLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSaveFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using backend::BackendTest;

bool writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit();
}

// The feedback paths against the real devserver, on virtual time, with toasts over a page
// context of the test's own.
class FeedbackTest : public BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        server.setClock(time.nowMs() / 1000);
        // Toasts of earlier tests, said with no page to show them, wait in the shared queue.
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(&toastContext);
        RequestAuthUtil::instance().packageName = QStringLiteral("quorvel");
    }
    void TearDown() override
    {
        ToastUtils::fToast().clear();
        ToastUtils::injectContext(nullptr);
        LogPlugin::setDocumentsDirectory({});
        BackendTest::TearDown();
    }

    // Runs `confirm` to its end, moving virtual time past the request timeout when the server
    // stays silent.
    bool confirm(FeedbackViewModel &vm, bool silent = false)
    {
        std::optional<bool> taken;
        [](FeedbackViewModel &model, std::optional<bool> &out) -> QCoro::Task<void> {
            out = co_await model.confirm();
        }(vm, taken);
        if (silent) {
            EXPECT_TRUE(test_support::spinUntil([&] { return server.count("v3/feedback/add") == 1; }));
            time.advance(Request::kTimeoutMs);
        }
        EXPECT_TRUE(test_support::spinUntil([&] { return taken.has_value(); }));
        return taken.value_or(false);
    }

    VirtualTimeSource time;
    BasePageState toastContext;
};

TEST_F(FeedbackTest, TheReportCarriesTypeContentAndContactOnlyOnceTheFieldWasTouched)
{
    struct Case {
        const char *name;
        int index;
        std::optional<QString> suggest;
        std::optional<QString> contact;
        QString content;
    };
    const Case cases[] = {
        {"untouched contact", 1, QStringLiteral("abc"), std::nullopt, QStringLiteral("[听书没有声音]abc")},
        {"no suggestion, contact emptied", 0, std::nullopt, QString(), QStringLiteral("[用户体验不合理]")},
        {"all given", 4, QStringLiteral("多行\n建议 & =?"), QStringLiteral("QQ 12345"),
         QStringLiteral("[其他问题]多行\n建议 & =?")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.reset());
        server.setClock(time.nowMs() / 1000);
        FeedbackViewModel vm;
        vm.selectAtItemValue(c.index);
        if (c.suggest)
            vm.setSuggestText(*c.suggest);
        if (c.contact)
            vm.setContactText(*c.contact);
        EXPECT_TRUE(confirm(vm));
        const auto sent = server.requests("v3/feedback/add");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].error(), 0);
        const QJsonObject fields = sent[0].fields();
        EXPECT_EQ(fields.value("type").toString(), "999");
        EXPECT_EQ(fields.value("content").toString(), c.content);
        EXPECT_EQ(fields.contains("contact"), c.contact.has_value());
        if (c.contact) {
            EXPECT_EQ(fields.value("contact").toString(), *c.contact);
        }
        EXPECT_TRUE(ToastUtils::fToast().message().isEmpty());
    }
}

TEST_F(FeedbackTest, WithoutAChoiceNothingIsSent)
{
    FeedbackViewModel vm;
    EXPECT_FALSE(confirm(vm));
    vm.selectAtItemValue(2);
    vm.selectAtItemValue(-1);
    EXPECT_FALSE(confirm(vm));
    EXPECT_EQ(server.count("v3/feedback/add"), 0);
}

TEST_F(FeedbackTest, AFailedReportShowsItsToastAndKeepsTheInputForAnotherTry)
{
    for (const feedback_failures::Case &c : feedback_failures::cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server.reset());
        server.setClock(time.nowMs() / 1000);
        ToastUtils::fToast().clear();
        ASSERT_TRUE(server.script("v3/feedback/add", c.script));
        FeedbackViewModel vm;
        vm.selectAtItemValue(3);
        vm.setSuggestText(QStringLiteral("看不到字"));
        EXPECT_FALSE(confirm(vm, c.silent));
        feedback_failures::expectToast(c, ToastUtils::fToast().message());
        EXPECT_EQ(vm.selectedIndex(), 3);
        EXPECT_EQ(vm.suggestText(), QStringLiteral("看不到字"));
        // The next try goes out with the same input and is taken.
        EXPECT_TRUE(confirm(vm));
        const auto sent = server.requests("v3/feedback/add");
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().field("content"), QStringLiteral("[文本展示异常]看不到字"));
        EXPECT_EQ(sent.back().error(), 0);
    }
}

// A failure that carries no error map of the server (here thrown while the request is made)
// shows the general toast; the input stays for another try.
TEST_F(FeedbackTest, AFailureWithoutAnErrorMapShowsTheGeneralToast)
{
    struct Failing : RequestInterceptor {
        bool failing = true;
        void onRequest(QNetworkRequest &) override
        {
            if (failing)
                throw std::runtime_error("no request");
        }
    };
    const auto failing = std::make_shared<Failing>();
    Request::addInterceptor(failing);
    FeedbackViewModel vm;
    vm.selectAtItemValue(1);
    vm.setContactText(QStringLiteral("qq 123"));
    EXPECT_FALSE(confirm(vm));
    EXPECT_EQ(ToastUtils::fToast().message(), QStringLiteral("接口请求失败，请重试"));
    EXPECT_EQ(server.count("v3/feedback/add"), 0);
    EXPECT_EQ(vm.selectedIndex(), 1);
    EXPECT_EQ(vm.contactText(), QStringLiteral("qq 123"));
    failing->failing = false;
    EXPECT_TRUE(confirm(vm));
    EXPECT_EQ(server.count("v3/feedback/add"), 1);
}

// Two submits in a row, with the log changing in between: each upload sends the archive made for
// it, with the form of the log service, and leaves no archive behind.
TEST_F(FeedbackTest, EachUploadSendsItsOwnArchiveOfTheAppsLogsAndDeletesIt)
{
    QTemporaryDir documents;
    LogPlugin::setDocumentsDirectory(documents.path());
    const QString logs = documents.path() + "/log";
    ASSERT_TRUE(QDir().mkpath(logs));
    ASSERT_TRUE(writeFile(logs + "/today.xlog", "first\n"));
    ASSERT_TRUE(writeFile(logs + "/notes.txt", "not a log"));

    const QString configDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    ASSERT_TRUE(QDir().mkpath(configDir));
    const QString userSettings = configDir + "/settings.json";
    ASSERT_FALSE(QFile::exists(userSettings));
    const QString appKey = QStringLiteral("00112233445566778899aabbccddeeff");
    ASSERT_TRUE(writeFile(userSettings, "{\"appKey\": \"" + appKey.toUtf8() + "\"}"));
    struct Cleanup {
        QString path;
        ~Cleanup() { QFile::remove(path); }
    } cleanup{userSettings};

    const qint64 firstClick = time.nowMs();
    FeedbackService::_uploadXLog(firstClick);
    ASSERT_TRUE(writeFile(logs + "/today.xlog", "first\nsecond, longer\n"));
    time.advance(1000);
    server.setClock(time.nowMs() / 1000);
    FeedbackService::_uploadXLog(time.nowMs());

    ASSERT_TRUE(test_support::spinUntil([&] {
        const auto sent = server.requests("api/log");
        return sent.size() == 2 && sent[0].answered() && sent[1].answered();
    }));
    const auto sent = server.requests("api/log");
    QStringList md5s;
    for (const auto &upload : sent) {
        EXPECT_EQ(upload.error(), 0) << QJsonDocument(upload.json).toJson().toStdString();
        const QJsonArray files = upload.json.value("files").toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].toObject().value("field").toString(), "file");
        EXPECT_EQ(files[0].toObject().value("fileName").toString(), "xlog.zip");
        EXPECT_EQ(upload.field("fileMd5"), files[0].toObject().value("md5").toString());
        md5s << upload.field("fileMd5");
    }
    EXPECT_NE(md5s[0], md5s[1]);

    const QJsonObject form = sent[0].fields();
    const std::pair<const char *, QString> expected[] = {
        {"deviceId", "0123456789abcdef0123456789abcdef"},
        {"uuid", QString::number(firstClick) + "000"},
        {"platform", "iOS"},
        {"timestamp", QString::number(firstClick * 1000)},
        {"userNickname", ""},
        {"userToken", ""},
        {"appVersion", "120"},
        {"appPkgName", "quorvel"},
        {"appChannel", "0"},
        {"devOS", "Mac OS"},
        {"devNetwork", "WIFI"},
        {"devModel", "Mac"},
        {"devIp", ""},
        {"appName", "quorvel"},
        {"appKey", appKey},
    };
    for (const auto &[key, value] : expected)
        EXPECT_EQ(form.value(key).toString(), value) << key;
    EXPECT_EQ(form.size(), 17); // the listed fields and "fileSize", "fileMd5"

    // The uploaded archives are removed once the app has read the answers (which may come a
    // moment after the server sent them); the user's logs are untouched.
    QDir archives;
    ASSERT_TRUE(backend::runVoid(XLog::zipXLog([&](const QString &path) {
        archives = QFileInfo(path).dir();
    })));
    const auto left = [&] { return archives.entryList({"xlog-*"}, QDir::Files); };
    EXPECT_TRUE(test_support::spinUntil([&] { return left().isEmpty(); })) << left().join(' ').toStdString();
    QFile log(logs + "/today.xlog");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "first\nsecond, longer\n");
}

TEST_F(FeedbackTest, NoLogFolderMeansNoUploadAndNoMessage)
{
    QTemporaryDir documents;
    LogPlugin::setDocumentsDirectory(documents.path());
    FeedbackService::_uploadXLog(time.nowMs());
    FeedbackViewModel vm;
    vm.selectAtItemValue(0);
    EXPECT_TRUE(confirm(vm));
    EXPECT_EQ(server.count("api/log"), 0);
    EXPECT_TRUE(ToastUtils::fToast().message().isEmpty());
}

} // namespace
