#include "DeviceId.h"
#include "SystemInfo.h"

#include <QStandardPaths>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace system_plugin {

namespace {

constexpr char kWhitespace[] = " \t\n\r\f\v";

std::string trimmed(const std::string &text)
{
    std::size_t first = text.find_first_not_of(kWhitespace);
    if (first == std::string::npos)
        return {};
    std::size_t last = text.find_last_not_of(kWhitespace);
    return text.substr(first, last - first + 1);
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The value of an os-release assignment, without its quotes and escapes.
std::string shellValue(const std::string &raw)
{
    std::string value = trimmed(raw);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')
        && value.back() == value.front()) {
        const char quote = value.front();
        value = value.substr(1, value.size() - 2);
        if (quote == '"') {
            std::string unescaped;
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                unescaped += value[i];
            }
            value = unescaped;
        }
    }
    return value;
}

std::string prettyName(const std::string &osRelease)
{
    std::istringstream lines(osRelease);
    std::string line;
    while (std::getline(lines, line)) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (line.compare(0, key.size(), key) == 0) {
            std::string value = shellValue(line.substr(key.size()));
            if (!value.empty())
                return value;
        }
    }
    return {};
}

// Every installed font's family, each once, in the order fontconfig lists the fonts. A font
// may carry several family names (localised or legacy ones); the first is the one the family
// is known by.
std::vector<std::string> fontconfigFamilies()
{
    std::vector<std::string> names;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                    &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, nullptr), &FcObjectSetDestroy);
    if (!pattern || !objects)
        return names;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontList(nullptr, pattern.get(), objects.get()), &FcFontSetDestroy);
    if (!fonts)
        return names;
    std::set<std::string> seen;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *family = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch
            || !family || !*family)
            continue;
        std::string name(reinterpret_cast<const char *>(family));
        if (seen.insert(name).second)
            names.push_back(std::move(name));
    }
    return names;
}

class LinuxSystemInfo final : public SystemInfo {
public:
    explicit LinuxSystemInfo(LinuxSystemPaths paths) : _paths(std::move(paths)) {}

    std::vector<std::string> fontFamilies() override { return fontconfigFamilies(); }

    std::string osVersion() override
    {
        std::string product = prettyName(readFile(path("etc/os-release")));
        if (product.empty())
            product = prettyName(readFile(path("usr/lib/os-release")));
        std::string kernel = trimmed(readFile(path("proc/sys/kernel/osrelease")));
        return (product.empty() ? "unknown" : product) + " / "
            + (kernel.empty() ? "unknown" : kernel);
    }

    std::string modelName() override
    {
        return trimmed(readFile(path("sys/class/dmi/id/sys_vendor"))) + " / "
            + trimmed(readFile(path("sys/class/dmi/id/product_name")));
    }

    std::string deviceId() override
    {
        return loadOrCreateDeviceId(dataFolder(), [this] {
            // The product UUID is readable only by root on most systems; the machine id, made
            // once per installation, stands in for the hardware facts otherwise.
            return computeDeviceId(trimmed(readFile(path("sys/class/dmi/id/product_uuid"))),
                                   [this] { return machineId(); });
        });
    }

private:
    std::filesystem::path path(const char *relative) const
    {
        return std::filesystem::path(_paths.root) / relative;
    }

    std::string machineId() const
    {
        std::string id = trimmed(readFile(path("etc/machine-id")));
        return id.empty() ? trimmed(readFile(path("var/lib/dbus/machine-id"))) : id;
    }

    // Looked up once and kept; a failed lookup is tried again next time.
    const std::string &dataFolder()
    {
        if (_paths.dataFolder.empty())
            _paths.dataFolder =
                QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                    .toStdString();
        return _paths.dataFolder;
    }

    LinuxSystemPaths _paths;
};

} // namespace

std::unique_ptr<SystemInfo> createLinuxSystemInfo(LinuxSystemPaths paths)
{
    return std::make_unique<LinuxSystemInfo>(std::move(paths));
}

} // namespace system_plugin
