#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace system_plugin {

// What the "system_plugin" channel asks of the system. Every query answers a fallback text
// instead of failing.
class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // Installed font families, each once, in the system's order; vertical "@" variants may be
    // among them.
    virtual std::vector<std::string> fontFamilies() = 0;
    // The product name, " / " and the kernel version; "unknown" for a part that cannot be read.
    virtual std::string osVersion() = 0;
    // The manufacturer, " / " and the model; empty parts when they cannot be read.
    virtual std::string modelName() = 0;
    // A stable identifier of the computer: 32 lowercase hexadecimal digits.
    virtual std::string deviceId() = 0;
};

using SystemInfoFactory = std::function<std::unique_ptr<SystemInfo>()>;

struct LinuxSystemPaths {
    // Where "etc", "proc" and "sys" are read.
    std::string root = "/";
    // The folder that holds the application folder; empty: the user's data folder.
    std::string dataFolder;
};

std::unique_ptr<SystemInfo> createLinuxSystemInfo(LinuxSystemPaths paths = {});

} // namespace system_plugin
