#pragma once

// Which server a request goes to.
enum class RequestDomain {
    normal, // the API server
    dot, // the event-tracking server
    tower, // the log-upload server
};
