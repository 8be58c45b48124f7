/*
 * Creates owner-only folder chains and removes group and other rights from existing paths, using
 * stat, mkdir and chmod directly.
 */
#include "embedding/PrivatePaths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace host {

bool makePrivateFolder(const std::string &folder)
{
    struct stat info {};
    if (folder.empty())
        return false;
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // The search starts at 1, so "/a/b" makes "/a" then "/a/b"; a prefix ending in '/' from a
    // doubled slash is skipped.
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        // Another process may have made it meanwhile.
        if (!part.empty() && part.back() != '/' && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string narrowToOwner(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
        return {};
    // Masking with 07777 keeps setuid, setgid and sticky bits, e.g. 0755 becomes 0700.
    const mode_t before = info.st_mode & 07777;
    const mode_t after = before & ~mode_t(S_IRWXG | S_IRWXO);
    if (before == after || ::chmod(path.c_str(), after) != 0)
        return {};
    char modes[32];
    std::snprintf(modes, sizeof modes, " from %04o to %04o", unsigned(before), unsigned(after));
    return path + modes;
}

} // namespace host
