#pragma once

// The desktop's screensaver on a private bus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

// The desktop's side of org.freedesktop.ScreenSaver: hands out cookies and notes every call;
// it may hold its answers back, as a busy desktop does.
class StandInScreenSaver : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.ScreenSaver"))
            return false;
        if (message.member() == QLatin1String("Inhibit")) {
            const uint cookie = ++_lastCookie;
            calls << QStringLiteral("Inhibit(%1,%2)=%3")
                         .arg(message.arguments().value(0).toString(), message.arguments().value(1).toString())
                         .arg(cookie);
            ++inhibited;
            QDBusMessage reply = message.createReply(QVariant::fromValue(cookie));
            if (holdAnswers)
                held.push_back([connection, reply] { QDBusConnection(connection).send(reply); });
            else
                connection.send(reply);
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit")) {
            calls << QStringLiteral("UnInhibit(%1)").arg(message.arguments().value(0).toUInt());
            --inhibited;
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
    void answerHeld()
    {
        for (auto &answer : held)
            answer();
        held.clear();
    }

    QStringList calls;
    int inhibited = 0;
    bool holdAnswers = false;
    std::vector<std::function<void()>> held;

private:
    uint _lastCookie = 40;
};
