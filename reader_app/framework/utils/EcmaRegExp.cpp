/*
 * Compiles an ECMAScript pattern into PCRE2 programs and runs bounded searches over UTF-16 text.
 * The constructor hands the pattern to EcmaRegExpTranslator and compiles the result into `exact`;
 * when multi-line "^" leads the pattern, it may also compile a faster `lineStart` program that
 * uses PCRE2's own "^". `match` and `forEachMatch` pick a program, set up a `Search` with a time
 * budget, and call `search`, which runs `pcre2_match` on this thread's `ThreadScratch`.
 * `onCallout` enforces the budget and decides the empty-iteration and back-reference checks the
 * translator inserted. Each call's outcome goes into a small per-thread ring keyed by the object's
 * serial, and `lastStatus` reads it from there.
 */
#include "framework/utils/EcmaRegExp.h"

#include "framework/utils/EcmaRegExpTranslator.h"

// Must come before pcre2.h so that the 16-bit library is chosen, whose code units are QString's
// UTF-16 units.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <limits>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Backtracking from one start position: a runaway attempt gives up within milliseconds, while
// an honest attempt over a long line stays far below.
constexpr uint32_t kMatchLimit = 1'000'000;
// The interpreter's bounds, for when JIT is not available.
constexpr uint32_t kDepthLimit = 1'000'000;
// PCRE2 counts the heap limit in KiB, so this is 64 MiB.
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT stack starts at 32 KiB and may grow to 8 MiB before the match fails with a limit.
constexpr PCRE2_SIZE kJitStackStart = 32 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 8 * 1024 * 1024;
// The per-position limit does not bound a search that spends a little less at each of millions
// of positions, so a search also has a time budget: generous against honest matching (tens of
// nanoseconds per unit at worst), reached only by runaway patterns.
constexpr auto kTimeBase = std::chrono::seconds(2);
// For example, a subject of 10,000,000 units gets 2 s plus 1 s.
constexpr auto kTimePerUnit = std::chrono::nanoseconds(100);
// The clock is read only on every 16th callout, which keeps its cost off the common path.
constexpr uint32_t kCalloutsPerClockRead = 16;
// Size of each thread's status ring. A serial pushed out of the ring reads as `ok` again.
constexpr int kRememberedStatuses = 16;
// Marks a helper group name that the compiled pattern does not contain.
constexpr uint32_t kNoGroup = std::numeric_limits<uint32_t>::max();

// Serials start at 1, so the zero-filled slots of a fresh status ring never match an object.
// Relaxed ordering is enough because only uniqueness matters.
std::atomic<quint64> nextSerial{1};

// What the callouts of one compiled pattern need, by PCRE2 group number.
struct CalloutTables {
    // By callout number.
    std::vector<uint32_t> emptyCheckGroups;
    // One back-reference check: the PCRE2 number of the referenced group, and the marker groups of
    // every loop around it.
    struct BackReference {
        uint32_t group = kNoGroup;
        std::vector<uint32_t> iterationMarkers;
    };
    // Indexed by the k of the callout strings "c<k>" and "s<k>", in the order the translator wrote
    // its checks.
    std::vector<BackReference> backReferences;
};

// One search's callout state.
struct Search {
    // Points into the program that is running, so it must outlive the search.
    const CalloutTables *tables = nullptr;
    Clock::duration budget{};
    // Left unset until the first clock reading, so a search that makes fewer than 16 callouts
    // never reads the clock.
    Clock::time_point deadline{};
    // Keeps counting across every search of one `forEachMatch` walk, because the walk reuses one
    // `Search`.
    uint32_t callouts = 0;
};

// A group counts as set when it lies below `capture_top` and its start offset is not PCRE2_UNSET.
bool isSet(const pcre2_callout_block *block, uint32_t group)
{
    return group < block->capture_top && block->offset_vector[2 * group] != PCRE2_UNSET;
}

// Whether a back reference sees its group's capture: only one made after the latest start of
// every loop around the group, since ECMAScript clears captures at each iteration.
bool isCurrent(const pcre2_callout_block *block, const CalloutTables::BackReference &reference)
{
    // An unset group has no capture to be current.
    if (!isSet(block, reference.group))
        return false;
    const PCRE2_SIZE start = block->offset_vector[2 * reference.group];
    return std::all_of(reference.iterationMarkers.begin(), reference.iterationMarkers.end(),
                       [&](uint32_t marker) {
                           // A marker that is unset means its loop has not started an iteration,
                           // so it does not make the capture stale. Otherwise the capture must
                           // start at or after the marker, which each iteration sets empty at its
                           // own start.
                           return !isSet(block, marker) || start >= block->offset_vector[2 * marker];
                       });
}

// PCRE2 callout protocol: 0 goes on, a positive value fails at this point so that PCRE2
// backtracks, and a negative value aborts the match with that code, which `search` reports as a
// limit.
int onCallout(pcre2_callout_block *block, void *data)
{
    auto &search = *static_cast<Search *>(data);
    // The clock starts at the first reading, so short searches never read it.
    if (++search.callouts % kCalloutsPerClockRead == 0) {
        const Clock::time_point now = Clock::now();
        if (search.callouts == kCalloutsPerClockRead)
            search.deadline = now + search.budget;
        else if (now > search.deadline)
            return PCRE2_ERROR_CALLOUT;
    }
    // String callouts carry a letter and a decimal check number, such as "c0". Numbered callouts
    // have no string.
    if (block->callout_string_length > 1) {
        // "c<k>" passes when the capture is current, "s<k>" when it is not.
        std::size_t index = 0;
        // The digits after the letter give the check index; "s12" gives 12.
        for (PCRE2_SIZE i = 1; i < block->callout_string_length; ++i)
            index = index * 10 + (block->callout_string[i] - u'0');
        const bool current = isCurrent(block, search.tables->backReferences[index]);
        // When the test holds, 0 lets that branch go on. The "c" branch goes on to the reference
        // only when the capture is current; the "s" branch goes on and matches empty only when it
        // is not.
        return current == (block->callout_string[0] == u'c') ? 0 : 1;
    }
    // Callout 0 is the attempt callout. It exists only for the time check above.
    if (block->callout_number == 0)
        return 0;
    // The "e<k>" group is empty and sits at the start of the iteration. If it starts at the
    // current position, the iteration consumed nothing, and answering 1 fails that iteration, as
    // ECMAScript does.
    const uint32_t group = search.tables->emptyCheckGroups[block->callout_number];
    const bool empty = group < block->capture_top
                       && block->offset_vector[2 * group] == block->current_position;
    return empty ? 1 : 0;
}

// Match data, context and JIT stack of one thread, shared by all objects it matches with; a
// search takes its result before `onMatch` runs, so a callback may match again.
struct ThreadScratch {
    // Any of the three may be null when allocation fails. `search` then reports a limit for a
    // missing match data or context, while a missing JIT stack leaves PCRE2's default stack in
    // place.
    ThreadScratch()
        : matchData(pcre2_match_data_create(1, nullptr))
        , context(pcre2_match_context_create(nullptr))
        , jitStack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr))
    {
        if (!context)
            return;
        // The limits live in the context, so every search on this thread gets them.
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_heap_limit(context, kHeapLimitKiB);
        // With no callback, the JIT uses this stack for every match that runs with this context.
        if (jitStack)
            pcre2_jit_stack_assign(context, nullptr, jitStack);
    }
    ~ThreadScratch()
    {
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(matchData);
    }
    ThreadScratch(const ThreadScratch &) = delete;
    ThreadScratch &operator=(const ThreadScratch &) = delete;

    pcre2_match_data *matchData;
    pcre2_match_context *context;
    pcre2_jit_stack *jitStack;
    // A ring of (serial, status) pairs, overwritten at `nextStatus`.
    std::array<std::pair<quint64, EcmaRegExp::Status>, kRememberedStatuses> statuses{};
    int nextStatus = 0;
};

ThreadScratch &scratch()
{
    thread_local ThreadScratch instance;
    return instance;
}

// An object that already has a slot gets that slot updated. Otherwise the oldest slot is
// overwritten; a 17th distinct serial replaces slot 0.
void remember(quint64 serial, EcmaRegExp::Status status)
{
    ThreadScratch &s = scratch();
    for (auto &entry : s.statuses) {
        if (entry.first == serial) {
            entry.second = status;
            return;
        }
    }
    s.statuses[s.nextStatus] = {serial, status};
    s.nextStatus = (s.nextStatus + 1) % kRememberedStatuses;
}

QString compileError(int code)
{
    switch (code) {
    case PCRE2_ERROR_LOOKBEHIND_NOT_FIXED_LENGTH:
    case PCRE2_ERROR_LOOKBEHIND_TOO_COMPLICATED:
        return QStringLiteral("lookbehind of variable length is not supported");
    case PCRE2_ERROR_LOOKBEHIND_TOO_LONG:
        return QStringLiteral("lookbehind longer than 65535 units is not supported");
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP:
    case PCRE2_ERROR_PARENTHESES_STACK_CHECK:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_TOO_MANY_CAPTURES:
    case PCRE2_ERROR_TOO_MANY_NAMED_SUBPATTERNS:
        return QStringLiteral("expression is too large");
    default: {
        PCRE2_UCHAR buffer[256];
        // `pcre2_get_error_message` returns a negative code when it fails, so the length is
        // clamped to 0 and the message is then empty.
        const int length = pcre2_get_error_message(code, buffer, std::size(buffer));
        return QStringLiteral("expression is not supported: ")
               + QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer),
                                    length > 0 ? length : 0);
    }
    }
}

// Whether U+2028 or U+2029 occurs: one pass, as it precedes every walk over a whole book.
bool hasLineSeparator(QStringView text)
{
    // A null view has size 0, so neither loop reads through its pointer.
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Clearing the lowest bit maps U+2029 onto U+2028, so one comparison finds both.
    const __m128i mask = _mm_set1_epi16(short(0xFFFE));
    const __m128i separator = _mm_set1_epi16(short(0x2028));
    const auto hits = [&](qsizetype at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        return _mm_cmpeq_epi16(_mm_and_si128(block, mask), separator);
    };
    // Four unaligned 8-unit loads cover 32 units per step. Any remainder of fewer than 32 units
    // falls to the scalar loop below.
    for (; i + 32 <= size; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)),
                                         _mm_or_si128(hits(i + 16), hits(i + 24)));
        if (_mm_movemask_epi8(any) != 0)
            return true;
    }
#endif
    for (; i < size; ++i) {
        if ((units[i] & 0xFFFE) == 0x2028)
            return true;
    }
    return false;
}

// PCRE2 always gets a non-null subject pointer, even for a null view of length 0.
const char16_t *unitsOf(QStringView text)
{
    static constexpr char16_t empty[1] = {0};
    return text.utf16() ? text.utf16() : empty;
}

} // namespace

// The state behind an EcmaRegExp. A moved-from object has none.
struct EcmaRegExp::Data {
    struct CodeDeleter {
        void operator()(pcre2_code *code) const { pcre2_code_free(code); }
    };

    struct Program {
        std::unique_ptr<pcre2_code, CodeDeleter> code;
        CalloutTables callouts;
    };

    // `limit` covers every failure other than "no match".
    enum class Outcome { found, none, limit };

    QString compile(const EcmaRegExpTranslator::Result &translation, bool nativeLineStart,
                    Program &program) const;
    Outcome search(const Program &program, QStringView subject, qsizetype from, Search &state,
                   Match &found) const;
    Search searchFor(const Program &program, QStringView subject) const;

    QString pattern;
    Options options;
    QString error;
    // Set when the Data is created, so each constructed object has its own serial in the status
    // rings.
    quint64 serial = nextSerial.fetch_add(1, std::memory_order_relaxed);
    Program exact;
    // PCRE2's own "^", which it finds far faster than a lookbehind at every unit; right only on
    // subjects without U+2028 and U+2029, and made only for patterns it speeds up.
    Program lineStart;
};

// Returns an empty string on success and a message otherwise. On success `program` owns the code
// and its callout tables.
QString EcmaRegExp::Data::compile(const EcmaRegExpTranslator::Result &translation,
                                  bool nativeLineStart, Program &program) const
{
    const std::u16string &text = translation.pcrePattern;
    // NEVER_UTF and NEVER_UCP keep matching per code unit with ASCII `\b`. MATCH_UNSET_BACKREF
    // lets a reference to an unset group match empty, as in ECMAScript.
    uint32_t flags = PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C
                     | PCRE2_MATCH_UNSET_BACKREF;
    pcre2_compile_context *context = pcre2_compile_context_create(nullptr);
    if (!context)
        return QStringLiteral("out of memory");
    // The translated pattern writes line starts and ends as explicit lookarounds, \A and \z, so
    // this newline setting matters only to the native program.
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    if (nativeLineStart) {
        // With ANYCRLF, MULTILINE and ALT_CIRCUMFLEX, "^" matches at the start, after CR, LF or
        // CRLF, and also after a line end that closes the subject. U+2028 and U+2029 are not
        // included, so the caller avoids this program for subjects that hold them.
        flags |= PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX;
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    }
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code *code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                     flags, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code)
        return compileError(errorCode);
    // Owned from here on; a failed JIT compile below still leaves a usable program.
    program.code.reset(code);
    // Without JIT (no support or no memory for it) the interpreter runs, under the same limits.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // Resolves a helper group such as "e3", "g2" or "i1" to its PCRE2 number. A name the pattern
    // lacks makes the lookup negative, which maps to kNoGroup.
    const auto groupNumber = [&](char16_t prefix, int number) {
        const std::u16string name = prefix + QString::number(number).toStdU16String();
        const int group =
            pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        return group > 0 ? uint32_t(group) : kNoGroup;
    };
    CalloutTables &tables = program.callouts;
    // Slot 0 stays unused, since callout 0 is the attempt callout; 3 checks give 4 slots.
    tables.emptyCheckGroups.assign(translation.emptyCheckCount + 1, kNoGroup);
    for (int check = 1; check <= translation.emptyCheckCount; ++check)
        tables.emptyCheckGroups[check] = groupNumber(u'e', check);
    for (const auto &check : translation.backReferenceChecks) {
        CalloutTables::BackReference reference;
        reference.group = groupNumber(u'g', check.group);
        for (int marker : check.iterationMarkers)
            reference.iterationMarkers.push_back(groupNumber(u'i', marker));
        tables.backReferences.push_back(std::move(reference));
    }
    return {};
}

// Only the budget is set here; `onCallout` sets the deadline when it first reads the clock.
Search EcmaRegExp::Data::searchFor(const Program &program, QStringView subject) const
{
    Search state;
    state.tables = &program.callouts;
    // Example: a subject of 1,000,000 units gets 2.1 s.
    state.budget = std::chrono::duration_cast<Clock::duration>(kTimeBase
                                                               + kTimePerUnit * subject.size());
    return state;
}

EcmaRegExp::Data::Outcome EcmaRegExp::Data::search(const Program &program, QStringView subject,
                                                   qsizetype from, Search &state,
                                                   Match &found) const
{
    // Each thread has its own scratch, so concurrent matches on one object share no match data.
    ThreadScratch &s = scratch();
    if (!s.matchData || !s.context)
        return Outcome::limit;
    // Set on every call, because a match made from inside `onMatch` leaves its own state in the
    // shared context.
    pcre2_set_callout(s.context, onCallout, &state);
    const int rc = pcre2_match(program.code.get(), reinterpret_cast<PCRE2_SPTR>(unitsOf(subject)),
                               PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), 0, s.matchData,
                               s.context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Outcome::none;
    // Every other failure is a bound: backtracking, depth, heap, JIT stack, time or memory.
    if (rc < 0)
        return Outcome::limit;
    // Only pair 0, the whole match, is read.
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(s.matchData);
    found.start = qsizetype(ovector[0]);
    found.length = qsizetype(ovector[1] - ovector[0]);
    return Outcome::found;
}

EcmaRegExp::EcmaRegExp(const QString &pattern, Options options)
    : _d(std::make_unique<Data>())
{
    _d->pattern = pattern;
    _d->options = options;
    // The translator's error already gives a reason and an offset.
    const auto translation =
        EcmaRegExpTranslator::translate(pattern, options.multiline, options.ignoreCase);
    if (!translation.error.isEmpty()) {
        _d->error = translation.error;
        return;
    }
    // A failure here leaves the object invalid. The line-start program below is optional, so a
    // failure there only leaves `lineStart` empty.
    _d->error = _d->compile(translation, false, _d->exact);
    if (!_d->error.isEmpty() || !translation.hasLineStart || translation.canStartAtLineFeed)
        return;
    // Looking for the next line start, PCRE2 steps over the position between CR and LF, where
    // only a match that is empty or begins with LF could start.
    const auto native =
        EcmaRegExpTranslator::translate(pattern, options.multiline, options.ignoreCase, true);
    Data::Program program;
    if (!native.error.isEmpty() || !_d->compile(native, true, program).isEmpty())
        return;
    // In PCRE2, a first-code type of 2 means every match starts at the start of the subject or
    // after a newline. Only then does the native "^" speed up the search.
    uint32_t firstCodeType = 0;
    pcre2_pattern_info(program.code.get(), PCRE2_INFO_FIRSTCODETYPE, &firstCodeType);
    if (firstCodeType == 2)
        _d->lineStart = std::move(program);
}

// A moved-from object has a null `_d`: it is invalid, its error is "no expression" and it matches
// nothing.
EcmaRegExp::~EcmaRegExp() = default;
EcmaRegExp::EcmaRegExp(EcmaRegExp &&) noexcept = default;
EcmaRegExp &EcmaRegExp::operator=(EcmaRegExp &&) noexcept = default;

bool EcmaRegExp::isValid() const
{
    return _d && _d->error.isEmpty();
}

QString EcmaRegExp::errorString() const
{
    return _d ? _d->error : QStringLiteral("no expression");
}

const QString &EcmaRegExp::pattern() const
{
    // A static empty string, so that a moved-from object can still return a reference.
    static const QString none;
    return _d ? _d->pattern : none;
}

std::optional<EcmaRegExp::Match> EcmaRegExp::match(QStringView subject, qsizetype from) const
{
    // An invalid object returns early and records no status.
    if (!isValid())
        return std::nullopt;
    std::optional<Match> result;
    Status status = Status::ok;
    // If `from` lies past the end, there is no search and the status is `ok`. A negative `from`
    // searches from 0.
    if (from <= subject.size()) {
        Search state = _d->searchFor(_d->exact, subject);
        Match found;
        const auto outcome = _d->search(_d->exact, subject, qMax<qsizetype>(from, 0), state, found);
        if (outcome == Data::Outcome::found)
            result = found;
        else if (outcome == Data::Outcome::limit)
            status = Status::resourceLimit;
    }
    remember(_d->serial, status);
    return result;
}

EcmaRegExp::Status EcmaRegExp::forEachMatch(QStringView subject,
                                            const std::function<bool(const Match &)> &onMatch,
                                            qsizetype maxMatches) const
{
    // An invalid object reports `ok` without calling `onMatch`.
    if (!isValid())
        return Status::ok;
    // The native program stands in for `exact` only on subjects without U+2028 and U+2029, where
    // both give the same matches.
    const Data::Program &program =
        _d->lineStart.code && !hasLineSeparator(subject) ? _d->lineStart : _d->exact;
    // One budget and one deadline cover the whole walk, not each search.
    Search state = _d->searchFor(program, subject);
    Status status = Status::ok;
    qsizetype from = 0;
    qsizetype reported = 0;
    // `<=` allows an empty match at the very end.
    while (from <= subject.size()) {
        // The cap is checked before the next search, so with `maxMatches` 2 and exactly 2 matches
        // the walk still answers `stopped`.
        if (maxMatches >= 0 && reported >= maxMatches) {
            status = Status::stopped;
            break;
        }
        Match found;
        const auto outcome = _d->search(program, subject, from, state, found);
        if (outcome == Data::Outcome::none)
            break;
        if (outcome == Data::Outcome::limit) {
            status = Status::resourceLimit;
            break;
        }
        ++reported;
        if (!onMatch(found)) {
            status = Status::stopped;
            break;
        }
        // An empty match at 5 moves the search on to 6. The subject is always passed whole, so
        // lookbehinds still see the text before `from`.
        from = found.length > 0 ? found.end() : found.end() + 1;
    }
    remember(_d->serial, status);
    return status;
}

EcmaRegExp::Status EcmaRegExp::lastStatus() const
{
    if (!_d)
        return Status::ok;
    // Reads only the calling thread's ring.
    for (const auto &[serial, status] : scratch().statuses) {
        if (serial == _d->serial)
            return status;
    }
    return Status::ok;
}
