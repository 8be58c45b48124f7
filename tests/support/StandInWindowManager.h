#pragma once

// A window manager's side of _NET_WM_MOVERESIZE on the X server that DISPLAY names, and the
// user's pointer there, pressed and moved through XTest. It is meant for an X server of the
// test's own: it announces the message on the root window as a window manager does.

#include <QPoint>
#include <QString>

#include <QtGlobal>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Notes each _NET_WM_MOVERESIZE message sent to the root window, and takes the pointer for a
// move or resize as a window manager does (so the window's own client sees nothing of the press
// from there on), until the button goes up or the move is cancelled.
class StandInWindowManager {
public:
    // The message's directions.
    static constexpr quint32 kSizeBottomRight = 4;
    static constexpr quint32 kMove = 8;
    static constexpr quint32 kCancel = 11;
    // Its source field: an application's request.
    static constexpr quint32 kFromApplication = 1;

    struct MoveResize {
        quint32 window = 0;
        QPoint point;
        quint32 direction = 0;
        quint32 button = 0;
        quint32 source = 0;
        // The first button was down on the server when the message was read.
        bool buttonDown = false;
        // The pointer was taken for it (a move or resize with the button down).
        bool taken = false;

        bool operator==(const MoveResize &) const = default;
        friend void PrintTo(const MoveResize &message, std::ostream *os)
        {
            *os << "{window " << message.window << ", direction " << message.direction << ", button "
                << message.button << ", point " << message.point.x() << "," << message.point.y() << ", source "
                << message.source << (message.buttonDown ? ", button down" : ", button up")
                << (message.taken ? ", taken" : "") << "}";
        }
    };

    StandInWindowManager()
    {
        _connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(_connection)) {
            failure = QStringLiteral("cannot connect to the X server '%1'").arg(qEnvironmentVariable("DISPLAY"));
            return;
        }
        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(_connection, &xcb_test_id);
        if (!xtest || !xtest->present) {
            failure = QStringLiteral("the X server has no XTEST extension");
            return;
        }
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        _moveResize = atom("_NET_WM_MOVERESIZE");
        const xcb_atom_t supported = atom("_NET_SUPPORTED");
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t name = atom("_NET_WM_NAME");
        const xcb_atom_t utf8 = atom("UTF8_STRING");
        // A ClientMessage sent to the root window with the substructure masks reaches every
        // client that selected one of them there; the notify mask takes nothing from others.
        const quint32 events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &events);
        _checkWindow = xcb_generate_id(_connection);
        xcb_create_window(_connection, XCB_COPY_FROM_PARENT, _checkWindow, _root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        for (const xcb_window_t window : {_root, _checkWindow})
            xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, window, check, XCB_ATOM_WINDOW, 32, 1, &_checkWindow);
        static const char managerName[] = "stand-in";
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _checkWindow, name, utf8, 8, sizeof managerName - 1,
                            managerName);
        xcb_change_property(_connection, XCB_PROP_MODE_REPLACE, _root, supported, XCB_ATOM_ATOM, 32, 1, &_moveResize);
        if (!sync() || !_moveResize)
            failure = QStringLiteral("the X server did not take the window manager's properties");
    }
    ~StandInWindowManager()
    {
        if (!_connection)
            return;
        if (!xcb_connection_has_error(_connection)) {
            release();
            xcb_delete_property(_connection, _root, atom("_NET_SUPPORTED"));
            xcb_delete_property(_connection, _root, atom("_NET_SUPPORTING_WM_CHECK"));
            if (_checkWindow != XCB_NONE)
                xcb_destroy_window(_connection, _checkWindow);
            sync();
        }
        xcb_disconnect(_connection);
    }
    StandInWindowManager(const StandInWindowManager &) = delete;
    StandInWindowManager &operator=(const StandInWindowManager &) = delete;

    // Why it cannot serve, or empty.
    QString failure;
    // Every message read so far, in order.
    std::vector<MoveResize> received;

    // Reads what has come: the messages, and the release that ends a move it took.
    void read()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            const quint8 type = event->response_type & 0x7F;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
                if (message->type == _moveResize && message->format == 32)
                    note(*message);
            } else if (type == XCB_BUTTON_RELEASE && _taken) {
                ungrab();
            }
        }
    }

    // The messages read so far with this direction.
    std::vector<MoveResize> receivedWith(quint32 direction)
    {
        read();
        std::vector<MoveResize> found;
        for (const MoveResize &message : received) {
            if (message.direction == direction)
                found.push_back(message);
        }
        return found;
    }

    // The pointer, as XTest moves it on the screen and presses and releases the first button.
    // Each returns once the server has done it.
    bool moveTo(QPoint point)
    {
        xcb_test_fake_input(_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, _root, qint16(point.x()),
                            qint16(point.y()), 0);
        return sync();
    }
    bool press()
    {
        xcb_test_fake_input(_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return sync();
    }
    bool release()
    {
        if (!buttonDown())
            return true;
        xcb_test_fake_input(_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return sync();
    }

    // Whether the first button is down on the server.
    bool buttonDown()
    {
        xcb_generic_error_t *error = nullptr;
        const std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
            xcb_query_pointer_reply(_connection, xcb_query_pointer(_connection, _root), &error), &std::free);
        std::free(error);
        return pointer && (pointer->mask & XCB_BUTTON_MASK_1);
    }

    // Returns once the server has handled every request sent on this connection, and the events
    // they caused for it are on their way; false when the connection failed.
    bool sync()
    {
        xcb_generic_error_t *error = nullptr;
        const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
            xcb_get_input_focus_reply(_connection, xcb_get_input_focus(_connection), &error), &std::free);
        std::free(error);
        return reply != nullptr;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_generic_error_t *error = nullptr;
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 0, quint16(std::strlen(name)), name), &error),
            &std::free);
        std::free(error);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    void note(const xcb_client_message_event_t &message)
    {
        MoveResize noted;
        noted.window = message.window;
        noted.point = QPoint(qint32(message.data.data32[0]), qint32(message.data.data32[1]));
        noted.direction = message.data.data32[2];
        noted.button = message.data.data32[3];
        noted.source = message.data.data32[4];
        noted.buttonDown = buttonDown();
        if (noted.direction == kCancel) {
            ungrab();
        } else if (noted.direction <= kMove && noted.buttonDown && !_taken) {
            // As a window manager follows the pointer from here: the release comes to it.
            xcb_generic_error_t *error = nullptr;
            const std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> grab(
                xcb_grab_pointer_reply(_connection,
                                       xcb_grab_pointer(_connection, 0, _root,
                                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                        XCB_CURRENT_TIME),
                                       &error),
                &std::free);
            std::free(error);
            _taken = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
            noted.taken = _taken;
        }
        received.push_back(noted);
    }

    void ungrab()
    {
        if (!_taken)
            return;
        xcb_ungrab_pointer(_connection, XCB_CURRENT_TIME);
        _taken = false;
        sync();
    }

    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = XCB_NONE;
    xcb_window_t _checkWindow = XCB_NONE;
    xcb_atom_t _moveResize = XCB_ATOM_NONE;
    bool _taken = false;
};
