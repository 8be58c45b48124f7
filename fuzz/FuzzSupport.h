#pragma once

// What every fuzz target shares: an application object (the readers use Qt's event and thread
// machinery) and a way to stop at a property that does not hold.

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace fuzz_support {

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quorvel-fuzz";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A broken property is a finding like a crash: libFuzzer keeps the input that caused it.
inline void require(bool holds, const char *what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

} // namespace fuzz_support
