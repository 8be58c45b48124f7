#include "OwnSoundServer.h"
#include "TestSupport.h"

#include "base/tts/player/SoundOutputProbe.h"

#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

// The probe against a sound server of the test's own, reached through a proxy of the test's own
// that stands for what a busy desktop does to a connection now and then: one that is never
// answered, or an answer followed at once by more of the server's data.
namespace sound_output_probe_test {

using own_sound_server::OwnSoundServer;
using own_sound_server::ScopedEnv;
using test_support::spinUntil;

int unixSocket(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const auto *raw = reinterpret_cast<const sockaddr *>(&address);
    const bool ok = listening ? ::bind(fd, raw, sizeof(address)) == 0 && ::listen(fd, 16) == 0
                              : ::connect(fd, raw, sizeof(address)) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Passes the connections made to its socket on to the sound server, on a thread of its own.
class SoundServerProxy {
public:
    enum class Mode {
        // The first connection is taken and never answered; the others are passed on.
        holdFirst,
        // No connection is ever answered.
        holdAll,
        // Every packet of the server's reaches the client with a frame of audio data for no
        // stream of its right behind it, in the same write: the client has data waiting the moment
        // it has read an answer. The client ignores such a frame.
        trailFrames,
    };

    SoundServerProxy(const QString &serverAddress, Mode mode) : _server(serverAddress.mid(5)), _mode(mode)
    {
        _listen = unixSocket(_dir.filePath("proxy"), true);
        if (_listen >= 0 && ::pipe2(_wake, O_CLOEXEC) == 0)
            _thread = std::thread([this] { run(); });
    }
    ~SoundServerProxy()
    {
        if (_thread.joinable()) {
            const char stop = 0;
            (void)::write(_wake[1], &stop, 1);
            _thread.join();
        }
        for (int fd : {_listen, _wake[0], _wake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    SoundServerProxy(const SoundServerProxy &) = delete;
    SoundServerProxy &operator=(const SoundServerProxy &) = delete;

    bool running() const { return _thread.joinable(); }
    QString address() const { return "unix:" + _dir.filePath("proxy"); }
    int connections() const { return _connections.load(); }

private:
    struct Link {
        int server = -1;
        // The server's bytes not yet passed on: less than a whole frame.
        QByteArray pending;
    };

    void run()
    {
        std::map<int, Link> links; // by the client's descriptor
        std::vector<int> held;
        for (;;) {
            std::vector<pollfd> fds{{_wake[0], POLLIN, 0}, {_listen, POLLIN, 0}};
            for (const auto &[client, link] : links) {
                fds.push_back({client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
                continue;
            if (fds[0].revents != 0)
                break;
            if (fds[1].revents != 0) {
                const int client = ::accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int count = ++_connections;
                if (client >= 0) {
                    const bool hold = _mode == Mode::holdAll || (_mode == Mode::holdFirst && count == 1);
                    const int server = hold ? -1 : unixSocket(_server, false);
                    if (server >= 0)
                        links[client] = Link{server, {}};
                    else
                        held.push_back(client);
                }
            }
            std::vector<int> closed;
            for (size_t i = 2; i < fds.size(); i += 2) {
                const int client = fds[i].fd;
                Link &link = links[client];
                char buffer[65536];
                if (fds[i].revents != 0) {
                    const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
                    if (got <= 0 || !writeAll(link.server, buffer, size_t(got)))
                        closed.push_back(client);
                }
                if (fds[i + 1].revents != 0) {
                    const ssize_t got = ::recv(link.server, buffer, sizeof(buffer), 0);
                    if (got <= 0 || !passOn(client, link, QByteArray(buffer, int(got))))
                        closed.push_back(client);
                }
            }
            for (int client : closed) {
                if (links.count(client) == 0)
                    continue;
                ::close(links[client].server);
                links.erase(client);
                ::close(client);
            }
        }
        for (const auto &[client, link] : links) {
            ::close(link.server);
            ::close(client);
        }
        for (int client : held)
            ::close(client);
    }

    // The server's bytes to the client; with trailFrames frame by frame, each with the extra
    // frame behind it.
    bool passOn(int client, Link &link, const QByteArray &bytes)
    {
        if (_mode != Mode::trailFrames)
            return writeAll(client, bytes.constData(), size_t(bytes.size()));
        // A frame: five 32-bit words (length, channel, offset high and low, flags), then `length`
        // bytes. A packet's channel is all ones; channel 0 here names no stream of the client's.
        static const QByteArray extra = [] {
            const quint32 words[5] = {htonl(4), htonl(0), 0, 0, 0};
            return QByteArray(reinterpret_cast<const char *>(words), sizeof(words)) + QByteArray(4, '\0');
        }();
        link.pending += bytes;
        while (link.pending.size() >= 20) {
            quint32 length = 0;
            std::memcpy(&length, link.pending.constData(), 4);
            const qsizetype frame = 20 + qsizetype(ntohl(length));
            if (link.pending.size() < frame)
                break;
            const QByteArray out = link.pending.left(frame) + extra;
            link.pending.remove(0, frame);
            if (!writeAll(client, out.constData(), size_t(out.size())))
                return false;
        }
        return true;
    }

    QTemporaryDir _dir;
    QString _server;
    Mode _mode;
    int _listen = -1;
    int _wake[2] = {-1, -1};
    std::atomic<int> _connections{0};
    std::thread _thread;
};

class SoundOutputProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QString missing = own_sound_server::missing();
        ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
        ASSERT_TRUE(sound.start()) << "the test's own sound server did not start";
    }

    // What each probe answered, in order, "there", "missing" or "failed: <reason>", with the
    // time it took.
    struct Answer {
        QString said;
        qint64 ms = 0;
    };
    static Answer ask(SoundOutputProbe &probe)
    {
        Answer answer;
        QElapsedTimer clock;
        clock.start();
        const auto a = QObject::connect(&probe, &SoundOutputProbe::answered, [&](bool available) {
            answer.said = available ? QStringLiteral("there") : QStringLiteral("missing");
        });
        const auto f = QObject::connect(&probe, &SoundOutputProbe::failed,
                                        [&](const QString &reason) { answer.said = "failed: " + reason; });
        probe.probe();
        spinUntil([&] { return !answer.said.isEmpty(); }, int(SoundOutputProbe::kAnswerTimeoutMs) + 10000);
        answer.ms = clock.elapsed();
        QObject::disconnect(a);
        QObject::disconnect(f);
        return answer;
    }

    OwnSoundServer sound;
};

// A connection the server leaves unanswered is asked again on a fresh one, and the answer comes
// from there well before the probe's time is up; no answer on any counts as missing only then. A
// connection closed just as more of the server's data arrives costs the next probe nothing.
TEST_F(SoundOutputProbeTest, AServerThatAnswersOneOfTheConnectionsIsFoundThere)
{
    struct Case {
        const char *what;
        SoundServerProxy::Mode mode;
        QStringList answers;
        int fewestConnections;
    };
    const Case cases[] = {
        {"the first connection never answered", SoundServerProxy::Mode::holdFirst, {"there", "there"}, 3},
        {"each answer followed by more data", SoundServerProxy::Mode::trailFrames, {"there", "there", "there"}, 3},
        {"no connection answered", SoundServerProxy::Mode::holdAll, {"missing"}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SoundServerProxy proxy(sound.address(), c.mode);
        ASSERT_TRUE(proxy.running());
        const ScopedEnv pulse{"PULSE_SERVER", proxy.address().toLocal8Bit()};
        SoundOutputProbe probe;
        QStringList said;
        for (qsizetype i = 0; i < c.answers.size(); ++i) {
            const Answer answer = ask(probe);
            said << answer.said;
            if (answer.said == "there")
                EXPECT_LT(answer.ms, SoundOutputProbe::kAnswerTimeoutMs) << "probe " << i;
            else
                EXPECT_GE(answer.ms, SoundOutputProbe::kAnswerTimeoutMs) << "probe " << i;
        }
        EXPECT_EQ(said, c.answers);
        EXPECT_GE(proxy.connections(), c.fewestConnections);
    }
}

} // namespace sound_output_probe_test
