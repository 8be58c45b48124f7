#pragma once

#include "embedding/PluginApi.h"

#include <string>
#include <vector>

namespace host {

class PluginRegistrar;

// Loads shared libraries for the host and keeps them loaded until `unloadAll` or destruction.
// A library that cannot be loaded or lacks its entry is logged and skipped.
class LibraryLoader {
public:
    LibraryLoader() = default;
    ~LibraryLoader();
    LibraryLoader(const LibraryLoader &) = delete;
    LibraryLoader &operator=(const LibraryLoader &) = delete;

    // Loads every "*.so" directly in `folder`, in name order, and calls the registration export
    // it offers with `registrar`. Answers the file names of the libraries that registered.
    std::vector<std::string> loadPlugins(const std::string &folder, PluginRegistrar &registrar);

    // Loads one plug-in library; false (and a log line) when it fails.
    bool loadPlugin(const std::string &path, PluginRegistrar &registrar);

    // Loads the application module and answers its entry, or null.
    QvAppMainFunction loadApplication(const std::string &path);

    // Must follow the destruction of every object the libraries made.
    void unloadAll();

    static const std::vector<std::string> &registrationExports();

private:
    void *open(const std::string &path);

    std::vector<void *> _handles;
};

} // namespace host
