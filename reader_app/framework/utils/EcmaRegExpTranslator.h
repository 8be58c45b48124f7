#pragma once

#include "framework/utils/CodeUnitSet.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

// Reads an ECMAScript regular expression, not in Unicode mode and with the web-compatibility
// syntax that browsers accept, and writes a PCRE2 pattern for the 16-bit library in non-UTF mode
// that matches the same code units. Nothing is passed through as PCRE2 syntax: every unit is
// written as an escape or an explicit class, so PCRE2's own notions of ".", "\s", case and
// newlines never apply.
//
// The written pattern relies on callouts for what PCRE2 does otherwise than ECMAScript:
// - 0 starts each attempt of a top-level alternative (the caller's time bound);
// - 1..emptyCheckCount end one iteration of a loop whose body can match empty; the iteration
//   fails when it consumed nothing since the empty group "e<n>" at its start;
// - "c<k>" and "s<k>" guard the two ways of back reference check k: ECMAScript clears a
//   group's capture at each iteration of a loop around it, PCRE2 keeps the last one, so the
//   reference matches the capture ("c") only when the group started after the latest start of
//   each such loop, marked by the empty groups "i<m>", and matches empty ("s") otherwise.
// Capture group n is named "g<n>".
class EcmaRegExpTranslator {
public:
    struct Result {
        // Empty when the pattern is valid.
        QString error;
        std::u16string pcrePattern;
        // A multi-line "^" occurs.
        bool hasLineStart = false;
        // A match may be empty or begin with LF.
        bool canStartAtLineFeed = false;
        int emptyCheckCount = 0;
        struct BackReferenceCheck {
            int group;
            std::vector<int> iterationMarkers;
        };
        std::vector<BackReferenceCheck> backReferenceChecks;
    };

    // With `nativeLineStart`, a multi-line "^" is written as PCRE2's own, which is right only
    // with PCRE2_MULTILINE, PCRE2_ALT_CIRCUMFLEX and the CR/LF newline convention, on a subject
    // without U+2028 or U+2029.
    static Result translate(QStringView pattern, bool multiline, bool ignoreCase,
                            bool nativeLineStart = false);

private:
    enum class Kind {
        atom,
        // Quantifiable under the web-compatibility rules, unlike other assertions.
        lookahead,
        assertion,
    };

    struct Piece {
        std::u16string text;
        Kind kind = Kind::atom;
        // Matches exactly one code unit.
        bool unit = false;
        // "^", "$", "\b" or "\B": settled by a look at one or two units.
        bool simpleAssertion = false;
        bool nullable = false;
        // The code units a non-empty match may begin with (a superset).
        CodeUnitSet first;
        // Named PCRE2 groups inside.
        int groups = 0;
        // The capture groups inside, by number.
        std::vector<int> captures;
        // A repeated unit split as its first unit and the rest, so the attempt callout can go
        // between them.
        std::u16string head;
        std::u16string tail;
    };

    struct SyntaxError {
        QString reason;
        qsizetype offset;
    };

    EcmaRegExpTranslator(QStringView pattern, bool multiline, bool ignoreCase,
                         bool nativeLineStart);

    void _scanGroups();
    Piece _disjunction(int depth, bool topLevel);
    Piece _alternative(int depth, bool topLevel);
    bool _term(Piece &piece, int depth);
    Piece _group(int depth);
    Piece _atomEscape();
    Piece _characterClass();
    CodeUnitSet _classAtom(bool &isSet);
    Piece _quantify(Piece atom, qint64 min, qint64 max, bool greedy, qsizetype offset);
    Piece _backReference(int group);
    Piece _literal(char16_t unit) const;
    Piece _set(CodeUnitSet set) const;
    char16_t _legacyOctal();
    bool _hexEscape(int digits, char16_t &value);
    bool _bracedQuantifier(qsizetype at, qint64 &min, qint64 &max, qsizetype &end) const;
    bool _groupName(qsizetype &pos, QString &name) const;
    char16_t _at(qsizetype pos) const;
    [[noreturn]] void _fail(const QString &reason, qsizetype offset) const;

    const char16_t *_units;
    qsizetype _size;
    qsizetype _pos = 0;
    bool _multiline;
    bool _ignoreCase;
    bool _nativeLineStart;
    bool _hasLineStart = false;
    // From the first scan: every group's name (empty when unnamed), in the order of the groups.
    QList<QString> _groupNames;
    bool _hasNamedGroups = false;
    int _nextGroup = 0;
    QSet<QString> _namesSeen;
    int _emptyChecks = 0;
    int _iterationMarkers = 0;
    bool _hasBackReference = false;
    // Set for a parse after one that met back references: no loop then copies its groups.
    bool _backReferencesAhead = false;
    // A loop's minimum was written out with the captures of its copies dropped.
    bool _copiedGroups = false;
    // By group number: the markers of the loops around the group, found by this parse, and
    // those a previous parse found (a back reference may come before the loop is complete).
    std::vector<std::vector<int>> _markersFound;
    std::vector<std::vector<int>> _markersKnown;
    std::vector<Result::BackReferenceCheck> _backReferenceChecks;
};
