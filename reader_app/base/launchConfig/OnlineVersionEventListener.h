#pragma once

class OnlineVersionInfo;

// Told when the version answer has arrived.
class OnlineVersionEventListener {
public:
    virtual ~OnlineVersionEventListener() = default;
    virtual void onlineVersionDidUpdate(const OnlineVersionInfo &info) = 0;
};
