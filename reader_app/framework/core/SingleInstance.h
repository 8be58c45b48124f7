#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One running application per user and config folder. The first process holds a lock file in
// the config folder for as long as it runs (so no second process ever writes its preference
// store) and listens on a local socket in the user's runtime folder; a later launch hands its
// book files over that socket and ends once the running one says it has kept them. A lock left
// by a process that was killed is taken over.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        // This process is the one that runs (also when the folder cannot be locked at all).
        First,
        // The running one kept the files where a kill cannot lose them; this process ends.
        HandedOver,
        // Another process holds the store and did not take the files; this one must not start.
        Refused,
        // None runs to take the files, and this process may not start (it has no display).
        NoneRunning,
    };

    // In the running instance: takes the files a later launch handed over (absolute paths; maybe
    // none, when it was started without files) and answers whether they are kept on the disk.
    using Receiver = std::function<bool(const QStringList &paths)>;

    explicit SingleInstance(QString configFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    void setReceiver(Receiver receiver);

    // Decides which of the outcomes holds for this process; blocks for at most a few seconds
    // while a running instance is asked. `paths` are the launch's book files. Without `mayRun`
    // this process only hands them over: it never holds the lock nor listens.
    Outcome claim(const QStringList &paths, bool mayRun = true);
    // Why the launch was refused, for the user.
    const QString &failure() const { return _failure; }
    // Whether this process holds the config folder's lock: no other run writes there.
    bool holdsLock() const;

    // The local socket's full path for a config folder: in the runtime folder, named by the
    // user and the folder, so each user and each config folder has its own.
    static QString serverName(const QString &configFolder);

private:
    Outcome _handOver(QLocalSocket &socket, const QStringList &paths);
    Outcome _refuse(const QString &why);
    void _listen();
    void _accept(QLocalSocket *socket);

    QString _folder;
    QString _failure;
    Receiver _receiver;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer *_server = nullptr;
};
