// Preloaded (LD_PRELOAD) into a child process that a kill test ends: the steps a change on disk
// takes, as a kill -9 can cut them. Once the child calls `file_steps_watch(folder, hold)`, every
// rename (by the path it renames to) and unlink of a path under `folder` is a step: each prints
// "step <call> <path>" on standard output before it is made; the step `hold` names ("<call> <n>
// <path>", the nth such call on that path since the watch began) prints "holding" instead and
// stops its thread for good, so the disk stays as a kill just before that call would leave it.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex watchLock;
std::string watched;
std::string held;
std::map<std::pair<std::string, std::string>, int> counts;

void say(const std::string &line)
{
    const std::string whole = line + '\n';
    // One write: the child's own lines never cut into it.
    if (::write(STDOUT_FILENO, whole.data(), whole.size()) < 0)
        return;
}

// The path as the call names it: relative to `dir` when it is not absolute.
std::string pathAt(int dir, const char *path)
{
    if (!path)
        return std::string();
    if (path[0] == '/' || dir == AT_FDCWD) {
        if (path[0] == '/')
            return path;
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + path : std::string(path);
    }
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    if (size < 0)
        return path;
    return std::string(target, std::size_t(size)) + '/' + path;
}

// Before a call on `path`: tells the step, or holds there for good.
void step(const char *call, const std::string &path)
{
    std::unique_lock lock(watchLock);
    if (watched.empty() || path.compare(0, watched.size(), watched) != 0)
        return;
    const int nth = ++counts[{call, path}];
    const std::string named = std::string(call) + ' ' + std::to_string(nth) + ' ' + path;
    if (named != held) {
        say(std::string("step ") + call + ' ' + path);
        return;
    }
    lock.unlock();
    say("holding");
    for (;;)
        ::pause();
}

template <typename F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void file_steps_watch(const char *folder, const char *hold)
{
    std::lock_guard lock(watchLock);
    watched = std::string(folder) + '/';
    held = hold ? hold : "";
    counts.clear();
}

__attribute__((visibility("default"))) int rename(const char *from, const char *to) noexcept
{
    step("rename", pathAt(AT_FDCWD, to));
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char *from, int toDir, const char *to) noexcept
{
    step("rename", pathAt(toDir, to));
    static const auto real = next<int (*)(int, const char *, int, const char *)>("renameat");
    return real(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int renameat2(int fromDir, const char *from, int toDir, const char *to,
                                                     unsigned int flags) noexcept
{
    step("rename", pathAt(toDir, to));
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

__attribute__((visibility("default"))) int unlink(const char *path) noexcept
{
    step("unlink", pathAt(AT_FDCWD, path));
    static const auto real = next<int (*)(const char *)>("unlink");
    return real(path);
}

__attribute__((visibility("default"))) int unlinkat(int dir, const char *path, int flags) noexcept
{
    step("unlink", pathAt(dir, path));
    static const auto real = next<int (*)(int, const char *, int)>("unlinkat");
    return real(dir, path, flags);
}

} // extern "C"
