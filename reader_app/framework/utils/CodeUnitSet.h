#pragma once

#include <utility>
#include <vector>

// A set of UTF-16 code units (0 to 0xFFFF) kept as sorted, disjoint, non-adjacent ranges: the
// character classes of the regular-expression translator, which must take complements and case
// variants before it writes a class out.
class CodeUnitSet {
public:
    using Range = std::pair<char16_t, char16_t>;

    CodeUnitSet() = default;
    static CodeUnitSet of(char16_t unit);
    static CodeUnitSet range(char16_t first, char16_t last);
    static CodeUnitSet all();

    void add(char16_t unit);
    void add(char16_t first, char16_t last);
    void add(const CodeUnitSet &other);

    CodeUnitSet complement() const;
    bool contains(char16_t unit) const;
    bool isEmpty() const { return _ranges.empty(); }
    bool isAll() const;
    // The number of code units in the set.
    int size() const;
    const std::vector<Range> &ranges() const { return _ranges; }

private:
    void _normalize();

    std::vector<Range> _ranges;
};
