#include "framework/utils/TextSearch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
constexpr std::uint32_t kRoot = 0;

// The patterns' trie, built breadth first from the sorted patterns so that each node's children
// are contiguous and sorted by their unit, with the automaton's links.
struct Automaton {
    std::vector<char16_t> unit; // on the edge into the node
    std::vector<std::uint32_t> firstChild;
    std::vector<std::uint32_t> childCount;
    std::vector<std::uint32_t> fail;
    // The nearest node down the fail links that ends a pattern.
    std::vector<std::uint32_t> output;
    std::vector<bool> ends;

    std::uint32_t child(std::uint32_t node, char16_t c) const
    {
        const auto begin = unit.begin() + firstChild[node];
        const auto end = begin + childCount[node];
        const auto found = std::lower_bound(begin, end, c);
        return found != end && *found == c ? std::uint32_t(found - unit.begin()) : kNone;
    }
    std::uint32_t step(std::uint32_t node, char16_t c) const
    {
        while (true) {
            const std::uint32_t next = child(node, c);
            if (next != kNone)
                return next;
            if (node == kRoot)
                return kRoot;
            node = fail[node];
        }
    }
    std::uint32_t add(char16_t c)
    {
        unit.push_back(c);
        firstChild.push_back(0);
        childCount.push_back(0);
        fail.push_back(kRoot);
        output.push_back(kNone);
        ends.push_back(false);
        return std::uint32_t(unit.size() - 1);
    }
};

} // namespace

QList<qsizetype> TextSearch::firstOccurrences(QStringView text, const QList<QStringView> &patterns)
{
    QList<qsizetype> result(patterns.size(), -1);
    // Longer than the text: they cannot occur, and would only grow the trie.
    std::vector<std::uint32_t> order;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        if (patterns[i].isEmpty())
            result[i] = 0;
        else if (patterns[i].size() <= text.size())
            order.push_back(std::uint32_t(i));
    }
    if (order.empty())
        return result;
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return patterns[a] < patterns[b]; });

    Automaton automaton;
    automaton.add(0);
    // Each node's range of the sorted patterns that share its prefix, at its depth.
    struct Range {
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t depth;
    };
    std::vector<Range> ranges{{0, std::uint32_t(order.size()), 0}};
    std::vector<std::uint32_t> nodeOf(std::size_t(patterns.size()), kNone);
    for (std::uint32_t node = 0; node < automaton.unit.size(); ++node) {
        const Range range = ranges[node];
        std::uint32_t at = range.begin;
        // A pattern that ends here sorts before those it is a prefix of.
        while (at < range.end && patterns[order[at]].size() == qsizetype(range.depth)) {
            automaton.ends[node] = true;
            nodeOf[order[at]] = node;
            ++at;
        }
        automaton.firstChild[node] = std::uint32_t(automaton.unit.size());
        while (at < range.end) {
            const char16_t c = patterns[order[at]][range.depth].unicode();
            std::uint32_t next = at;
            while (next < range.end && patterns[order[next]][range.depth].unicode() == c)
                ++next;
            automaton.add(c);
            ranges.push_back({at, next, range.depth + 1});
            ++automaton.childCount[node];
            at = next;
        }
    }
    ranges = {};
    // Breadth first, a node's fail link leads to a shallower node, whose links are known.
    for (std::uint32_t node = 0; node < automaton.unit.size(); ++node) {
        for (std::uint32_t i = 0; i < automaton.childCount[node]; ++i) {
            const std::uint32_t next = automaton.firstChild[node] + i;
            const std::uint32_t fail =
                node == kRoot ? kRoot : automaton.step(automaton.fail[node], automaton.unit[next]);
            automaton.fail[next] = fail;
            automaton.output[next] = automaton.ends[fail] ? fail : automaton.output[fail];
        }
    }

    // The end of each pattern node's first occurrence. Down the output links from a node found
    // before, every pattern was found before too: the walk stops there, so each pattern costs
    // one visit.
    std::vector<qsizetype> firstEnd(automaton.unit.size(), -1);
    std::size_t left = 0;
    for (std::uint32_t node = 0; node < automaton.unit.size(); ++node)
        left += automaton.ends[node] ? 1 : 0;
    std::uint32_t state = kRoot;
    for (qsizetype i = 0; i < text.size() && left > 0; ++i) {
        state = automaton.step(state, text[i].unicode());
        for (std::uint32_t node = automaton.ends[state] ? state : automaton.output[state];
             node != kNone && firstEnd[node] < 0; node = automaton.output[node]) {
            firstEnd[node] = i;
            --left;
        }
    }
    for (const std::uint32_t i : order) {
        const qsizetype end = firstEnd[nodeOf[i]];
        if (end >= 0)
            result[i] = end - patterns[i].size() + 1;
    }
    return result;
}
