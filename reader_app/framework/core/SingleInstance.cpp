#include "framework/core/SingleInstance.h"

#include "framework/utils/FileUtil.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a later launch keeps trying to reach a running instance that is still starting, and
// how long it waits for that instance to take its files.
constexpr int kReachMs = 5000;
constexpr int kAnswerMs = 5000;
// A message larger than this is no launch's list of files.
constexpr qint64 kMaxMessageBytes = 1 << 20;
const QByteArray kReady = QByteArrayLiteral("ready\n");
const QByteArray kGo = QByteArrayLiteral("go\n");
const QByteArray kKept = QByteArrayLiteral("kept\n");
const QByteArray kNotKept = QByteArrayLiteral("not kept\n");

void logLine(const QString &text)
{
    // Plain standard output: a launch that hands over must not start the log channel.
    std::fprintf(stdout, "[SingleInstance] %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Only a process of this same user may hand files over; the runtime folder is the user's
// alone, and the peer's credentials confirm it.
bool sameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == getuid();
}

// QLockFile makes its file 0666 less the umask; ours is the user's alone from its creation. The
// umask is the whole process's for that moment: a file another thread makes meanwhile is only
// made narrower.
bool tryLockPrivately(QLockFile &lock)
{
    const mode_t previous = ::umask(077);
    const bool locked = lock.tryLock(0);
    ::umask(previous);
    return locked;
}

} // namespace

SingleInstance::SingleInstance(QString configFolder, QObject *parent)
    : QObject(parent)
    , _folder(std::move(configFolder))
{
}

SingleInstance::~SingleInstance()
{
    if (_server)
        _server->close();
}

void SingleInstance::setReceiver(Receiver receiver)
{
    _receiver = std::move(receiver);
}

bool SingleInstance::holdsLock() const
{
    return _lock && _lock->isLocked();
}

QString SingleInstance::serverName(const QString &configFolder)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QString canonical = QFileInfo(configFolder).canonicalFilePath();
    const QByteArray folder = (canonical.isEmpty() ? QDir::cleanPath(configFolder) : canonical).toUtf8();
    const QByteArray digest =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/quorvel-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::Outcome SingleInstance::claim(const QStringList &paths, bool mayRun)
{
    // The folder holds the user's library and positions: only the user may look into it.
    if (_folder.isEmpty() || !FileUtil::makePrivatePath(_folder)) {
        logLine(QStringLiteral("no config folder to lock; running without the single-instance guard"));
        return mayRun ? Outcome::First : Outcome::NoneRunning;
    }
    _lock = std::make_unique<QLockFile>(QDir(_folder).filePath(QStringLiteral("instance.lock")));
    // Held for the whole run: age never makes it stale, only a holder that no longer runs.
    _lock->setStaleLockTime(0);
    const QDeadlineTimer reach(kReachMs);
    for (;;) {
        if (tryLockPrivately(*_lock)) {
            // No app runs; one that starts now finds the lock free again.
            if (!mayRun) {
                _lock.reset();
                return Outcome::NoneRunning;
            }
            _listen();
            return Outcome::First;
        }
        if (_lock->error() != QLockFile::LockFailedError) {
            // A folder that cannot hold the lock cannot hold the store either: nothing to guard.
            logLine(QStringLiteral("cannot lock the config folder %1; running without the single-instance guard")
                        .arg(_folder));
            _lock.reset();
            return mayRun ? Outcome::First : Outcome::NoneRunning;
        }
        QLocalSocket socket;
        socket.connectToServer(serverName(_folder));
        if (socket.waitForConnected(500))
            return _handOver(socket, paths);
        if (reach.hasExpired())
            break;
        // The running one may still be starting up.
        QThread::msleep(100);
    }
    return _refuse(QStringLiteral("cannot be reached"));
}

SingleInstance::Outcome SingleInstance::_handOver(QLocalSocket &socket, const QStringList &paths)
{
    QJsonArray files;
    for (const QString &path : paths)
        files.append(QFileInfo(path).absoluteFilePath());
    socket.write(QJsonDocument(files).toJson(QJsonDocument::Compact) + '\n');
    const QDeadlineTimer answer(kAnswerMs);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !answer.hasExpired())
        socket.waitForReadyRead(int(std::max<qint64>(1, answer.remainingTime())));
    if (!socket.canReadLine() || socket.readLine() != kReady)
        return _refuse(QStringLiteral("did not answer"));
    // Only now does the running one take the files: a launch that gave up waiting (and told
    // its user so) never has its files imported later after all.
    socket.write(kGo);
    if (!socket.waitForBytesWritten(kAnswerMs) && socket.bytesToWrite() > 0)
        return _refuse(QStringLiteral("did not take the files"));
    // Handed over only once they are on the disk: a kill of the running one before then would
    // lose them with no word.
    const QDeadlineTimer kept(kAnswerMs);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState && !kept.hasExpired())
        socket.waitForReadyRead(int(std::max<qint64>(1, kept.remainingTime())));
    const QByteArray said = socket.canReadLine() ? socket.readLine() : QByteArray();
    if (said == kNotKept)
        return _refuse(QStringLiteral("could not store the files (its window says why)"));
    if (said != kKept)
        return _refuse(QStringLiteral("did not say it had kept the files within %1 s").arg(kAnswerMs / 1000));
    socket.disconnectFromServer();
    logLine(QStringLiteral("handed %1 file(s) to the running instance").arg(files.size()));
    return Outcome::HandedOver;
}

SingleInstance::Outcome SingleInstance::_refuse(const QString &why)
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    _lock->getLockInfo(&pid, &hostName, &appName);
    _failure = QStringLiteral("quorvel is already running for this user (process %1) but %2; "
                              "not starting a second copy on the same preferences in %3")
                   .arg(pid)
                   .arg(why, _folder);
    return Outcome::Refused;
}

void SingleInstance::_listen()
{
    const QString name = serverName(_folder);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, this process is the only one that may serve here: a socket file that is
    // left is a killed run's.
    QLocalServer::removeServer(name);
    if (!_server->listen(name)) {
        logLine(QStringLiteral("cannot listen on %1: %2; a later launch will say so and not start")
                    .arg(name, _server->errorString()));
        return;
    }
    connect(_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _server->nextPendingConnection())
            _accept(socket);
    });
}

void SingleInstance::_accept(QLocalSocket *socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!sameUser(*socket)) {
        logLine(QStringLiteral("refused a connection from another user"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The files of the request line, kept until the launch says go.
    auto paths = std::make_shared<std::optional<QStringList>>();
    const auto read = [this, socket, paths] {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine(kMaxMessageBytes);
            if (paths->has_value()) {
                if (line == kGo) {
                    const bool kept = _receiver && _receiver(**paths);
                    socket->write(kept ? kKept : kNotKept);
                }
                socket->disconnectFromServer();
                return;
            }
            const QJsonDocument message = QJsonDocument::fromJson(line);
            if (!message.isArray()) {
                socket->abort();
                return;
            }
            QStringList files;
            for (const QJsonValue &file : message.array()) {
                if (file.isString() && QDir::isAbsolutePath(file.toString()))
                    files.append(file.toString());
            }
            *paths = files;
            socket->write(kReady);
        }
        if (socket->bytesAvailable() > kMaxMessageBytes)
            socket->abort();
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    read();
}
