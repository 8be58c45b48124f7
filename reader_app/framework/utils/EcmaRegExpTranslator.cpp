/*
 * Translates an ECMAScript regular expression, without Unicode mode, into PCRE2 pattern text plus
 * the data that EcmaRegExp's callouts need. A recursive descent over disjunction, alternative,
 * term, group and escape builds `Piece`s: each holds its text, whether it can match empty, the set
 * of units it can start with, its helper-group count and its capture numbers. Literals, classes
 * and "." become explicit code-unit sets, closed over case when case is ignored. Captures become
 * named groups "g<N>", and loops gain marker groups "i<N>" and empty-check groups "e<N>" with
 * callouts. `translate` may parse twice, because the second parse needs which loops surround each
 * group. Syntax errors are thrown as SyntaxError and turned into the result's error.
 */
#include "framework/utils/EcmaRegExpTranslator.h"

#include <QChar>

#include <algorithm>
#include <limits>

namespace {

// Being no syntax character, it also ends every look-ahead past the pattern's end.
constexpr char16_t kEnd = 0xFFFF;  // returned past the end; never compared as a unit of syntax
// Checked in `_disjunction` against the depth passed down by `_group`.
constexpr int kMaxNesting = 250;
// Far beyond any rule a person writes, and PCRE2 could not hold what such a pattern becomes.
constexpr qsizetype kMaxPatternLength = 65536;
// PCRE2's largest repeat count.
constexpr qint64 kMaxRepeat = 65535;
// Stands for "no upper bound" in min and max pairs.
constexpr qint64 kUnbounded = -1;
// Callout numbers stop at 255; 0 is the attempt callout.
constexpr int kMaxEmptyChecks = 255;
// Callout 0, which `onCallout` uses only to check the time.
constexpr char16_t kAttemptCallout[] = u"(?C0)";

bool isDecimal(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isOctal(char16_t c)
{
    return c >= u'0' && c <= u'7';
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiAlnum(char16_t c)
{
    return isAsciiLetter(c) || isDecimal(c);
}

// "." is the complement of these four units.
const CodeUnitSet &lineTerminators()
{
    static const CodeUnitSet set = [] {
        CodeUnitSet s;
        s.add(u'\n');
        s.add(u'\r');
        s.add(0x2028, 0x2029);
        return s;
    }();
    return set;
}

const CodeUnitSet &digits()
{
    static const CodeUnitSet set = CodeUnitSet::range(u'0', u'9');
    return set;
}

const CodeUnitSet &wordUnits()
{
    static const CodeUnitSet set = [] {
        CodeUnitSet s = CodeUnitSet::range(u'0', u'9');
        s.add(u'A', u'Z');
        s.add(u'_');
        s.add(u'a', u'z');
        return s;
    }();
    return set;
}

// ECMAScript's WhiteSpace and LineTerminator, which is neither PCRE2's \s nor Unicode's.
const CodeUnitSet &whiteSpace()
{
    static const CodeUnitSet set = [] {
        CodeUnitSet s;
        s.add(0x09, 0x0D);
        s.add(0x20);
        s.add(0xA0);
        s.add(0x1680);
        s.add(0x2000, 0x200A);
        s.add(0x2028, 0x2029);
        s.add(0x202F);
        s.add(0x205F);
        s.add(0x3000);
        s.add(0xFEFF);
        return s;
    }();
    return set;
}

// Canonicalize of ECMAScript without Unicode mode: the full upper case when it is one unit,
// except that nothing outside ASCII folds into ASCII.
char16_t canonicalize(char16_t unit)
{
    // A surrogate, or a unit that toUpper leaves alone, is its own canonical value; this skips
    // building a QString.
    if (QChar::isSurrogate(unit) || QChar::toUpper(char32_t(unit)) == unit)
        return unit;
    const QString upper = QString(QChar(unit)).toUpper();
    // An uppercase of more than one unit, as ß gives "SS", leaves the unit alone.
    if (upper.size() != 1)
        return unit;
    const char16_t folded = upper.at(0).unicode();
    // A unit above ASCII that would fold into ASCII, as ſ would into "S", stays itself.
    return unit >= 128 && folded < 128 ? unit : folded;
}

// The code units that compare equal under case-insensitive matching, in groups of two or more,
// and the group of each unit that has one.
struct CaseGroups {
    std::vector<std::vector<char16_t>> groups;
    std::vector<std::pair<char16_t, std::size_t>> groupOfUnit;  // sorted by unit
};

// Built once, over all 65,536 units, by grouping every unit under its canonical value.
const CaseGroups &caseGroups()
{
    static const CaseGroups table = [] {
        std::vector<std::pair<char16_t, char16_t>> byCanonical;  // (canonical, unit)
        // Marks the values that some other unit canonicalizes to.
        std::vector<bool> isCanonicalOfOther(0x10000, false);
        for (int unit = 0; unit <= 0xFFFF; ++unit) {
            const char16_t canonical = canonicalize(char16_t(unit));
            if (canonical != unit) {
                byCanonical.emplace_back(canonical, char16_t(unit));
                isCanonicalOfOther[canonical] = true;
            }
        }
        // A canonical value joins its own group only when it is its own canonical. For example,
        // 'a' gives the pair ('A','a'), and 'A' then adds ('A','A'), so the group is {A, a}.
        for (int unit = 0; unit <= 0xFFFF; ++unit) {
            if (isCanonicalOfOther[unit] && canonicalize(char16_t(unit)) == unit)
                byCanonical.emplace_back(char16_t(unit), char16_t(unit));
        }
        std::sort(byCanonical.begin(), byCanonical.end());
        CaseGroups result;
        for (std::size_t i = 0; i < byCanonical.size();) {
            std::vector<char16_t> group;
            const char16_t canonical = byCanonical[i].first;
            for (; i < byCanonical.size() && byCanonical[i].first == canonical; ++i)
                group.push_back(byCanonical[i].second);
            // A lone unit compares equal only to itself, so it gets no group.
            if (group.size() < 2)
                continue;
            for (char16_t unit : group)
                result.groupOfUnit.emplace_back(unit, result.groups.size());
            result.groups.push_back(std::move(group));
        }
        // Sorted by unit so that `caseClosure` can binary-search it.
        std::sort(result.groupOfUnit.begin(), result.groupOfUnit.end());
        return result;
    }();
    return table;
}

// Every unit that matches some member of `set` when case is ignored.
CodeUnitSet caseClosure(const CodeUnitSet &set)
{
    const CaseGroups &table = caseGroups();
    CodeUnitSet result = set;
    // A single unit takes the fast path: one binary search. Larger sets scan every group.
    if (set.size() == 1) {
        const char16_t unit = set.ranges().front().first;
        const auto it = std::lower_bound(table.groupOfUnit.begin(), table.groupOfUnit.end(),
                                         std::pair<char16_t, std::size_t>(unit, 0));
        if (it != table.groupOfUnit.end() && it->first == unit) {
            for (char16_t variant : table.groups[it->second])
                result.add(variant);
        }
        return result;
    }
    for (const auto &group : table.groups) {
        const bool hit = std::any_of(group.begin(), group.end(),
                                     [&](char16_t unit) { return set.contains(unit); });
        if (!hit)
            continue;
        for (char16_t unit : group)
            result.add(unit);
    }
    return result;
}

// ASCII letters and digits are written as they are. Every other unit is written as \x{...} in
// lowercase hex without leading zeros, so no unit can be read as syntax: '-' gives "\x{2d}" and 0
// gives "\x{0}".
void appendUnit(std::u16string &out, char16_t unit)
{
    if (isAsciiAlnum(unit)) {
        out += unit;
        return;
    }
    static constexpr char16_t hex[] = u"0123456789abcdef";
    out += u"\\x{";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (unit >> shift) & 0xF;
        if (digit != 0 || started || shift == 0) {
            out += hex[digit];
            started = true;
        }
    }
    out += u'}';
}

std::u16string setText(const CodeUnitSet &set)
{
    // A pattern that never matches, as ECMAScript's "[]" does.
    if (set.isEmpty())
        return u"(?:(?!))";
    // Every unit, as "[^]" gives.
    if (set.isAll())
        return u"[\\x{0}-\\x{ffff}]";
    if (set.size() == 1) {
        std::u16string out;
        appendUnit(out, set.ranges().front().first);
        return out;
    }
    const CodeUnitSet complement = set.complement();
    // The negated form is used when it needs fewer ranges. For ".", the set has 4 ranges and the
    // line terminators only 3, so the text is "[^\x{a}\x{d}\x{2028}\x{2029}]".
    const bool negated = complement.ranges().size() < set.ranges().size();
    std::u16string out = negated ? u"[^" : u"[";
    for (const auto &[first, last] : (negated ? complement : set).ranges()) {
        appendUnit(out, first);
        if (last != first) {
            // A range of two units is written as the two units, with no dash.
            if (last != first + 1)
                out += u'-';
            appendUnit(out, last);
        }
    }
    out += u']';
    return out;
}

// A translated piece with each capture "(?<gN>" made a plain group "(?:"; the text of a literal
// never holds "(?<", which only groups write.
std::u16string withoutCaptures(const std::u16string &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 4, u"(?<g") == 0) {
            const std::size_t close = text.find(u'>', i);
            out += u"(?:";
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::u16string number(qint64 value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Examples: (0, unbounded, true) gives "*", (3, 3, true) gives "{3}", and (2, 5, false) gives
// "{2,5}?".
std::u16string quantifierText(qint64 min, qint64 max, bool greedy)
{
    std::u16string out;
    if (min == 0 && max == kUnbounded)
        out = u"*";
    else if (min == 1 && max == kUnbounded)
        out = u"+";
    else if (min == 0 && max == 1)
        out = u"?";
    else if (max == min)
        out = u"{" + number(min) + u"}";
    else if (max == kUnbounded)
        out = u"{" + number(min) + u",}";
    else
        out = u"{" + number(min) + u"," + number(max) + u"}";
    if (!greedy)
        out += u'?';
    return out;
}

// ID_Start by general category, plus "$", "_" and the listed code points; group names must begin
// with one.
bool isIdStart(char32_t c)
{
    if (c == U'$' || c == U'_')
        return true;
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        return c == 0x1885 || c == 0x1886 || c == 0x2118 || c == 0x212E || c == 0x309B
               || c == 0x309C;
    }
}

// ID_Continue for the units after a name's first: ID_Start, ZWNJ, ZWJ, marks, decimal digits,
// connector punctuation and the listed code points.
bool isIdPart(char32_t c)
{
    if (isIdStart(c) || c == 0x200C || c == 0x200D)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Number_DecimalDigit:
    case QChar::Punctuation_Connector:
        return true;
    default:
        return c == 0x00B7 || c == 0x0387 || (c >= 0x1369 && c <= 0x1371) || c == 0x19DA;
    }
}

} // namespace

EcmaRegExpTranslator::Result EcmaRegExpTranslator::translate(QStringView pattern, bool multiline,
                                                             bool ignoreCase, bool nativeLineStart)
{
    Result result;
    // Rejected before any parse, so a huge pattern costs nothing more.
    if (pattern.size() > kMaxPatternLength) {
        result.error = QStringLiteral("expression is too large");
        return result;
    }
    std::vector<std::vector<int>> markers;
    bool backReferences = false;
    // The first parse finds the loops around each group, which the second needs for the back
    // references, and whether there are back references at all; both write the same groups,
    // loops and checks in the same order.
    for (int parse = 0; parse < 2; ++parse) {
        EcmaRegExpTranslator translator(pattern, multiline, ignoreCase, nativeLineStart);
        // On the second parse, the markers found by the first tell `_backReference` which loops
        // surround each group.
        translator._markersKnown = std::move(markers);
        translator._backReferencesAhead = backReferences;
        try {
            translator._scanGroups();
            // Indexed by group number, so slot 0 stays unused.
            translator._markersFound.resize(translator._groupNames.size() + 1);
            Piece whole = translator._disjunction(0, true);
            // The top-level disjunction stops only at the end of the pattern or at a ")" that
            // nothing opened.
            if (translator._pos < pattern.size())
                translator._fail(QStringLiteral("unmatched ')'"), translator._pos);
            result.pcrePattern = std::move(whole.text);
            result.hasLineStart = translator._hasLineStart;
            // Lets EcmaRegExp skip the native line-start program whenever a match could start
            // between CR and LF.
            result.canStartAtLineFeed = whole.nullable || whole.first.contains(u'\n');
            result.emptyCheckCount = translator._emptyChecks;
            result.backReferenceChecks = std::move(translator._backReferenceChecks);
        } catch (const SyntaxError &error) {
            // Drops any result of the first parse, so an error leaves only the message.
            result = Result();
            result.error = QStringLiteral("%1 at offset %2").arg(error.reason).arg(error.offset);
            return result;
        }
        const bool loopsAroundGroups =
            std::any_of(translator._markersFound.begin(), translator._markersFound.end(),
                        [](const auto &found) { return !found.empty(); });
        // A second parse is needed only when there are back references and either a loop surrounds
        // some group or a loop's minimum was copied, which depends on whether a back reference
        // comes later. For example, "(a)*\1" is parsed twice, and the second parse gives "\1" its
        // check.
        if (parse == 0
            && !(translator._hasBackReference && (loopsAroundGroups || translator._copiedGroups)))
            break;
        markers = std::move(translator._markersFound);
        backReferences = translator._hasBackReference;
    }
    return result;
}

// Keeps a pointer into `pattern`, so the pattern must outlive the translator.
EcmaRegExpTranslator::EcmaRegExpTranslator(QStringView pattern, bool multiline, bool ignoreCase,
                                           bool nativeLineStart)
    : _units(pattern.utf16())
    , _size(pattern.size())
    , _multiline(multiline)
    , _ignoreCase(ignoreCase)
    , _nativeLineStart(nativeLineStart)
{
}

// Group numbers and names must be known before the parse: "\2" is a back reference only when
// the pattern has two groups, wherever they are, and "\k" is one only when some group is named.
void EcmaRegExpTranslator::_scanGroups()
{
    // Escapes and classes are skipped, so "\(" and "[(]" open no group. A "(" without "?" is a
    // capture, "(?<name>" is a named capture and "(?<=" and "(?<!" are lookbehinds.
    const qsizetype size = _size;
    for (qsizetype i = 0; i < size;) {
        const char16_t c = _units[i];
        if (c == u'\\') {
            i += 2;
        } else if (c == u'[') {
            ++i;
            while (i < size && _units[i] != u']')
                i += _units[i] == u'\\' ? 2 : 1;
            ++i;
        } else if (c == u'(') {
            ++i;
            if (_at(i) != u'?') {
                _groupNames.append(QString());
            } else if (_at(i + 1) == u'<' && _at(i + 2) != u'=' && _at(i + 2) != u'!') {
                qsizetype namePos = i + 2;
                QString name;
                _groupName(namePos, name);
                _groupNames.append(name);
                _hasNamedGroups = true;
            }
        } else {
            ++i;
        }
    }
}

// The alternatives are joined with "|". The result may start with any alternative's first unit and
// can match empty if any alternative can.
EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_disjunction(int depth, bool topLevel)
{
    if (depth > kMaxNesting)
        _fail(QStringLiteral("groups nest too deeply"), _pos);
    Piece result = _alternative(depth, topLevel);
    while (_at(_pos) == u'|') {
        ++_pos;
        Piece next = _alternative(depth, topLevel);
        result.text += u'|';
        result.text += next.text;
        result.nullable = result.nullable || next.nullable;
        result.first.add(next.first);
        result.groups += next.groups;
        result.captures.insert(result.captures.end(), next.captures.begin(), next.captures.end());
    }
    // A disjunction is a plain atom for quantifying. Clearing `head` and `tail` keeps the attempt
    // callout out of an alternation that a group wraps.
    result.kind = Kind::atom;
    result.unit = false;
    result.simpleAssertion = false;
    result.head.clear();
    result.tail.clear();
    return result;
}

// Collects terms until the end, "|" or ")", then joins them.
EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_alternative(int depth, bool topLevel)
{
    std::vector<Piece> terms;
    for (Piece piece; _term(piece, depth); piece = Piece())
        terms.push_back(std::move(piece));

    Piece result;
    result.nullable = true;
    std::size_t i = 0;
    const auto take = [&](const Piece &term, const std::u16string &text) {
        result.text += text;
        // The first set takes a term's units only while everything before it can match empty:
        // "a?b" can start with a or b.
        if (result.nullable)
            result.first.add(term.first);
        result.nullable = result.nullable && term.nullable;
        result.groups += term.groups;
        result.captures.insert(result.captures.end(), term.captures.begin(), term.captures.end());
    };
    // Each top-level alternative gets one attempt callout. After leading simple assertions, it
    // goes behind a one-unit term, into a quantified unit between its first copy and the rest, or
    // else at the start. In multi-line mode "^a+b" becomes the lookbehind, then "a(?C0)a*b".
    if (topLevel) {
        // The attempt callout goes where an attempt has cost at most a look at one unit, so
        // attempts that fail at once (most of them) do not pay for it.
        for (; i < terms.size() && terms[i].simpleAssertion; ++i)
            take(terms[i], terms[i].text);
        if (i < terms.size() && terms[i].unit) {
            take(terms[i], terms[i].text + kAttemptCallout);
            ++i;
        } else if (i < terms.size() && !terms[i].head.empty()) {
            take(terms[i], terms[i].head + kAttemptCallout + terms[i].tail);
            ++i;
        } else {
            result.text += kAttemptCallout;
        }
    }
    for (; i < terms.size(); ++i)
        take(terms[i], terms[i].text);
    return result;
}

bool EcmaRegExpTranslator::_term(Piece &piece, int depth)
{
    // At the end of the pattern the alternative ends.
    if (_pos >= _size)
        return false;
    const qsizetype start = _pos;
    const char16_t c = _units[_pos];
    switch (c) {
    case u'|':
    case u')':
        return false;
    case u'^':
        ++_pos;
        piece.kind = Kind::assertion;
        piece.simpleAssertion = true;
        piece.nullable = true;
        if (!_multiline) {
            // Without multi-line, "^" is \A: only the start of the subject.
            piece.text = u"\\A";
        } else {
            _hasLineStart = true;
            // Matches where the previous unit is not a non-terminator, that is, at the start or
            // after a line terminator.
            piece.text = _nativeLineStart ? u"^" : u"(?<![^\\x{a}\\x{d}\\x{2028}\\x{2029}])";
        }
        return true;
    case u'$':
        ++_pos;
        piece.kind = Kind::assertion;
        piece.simpleAssertion = true;
        piece.nullable = true;
        // \z, since PCRE2's "$" would also match before a final newline.
        piece.text = _multiline ? u"(?![^\\x{a}\\x{d}\\x{2028}\\x{2029}])" : u"\\z";
        return true;
    case u'\\':
        if (_at(_pos + 1) == u'b' || _at(_pos + 1) == u'B') {
            // PCRE2 without UCP has ECMAScript's ASCII word units.
            piece.kind = Kind::assertion;
            piece.simpleAssertion = true;
            piece.nullable = true;
            piece.text = _at(_pos + 1) == u'b' ? u"\\b" : u"\\B";
            _pos += 2;
            return true;
        }
        piece = _atomEscape();
        break;
    case u'(':
        piece = _group(depth);
        break;
    case u'*':
    case u'+':
    case u'?':
        // A quantifier with no atom before it; `_fail` throws, so nothing falls through.
        _fail(QStringLiteral("nothing to repeat"), start);
    case u'{': {
        qint64 min = 0;
        qint64 max = 0;
        qsizetype end = 0;
        // A valid "{n}" with nothing before it is an error. Any other "{" is a literal: "{2}"
        // fails, while "{a" matches "{a".
        if (_bracedQuantifier(_pos, min, max, end))
            _fail(QStringLiteral("nothing to repeat"), start);
        ++_pos;
        piece = _literal(c);
        break;
    }
    case u'[':
        piece = _characterClass();
        break;
    case u'.': {
        ++_pos;
        piece = _set(lineTerminators().complement());
        break;
    }
    default:
        ++_pos;
        piece = _literal(c);
        break;
    }

    // Assertions take no quantifier. A quantifier after one fails on the next term as "nothing to
    // repeat".
    if (piece.kind == Kind::assertion)
        return true;
    const qsizetype quantifierStart = _pos;
    qint64 min = 0;
    qint64 max = 0;
    switch (_units[_pos]) {
    case u'*':
        min = 0;
        max = kUnbounded;
        ++_pos;
        break;
    case u'+':
        min = 1;
        max = kUnbounded;
        ++_pos;
        break;
    case u'?':
        min = 0;
        max = 1;
        ++_pos;
        break;
    case u'{': {
        qsizetype end = 0;
        if (!_bracedQuantifier(_pos, min, max, end))
            return true;
        _pos = end;
        break;
    }
    default:
        return true;
    }
    bool greedy = true;
    // A trailing "?" makes the quantifier lazy.
    if (_at(_pos) == u'?') {
        greedy = false;
        ++_pos;
    }
    piece = _quantify(std::move(piece), min, max, greedy, quantifierStart);
    return true;
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_group(int depth)
{
    // Error offsets point at the group's "(".
    const qsizetype start = _pos;
    ++_pos;
    enum { capture, plain, ahead, negativeAhead, behind, negativeBehind } type = capture;
    int groupNumber = 0;
    if (_at(_pos) == u'?') {
        const char16_t next = _at(_pos + 1);
        const char16_t afterNext = _at(_pos + 2);
        if (next == u':') {
            type = plain;
            _pos += 2;
        } else if (next == u'=' || next == u'!') {
            type = next == u'=' ? ahead : negativeAhead;
            _pos += 2;
        } else if (next == u'<' && (afterNext == u'=' || afterNext == u'!')) {
            type = afterNext == u'=' ? behind : negativeBehind;
            _pos += 3;
        } else if (next == u'<') {
            _pos += 2;
            QString name;
            // `_scanGroups` listed the name, but only here is it checked.
            if (!_groupName(_pos, name))
                _fail(QStringLiteral("invalid capture group name"), start);
            if (_namesSeen.contains(name))
                _fail(QStringLiteral("duplicate capture group name"), start);
            _namesSeen.insert(name);
            // Numbers go in "(" order from left to right, the same order in which `_scanGroups`
            // listed the groups.
            groupNumber = ++_nextGroup;
        } else {
            _fail(QStringLiteral("invalid group"), start);
        }
    } else {
        groupNumber = ++_nextGroup;
    }

    Piece inner = _disjunction(depth + 1, false);
    if (_pos >= _size || _units[_pos] != u')')
        _fail(QStringLiteral("unterminated group"), start);
    ++_pos;

    Piece piece;
    piece.groups = inner.groups;
    piece.captures = std::move(inner.captures);
    switch (type) {
    case capture:
        // Captures become named "g<N>", so the helper groups added around them do not change what
        // a reference names.
        piece.text = u"(?<g" + number(groupNumber) + u">" + inner.text + u")";
        piece.nullable = inner.nullable;
        piece.first = std::move(inner.first);
        piece.groups += 1;
        piece.captures.push_back(groupNumber);
        break;
    case plain:
        piece.text = u"(?:" + inner.text + u")";
        piece.nullable = inner.nullable;
        piece.first = std::move(inner.first);
        break;
    case ahead:
    case negativeAhead:
        piece.text = (type == ahead ? u"(?=" : u"(?!") + inner.text + u")";
        // A lookahead contributes no first units, so the terms after it decide the first set. Its
        // kind lets `_quantify` treat it specially.
        piece.kind = Kind::lookahead;
        piece.nullable = true;
        break;
    case behind:
    case negativeBehind:
        piece.text = (type == behind ? u"(?<=" : u"(?<!") + inner.text + u")";
        // A lookbehind counts as an assertion, so it cannot be quantified. It is not simple, so no
        // attempt callout follows it.
        piece.kind = Kind::assertion;
        piece.nullable = true;
        break;
    }
    return piece;
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_atomEscape()
{
    const qsizetype start = _pos;
    ++_pos;
    if (_pos >= _size)
        _fail(QStringLiteral("\\ at end of pattern"), start);
    const char16_t c = _units[_pos];
    switch (c) {
    case u'd':
    case u'D':
    case u's':
    case u'S':
    case u'w':
    case u'W': {
        bool isSet = false;
        _pos = start;
        // `_classAtom` reads the escape again from its backslash.
        return _set(_classAtom(isSet));
    }
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9': {
        qsizetype end = _pos;
        qint64 value = 0;
        while (end < _size && isDecimal(_units[end])) {
            // Saturates at 10^9, so a long digit run cannot overflow.
            value = std::min<qint64>(value * 10 + (_units[end] - u'0'), 1'000'000'000);
            ++end;
        }
        // "\N" is a back reference only when N does not exceed the number of groups. With 2
        // groups, "\12" is instead the octal escape for 10, LF.
        if (value <= _groupNames.size()) {
            _pos = end;
            return _backReference(int(value));
        }
        // Not a group: a legacy octal escape, or "\8" and "\9" standing for themselves.
        if (c >= u'8') {
            ++_pos;
            return _literal(c);
        }
        return _literal(_legacyOctal());
    }
    case u'0':
        return _literal(_legacyOctal());
    case u'k': {
        // Without named groups, "\k" is a literal "k".
        if (!_hasNamedGroups) {
            ++_pos;
            return _literal(c);
        }
        ++_pos;
        QString name;
        if (_at(_pos) != u'<')
            _fail(QStringLiteral("invalid named reference"), start);
        ++_pos;
        if (!_groupName(_pos, name))
            _fail(QStringLiteral("invalid named reference"), start);
        const qsizetype index = _groupNames.indexOf(name);
        if (index < 0)
            _fail(QStringLiteral("invalid named reference"), start);
        // `_groupNames` lists the groups in order, so index 0 is group 1.
        return _backReference(int(index) + 1);
    }
    case u'c':
        if (_pos + 1 < _size && isAsciiLetter(_units[_pos + 1])) {
            const char16_t letter = _units[_pos + 1];
            _pos += 2;
            // The letter's value mod 32: both "\cJ" and "\cj" give 10.
            return _literal(letter % 32);
        }
        // "\c" without a letter is a backslash; the "c" is read next as itself.
        return _literal(u'\\');
    default: {
        bool isSet = false;
        _pos = start;
        // Every remaining escape gives a single unit.
        return _literal(_classAtom(isSet).ranges().front().first);
    }
    }
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_characterClass()
{
    const qsizetype start = _pos;
    ++_pos;
    // A "^" right after "[" negates the class.
    const bool negated = _at(_pos) == u'^' && _pos < _size;
    if (negated)
        ++_pos;
    CodeUnitSet set;
    while (true) {
        if (_pos >= _size)
            _fail(QStringLiteral("unterminated character class"), start);
        if (_units[_pos] == u']') {
            ++_pos;
            break;
        }
        const qsizetype atomStart = _pos;
        bool fromIsSet = false;
        const CodeUnitSet from = _classAtom(fromIsSet);
        // A dash that ends the class, or that nothing follows, is a literal: "[a-]" holds a and
        // "-".
        if (_at(_pos) != u'-' || _pos + 1 >= _size || _units[_pos + 1] == u']') {
            set.add(from);
            continue;
        }
        ++_pos;
        if (_pos >= _size)
            _fail(QStringLiteral("unterminated character class"), start);
        bool toIsSet = false;
        const CodeUnitSet to = _classAtom(toIsSet);
        // "[\d-z]" holds the digits, "-" and "z".
        if (fromIsSet || toIsSet) {
            // A class escape cannot bound a range; the dash is then itself.
            set.add(from);
            set.add(u'-');
            set.add(to);
            continue;
        }
        const char16_t first = from.ranges().front().first;
        const char16_t last = to.ranges().front().first;
        // "[z-a]" is an error at the "z".
        if (first > last)
            _fail(QStringLiteral("range out of order in character class"), atomStart);
        set.add(first, last);
    }
    // Closing over case before negating means "[^a]" excludes both a and A when case is ignored.
    if (_ignoreCase)
        set = caseClosure(set);
    Piece piece = _set(negated ? set.complement() : set);
    return piece;
}

// One member of a class, or, for "\d" and the like, a whole set. Outside classes the atom
// escapes that are no class escapes come here too, since the two read them alike.
CodeUnitSet EcmaRegExpTranslator::_classAtom(bool &isSet)
{
    isSet = false;
    const char16_t c = _units[_pos];
    if (c != u'\\') {
        ++_pos;
        // Any unit other than a backslash stands for itself.
        return CodeUnitSet::of(c);
    }
    const qsizetype start = _pos;
    ++_pos;
    if (_pos >= _size)
        _fail(QStringLiteral("\\ at end of pattern"), start);
    const char16_t e = _units[_pos];
    char16_t value = e;
    switch (e) {
    case u'd':
    case u'D':
    case u's':
    case u'S':
    case u'w':
    case u'W': {
        ++_pos;
        isSet = true;
        const CodeUnitSet &base =
            (e == u'd' || e == u'D') ? digits() : (e == u's' || e == u'S') ? whiteSpace()
                                                                            : wordUnits();
        // The uppercase escape is the complement: \D, \S or \W.
        return QChar::isUpper(e) ? base.complement() : base;
    }
    // Inside a class "\b" is backspace. Outside, `_term` has already taken "\b" as an assertion.
    case u'b':
        ++_pos;
        return CodeUnitSet::of(0x08);
    case u'f':
        value = 0x0C;
        break;
    case u'n':
        value = 0x0A;
        break;
    case u'r':
        value = 0x0D;
        break;
    case u't':
        value = 0x09;
        break;
    case u'v':
        value = 0x0B;
        break;
    case u'c': {
        const char16_t next = _at(_pos + 1);
        if (_pos + 1 < _size
            && (isAsciiLetter(next) || isDecimal(next) || next == u'_')) {
            _pos += 2;
            return CodeUnitSet::of(next % 32);
        }
        // `_pos` stays on "c", so the class reads "c" next.
        return CodeUnitSet::of(u'\\');
    }
    case u'0':
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
        // In a class "\1" to "\7" are always octal, never references.
        return CodeUnitSet::of(_legacyOctal());
    case u'x':
        ++_pos;
        // "\x" without two hex digits stands for "x", and the units after it are read next: "\xg"
        // gives x, then g.
        if (!_hexEscape(2, value))
            value = u'x';
        return CodeUnitSet::of(value);
    case u'u':
        ++_pos;
        if (!_hexEscape(4, value))
            value = u'u';
        return CodeUnitSet::of(value);
    case u'k':
        // Once the pattern has named groups, "\k" that is not a valid reference is an error.
        if (_hasNamedGroups)
            _fail(QStringLiteral("invalid escape"), start);
        break;
    default:
        // Any other unit stands for itself, "\8", "\9" and "\B" included.
        break;
    }
    ++_pos;
    return CodeUnitSet::of(value);
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_quantify(Piece atom, qint64 min, qint64 max,
                                                           bool greedy, qsizetype offset)
{
    // "{3,2}" is an error at the quantifier.
    if (max != kUnbounded && min > max)
        _fail(QStringLiteral("numbers out of order in {} quantifier"), offset);

    Piece piece;
    piece.groups = atom.groups;
    if (atom.kind == Kind::lookahead) {
        // A repeated lookahead is the lookahead, or nothing when it may repeat zero times
        // (its groups then stay unset).
        piece.text = min == 0 ? u"(?:" + atom.text + u"){0}" : std::move(atom.text);
        piece.nullable = true;
        return piece;
    }
    if (min > kMaxRepeat || max > kMaxRepeat)
        _fail(QStringLiteral("repeat counts above %1 are not supported").arg(kMaxRepeat), offset);

    piece.nullable = min == 0 || atom.nullable;
    // With max 0 the piece matches only empty, so it has no first units.
    if (max != 0)
        piece.first = std::move(atom.first);
    piece.captures = atom.captures;
    // The atom before its iteration marker, and whether its only groups are its captures.
    const std::u16string plain = atom.text;
    // Computed before the marker below adds a group.
    const bool onlyCaptures = atom.groups == int(atom.captures.size());
    // Markers are added only where the atom can repeat and holds captures: "(a)*" becomes
    // "(?:(?<i1>)(?<g1>a))*", and group 1 records marker 1.
    if ((max == kUnbounded || max > 1) && !atom.captures.empty()) {
        // Each iteration starts with a marker, so back references can tell a capture of the
        // latest iteration from an older one.
        const int marker = ++_iterationMarkers;
        atom.text = u"(?:(?<i" + number(marker) + u">)" + atom.text + u")";
        atom.groups += 1;
        piece.groups += 1;
        for (int group : atom.captures)
            _markersFound[group].push_back(marker);
    }
    // For {2,5}, 3 optional iterations remain.
    const qint64 rest = max == kUnbounded ? kUnbounded : max - min;
    // A non-empty atom, or a fixed count, keeps PCRE2's own rule. For a unit, "a{2,4}" gets head
    // "a" and tail "a{1,3}".
    if (!atom.nullable || rest == 0) {
        piece.text = atom.text + quantifierText(min, max, greedy);
        if (atom.unit && min >= 1) {
            piece.head = atom.text;
            if (max != 1)
                piece.tail = atom.text
                             + quantifierText(min - 1, max == kUnbounded ? max : max - 1, greedy);
        }
        return piece;
    }
    // ECMAScript fails an iteration beyond the minimum that consumed nothing, so the loop goes
    // on to longer iterations; PCRE2 would stop looping there. A callout compares the position
    // with the iteration's start. The minimum is written out first when that needs no copy of
    // a group; otherwise, and past the callouts PCRE2 offers, PCRE2's own rule remains.
    // The minimum's copies cannot hold the atom's groups a second time. Without back references
    // nothing reads a capture but the loop's own last one, so the copies drop their captures;
    // groups of checks and markers inside the atom, or back references, keep PCRE2's rule.
    const bool copyWithoutCaptures = atom.groups > 0 && onlyCaptures && !_hasBackReference
                                     && !_backReferencesAhead;
    // This is the fallback once 255 checks are used, or when the minimum would need copies of
    // groups that must keep their captures.
    if (_emptyChecks >= kMaxEmptyChecks || (min > 0 && atom.groups > 0 && !copyWithoutCaptures)) {
        piece.text = atom.text + quantifierText(min, max, greedy);
        return piece;
    }
    // The check number serves both as the "e" group's name and as the callout number.
    const std::u16string check = number(++_emptyChecks);
    // The "e" group is empty at the iteration's start, and the callout after the atom compares the
    // current position with it.
    const std::u16string checked =
        u"(?:(?<e" + check + u">)" + atom.text + u"(?C" + check + u"))";
    if (min > 0 && atom.groups > 0) {
        _copiedGroups = true;
        // The minimum's copies lose their captures, and the second parse is made to run whenever a
        // back reference exists.
        piece.text = u"(?:" + withoutCaptures(plain) + u")" + quantifierText(min, min, true);
    } else if (min > 0) {
        // "(?:a?)+" becomes "(?:(?:a?)){1}(?:(?<e1>)(?:a?)(?C1))*".
        piece.text = u"(?:" + atom.text + u")" + quantifierText(min, min, true);
    }
    piece.text += checked + quantifierText(0, rest, greedy);
    // Counts the "e" group.
    piece.groups += 1;
    return piece;
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_backReference(int group)
{
    _hasBackReference = true;
    Piece piece;
    // A group that has not matched matches empty (PCRE2_MATCH_UNSET_BACKREF). Ignoring case,
    // PCRE2 without Unicode folds only ASCII letters here. Always in a group: PCRE2's JIT fails
    // a repeated reference to an unset group made directly on the reference.
    const std::u16string reference = u"\\k<g" + number(group) + u">";
    // Case-insensitive references fold only ASCII letters, as the comment above says.
    piece.text = (_ignoreCase ? u"(?i:" : u"(?:") + reference + u")";
    // Only a group inside a loop needs the check. "(a)*\1" gives
    // "(?:(?C"c0")(?:\k<g1>)|(?C"s0"))", which falls back to empty when the capture is stale.
    if (group < int(_markersKnown.size()) && !_markersKnown[group].empty()) {
        const std::u16string check = number(qint64(_backReferenceChecks.size()));
        _backReferenceChecks.push_back({group, _markersKnown[group]});
        piece.text = u"(?:(?C\"c" + check + u"\")" + piece.text + u"|(?C\"s" + check + u"\"))";
    }
    piece.nullable = true;
    // A reference may start with any unit or match empty.
    piece.first = CodeUnitSet::all();
    return piece;
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_literal(char16_t unit) const
{
    const CodeUnitSet set = CodeUnitSet::of(unit);
    // Ignoring case widens a literal to its case group.
    return _set(_ignoreCase ? caseClosure(set) : set);
}

EcmaRegExpTranslator::Piece EcmaRegExpTranslator::_set(CodeUnitSet set) const
{
    Piece piece;
    piece.text = setText(set);
    // Marks a one-unit piece, where the attempt callout may follow.
    piece.unit = true;
    piece.first = std::move(set);
    return piece;
}

// An octal escape of the web-compatibility rules: up to three digits, at most 0377.
char16_t EcmaRegExpTranslator::_legacyOctal()
{
    // Reads up to three octal digits; a third is allowed only when the lead digit is at most 3.
    // "\377" gives 255, while "\400" gives 32 followed by a literal "0".
    const int lead = _units[_pos++] - u'0';
    int value = lead;
    if (_pos < _size && isOctal(_units[_pos])) {
        value = value * 8 + (_units[_pos++] - u'0');
        if (lead <= 3 && _pos < _size && isOctal(_units[_pos]))
            value = value * 8 + (_units[_pos++] - u'0');
    }
    return char16_t(value);
}

// `digits` hexadecimal digits at the position; when they are not there, nothing is read.
bool EcmaRegExpTranslator::_hexEscape(int digits, char16_t &value)
{
    // Running out of units reads nothing and returns false.
    if (_pos + digits > _size)
        return false;
    int result = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = hexValue(_units[_pos + i]);
        if (digit < 0)
            return false;
        result = result * 16 + digit;
    }
    _pos += digits;
    value = char16_t(result);
    return true;
}

// "{n}", "{n,}" or "{n,m}" at `at`; anything else is no quantifier, and its "{" is a literal.
bool EcmaRegExpTranslator::_bracedQuantifier(qsizetype at, qint64 &min, qint64 &max,
                                             qsizetype &end) const
{
    const auto readNumber = [&](qsizetype &pos, qint64 &value) {
        const qsizetype begin = pos;
        value = 0;
        while (pos < _size && isDecimal(_units[pos])) {
            // Saturates: any count this large is rejected later all the same.
            value = std::min<qint64>(value * 10 + (_units[pos] - u'0'), 1LL << 40);
            ++pos;
        }
        return pos > begin;
    };
    qsizetype pos = at + 1;
    if (!readNumber(pos, min))
        return false;
    if (_at(pos) == u'}') {
        max = min;
    } else if (_at(pos) == u',') {
        ++pos;
        if (!readNumber(pos, max))
            max = kUnbounded;
        if (_at(pos) != u'}')
            return false;
    } else {
        return false;
    }
    end = pos + 1;
    return true;
}

// A group name up to and with its ">", escapes and surrogate pairs read as code points.
bool EcmaRegExpTranslator::_groupName(qsizetype &pos, QString &name) const
{
    // Consumes up to and including ">". It returns false for an empty name, an invalid unit or
    // escape, or a missing ">".
    name.clear();
    const qsizetype size = _size;
    const auto hex = [&](qsizetype from, int count, char32_t &value) {
        if (from + count > size)
            return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            const int digit = hexValue(_units[from + i]);
            if (digit < 0)
                return false;
            value = value * 16 + char32_t(digit);
        }
        return true;
    };
    while (pos < size) {
        const char16_t c = _units[pos];
        if (c == u'>') {
            ++pos;
            return !name.isEmpty();
        }
        char32_t point = c;
        if (c == u'\\') {
            if (_at(pos + 1) != u'u')
                return false;
            if (_at(pos + 2) == u'{') {
                qsizetype close = pos + 3;
                point = 0;
                // Reading stops once the value passes 0x10FFFF, so a long digit run cannot
                // overflow.
                while (close < size && hexValue(_units[close]) >= 0 && point <= 0x10FFFF)
                    point = point * 16 + char32_t(hexValue(_units[close++]));
                if (close == pos + 3 || _at(close) != u'}' || point > 0x10FFFF)
                    return false;
                pos = close + 1;
            } else {
                if (!hex(pos + 2, 4, point))
                    return false;
                pos += 6;
                char32_t low = 0;
                if (QChar::isHighSurrogate(point) && _at(pos) == u'\\' && _at(pos + 1) == u'u'
                    && hex(pos + 2, 4, low) && QChar::isLowSurrogate(low)) {
                    point = QChar::surrogateToUcs4(char16_t(point), char16_t(low));
                    pos += 6;
                }
            }
        } else if (QChar::isHighSurrogate(c) && pos + 1 < size
                   && QChar::isLowSurrogate(_units[pos + 1])) {
            point = QChar::surrogateToUcs4(c, _units[pos + 1]);
            pos += 2;
        } else {
            ++pos;
        }
        // The first code point must be ID_Start and later ones ID_Continue.
        if (!(name.isEmpty() ? isIdStart(point) : isIdPart(point)))
            return false;
        name.append(QString::fromUcs4(&point, 1));
    }
    return false;
}

char16_t EcmaRegExpTranslator::_at(qsizetype pos) const
{
    // Past the end it returns kEnd, so look-aheads need no bounds check.
    return pos < _size ? _units[pos] : kEnd;
}

void EcmaRegExpTranslator::_fail(const QString &reason, qsizetype offset) const
{
    // Caught in `translate`, which turns it into "reason at offset N".
    throw SyntaxError{reason, offset};
}
