/*
 * Stores each secret in the desktop keychain through QtKeychain under one service name. It falls
 * back to a JSON object in a file when the keychain fails or file-only mode is set. Each keychain
 * job runs to completion before the file is touched. On read, the file answers after the keychain,
 * so a value left in the file is still found.
 */
#include "base/utils/SecureStore.h"

#include "base/utils/AsyncWait.h"
#include "framework/utils/Console.h"
#include "framework/utils/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("quorvel");

struct Config {
    bool fileOnly = false;
    QString path;
};

// Program-wide settings; fileOnly is set only together with a non-empty path.
Config &config()
{
    static Config c;
    return c;
}

QJsonObject readFile()
{
    QFile file(SecureStore::filePath());
    // A missing or unreadable file, like text that is not a JSON object, reads as an empty object.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QJsonObject &values)
{
    const QString path = SecureStore::filePath();
    FileUtil::makePrivatePath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one only on commit, so a failed
    // write leaves the previous secrets in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        Console::log(QStringLiteral("[SecureStore] cannot write ") + path);
        return;
    }
    // Owner only before any byte is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
    if (!file.commit())
        Console::log(QStringLiteral("[SecureStore] cannot write ") + path);
}

void setInFile(const QString &key, const std::optional<QString> &value)
{
    QJsonObject values = readFile();
    // Removing a key the file lacks writes nothing, so no file is created just to stay empty.
    if (!value && !values.contains(key))
        return;
    if (value)
        values.insert(key, *value);
    else
        values.remove(key);
    writeFile(values);
}

// Runs the job to its end; answers its error.
QCoro::Task<QKeychain::Error> run(QKeychain::Job *job)
{
    // Without this, the job would delete itself on finishing, before its error could be read.
    job->setAutoDelete(false);
    // Named, not a temporary inside the co_await expression (g++ 12 destroys those twice).
    std::function<void(AsyncWait::Resume)> start = [job](AsyncWait::Resume resume) {
        QObject::connect(job, &QKeychain::Job::finished, job, [resume] { resume(); },
                         Qt::SingleShotConnection);
        job->start();
    };
    co_await AsyncWait::until(std::move(start));
    const QKeychain::Error error = job->error();
    job->deleteLater();
    co_return error;
}

} // namespace

void SecureStore::useFileOnly(const QString &path)
{
    config() = {!path.isEmpty(), path};
}

QString SecureStore::filePath()
{
    if (!config().path.isEmpty())
        return config().path;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("secrets.json"));
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    if (!config().fileOnly) {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(key);
        // Any keychain error, a missing entry included, falls through to the file.
        const QKeychain::Error error = co_await run(job);
        if (error == QKeychain::NoError)
            co_return job->textData();
    }
    const QJsonValue value = readFile().value(key);
    if (value.isString())
        co_return value.toString();
    co_return std::nullopt;
}

QCoro::Task<void> SecureStore::write(QString key, QString value)
{
    if (!config().fileOnly) {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(key);
        job->setTextData(value);
        const QKeychain::Error error = co_await run(job);
        if (error == QKeychain::NoError) {
            setInFile(key, std::nullopt);
            co_return;
        }
        Console::log(QStringLiteral("[SecureStore] no secret store, keeping it in the owner-only file"));
    }
    setInFile(key, value);
}

QCoro::Task<void> SecureStore::remove(QString key)
{
    if (!config().fileOnly) {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(key);
        // The keychain's answer is ignored; the file's copy is removed either way.
        co_await run(job);
    }
    setInFile(key, std::nullopt);
}
