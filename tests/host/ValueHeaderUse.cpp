// Compiled on its own by every compiler the project is built with: the header must stand alone
// and use no compiler's leniency (a map entry of an incomplete value type, for one).
#include "embedding/Value.h"

int main()
{
    host::ValueMap map{{host::Value("k"), host::Value(std::int32_t(1))}};
    map.set(host::Value(std::int64_t(2)), host::Value(host::ValueList{host::Value(true)}));
    map.appendNew(host::Value(nullptr), host::Value(map));
    const host::Value value(std::move(map));
    std::size_t entries = 0;
    for (auto it = value.asMap()->begin(); it != value.asMap()->end(); ++it)
        ++entries;
    return entries == value.asMap()->size() && !value.asMap()->empty() && value.asMap()->contains("k") ? 0 : 1;
}
