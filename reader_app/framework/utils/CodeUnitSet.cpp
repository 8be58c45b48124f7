/*
 * Every add appends ranges, then re-sorts and merges the whole list. contains, complement and
 * isAll all depend on that sorted, disjoint form.
 */
#include "framework/utils/CodeUnitSet.h"

#include <algorithm>

CodeUnitSet CodeUnitSet::of(char16_t unit)
{
    return range(unit, unit);
}

CodeUnitSet CodeUnitSet::range(char16_t first, char16_t last)
{
    CodeUnitSet set;
    set.add(first, last);
    return set;
}

CodeUnitSet CodeUnitSet::all()
{
    return range(0, 0xFFFF);
}

void CodeUnitSet::add(char16_t unit)
{
    add(unit, unit);
}

void CodeUnitSet::add(char16_t first, char16_t last)
{
    if (first > last)
        return;
    _ranges.emplace_back(first, last);
    _normalize();
}

void CodeUnitSet::add(const CodeUnitSet &other)
{
    if (other._ranges.empty())
        return;
    _ranges.insert(_ranges.end(), other._ranges.begin(), other._ranges.end());
    _normalize();
}

CodeUnitSet CodeUnitSet::complement() const
{
    CodeUnitSet result;
    // next is an int because after a range ending at 0xFFFF it reaches 0x10000, and the check
    // below then adds no tail range.
    int next = 0;
    // The result is the gaps between ranges: {0x41-0x5A} gives 0x0-0x40 and 0x5B-0xFFFF, and the
    // empty set gives the whole range.
    for (const auto &[first, last] : _ranges) {
        if (first > next)
            result._ranges.emplace_back(char16_t(next), char16_t(first - 1));
        next = last + 1;
    }
    if (next <= 0xFFFF)
        result._ranges.emplace_back(char16_t(next), char16_t(0xFFFF));
    return result;
}

bool CodeUnitSet::contains(char16_t unit) const
{
    // This finds the first range starting after unit, so only the range before it can hold unit.
    // With 0x30-0x39 and 0x41-0x5A, the unit 0x40 lands before the second range, and 0x39 < 0x40
    // gives false.
    const auto it = std::upper_bound(_ranges.begin(), _ranges.end(), unit,
                                     [](char16_t u, const Range &r) { return u < r.first; });
    return it != _ranges.begin() && std::prev(it)->second >= unit;
}

bool CodeUnitSet::isAll() const
{
    return _ranges.size() == 1 && _ranges.front() == Range(0, 0xFFFF);
}

int CodeUnitSet::size() const
{
    int count = 0;
    for (const auto &[first, last] : _ranges)
        count += last - first + 1;
    return count;
}

void CodeUnitSet::_normalize()
{
    std::sort(_ranges.begin(), _ranges.end());
    std::vector<Range> merged;
    merged.reserve(_ranges.size());
    for (const auto &range : _ranges) {
        // Ranges that overlap or touch merge: 0x41-0x5A then 0x5B-0x60 give 0x41-0x60, since 0x5B
        // ≤ 0x5A + 1.
        if (!merged.empty() && int(range.first) <= int(merged.back().second) + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    _ranges = std::move(merged);
}
