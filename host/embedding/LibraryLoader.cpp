/*
 * Opens shared libraries with dlopen, looks up their C entry points by name and keeps every handle
 * open until unloadAll closes them. loadPlugins collects a folder's .so files, sorts them and
 * passes each to loadPlugin, which calls the first registration export it finds with the
 * registrar's C handle. loadApplication answers the module's main entry without calling it. Each
 * failure is logged and answered as false, null or an omitted name.
 */
#include "embedding/LibraryLoader.h"

#include "embedding/PluginRegistrar.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace host {

namespace {

void logLine(const std::string &line)
{
    // Flushed each time so the line appears at once even when stdout is fully buffered, as it is
    // when piped.
    std::fprintf(stdout, "[Host] %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

LibraryLoader::~LibraryLoader()
{
    unloadAll();
}

const std::vector<std::string> &LibraryLoader::registrationExports()
{
    // Tried in this order, and the lookup stops at the first name found, so a library exporting
    // two of these registers only once.
    static const std::vector<std::string> names = {
        "SystemPluginCApiRegisterWithRegistrar",     "KeyboardPluginCApiRegisterWithRegistrar",
        "MousePluginCApiRegisterWithRegistrar",      "AudiorouteBridgeCApiRegisterWithRegistrar",
        "ConsoleLogsPluginCApiRegisterWithRegistrar", "LogPluginCApiRegisterWithRegistrar",
        "TtsengineBridgeCApiRegisterWithRegistrar",
    };
    return names;
}

void *LibraryLoader::open(const std::string &path)
{
    // RTLD_LOCAL keeps each library's symbols to itself; they meet only through channels.
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        // dlerror may answer null, hence the fallback text.
        logLine("cannot load " + path + ": " + (why ? why : "unknown error"));
        return nullptr;
    }
    // Only successful opens are recorded, and unloadAll alone closes them.
    _handles.push_back(handle);
    return handle;
}

bool LibraryLoader::loadPlugin(const std::string &path, PluginRegistrar &registrar)
{
    void *handle = open(path);
    if (!handle)
        return false;
    for (const std::string &name : registrationExports()) {
        if (void *symbol = dlsym(handle, name.c_str())) {
            auto registerFunction = reinterpret_cast<QvPluginRegisterFunction>(symbol);
            registerFunction(registrar.handle());
            logLine("registered " + std::filesystem::path(path).filename().string());
            return true;
        }
    }
    // The library stays open in _handles even though nothing registered, until unloadAll.
    logLine(path + " offers no registration export");
    return false;
}

std::vector<std::string> LibraryLoader::loadPlugins(const std::string &folder,
                                                    PluginRegistrar &registrar)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable folder from throwing; the loop then
    // sees no entries.
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".so" && entry.is_regular_file(ec))
            files.push_back(entry.path());
    }
    if (ec)
        logLine("cannot read the plug-in folder " + folder + ": " + ec.message());
    // Sorting fixes the registration order across runs, e.g. a.so before b.so whatever order the
    // directory lists them in.
    std::sort(files.begin(), files.end());

    std::vector<std::string> registered;
    for (const auto &file : files) {
        if (loadPlugin(file.string(), registrar))
            registered.push_back(file.filename().string());
    }
    return registered;
}

QvAppMainFunction LibraryLoader::loadApplication(const std::string &path)
{
    void *handle = open(path);
    if (!handle)
        return nullptr;
    void *symbol = dlsym(handle, QV_APP_MAIN_SYMBOL);
    if (!symbol) {
        // The handle stays in _handles although no entry is answered.
        logLine(path + " offers no " QV_APP_MAIN_SYMBOL);
        return nullptr;
    }
    return reinterpret_cast<QvAppMainFunction>(symbol);
}

void LibraryLoader::unloadAll()
{
    while (!_handles.empty()) {
        // Back to front, so the last library opened is closed first.
        dlclose(_handles.back());
        _handles.pop_back();
    }
}

} // namespace host
