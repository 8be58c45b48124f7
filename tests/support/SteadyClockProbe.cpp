// For each line read from standard input, prints the system time source's wall and steady
// milliseconds as "<wall> <steady>": a test steps this process's wall clock (libfaketime) between
// two readings.

#include "framework/core/TimeSource.h"

#include <iostream>
#include <string>

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const TimeSource &source = TimeSource::current();
        std::cout << source.nowMs() << ' ' << source.steadyMs() << std::endl;
    }
    return 0;
}
