#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

// Outside the class so that it is complete where the constructor's default argument needs it.
struct EcmaRegExpOptions {
    bool multiline = false;
    bool ignoreCase = false;
};

// A regular expression with ECMAScript syntax and matching, not in Unicode mode: case-sensitive
// unless asked, "." matches any UTF-16 code unit but LF, CR, U+2028 and U+2029, and in
// multi-line mode "^" and "$" also match after and before each of those four. One engine serves
// the chapter rules, the sentence ends and the reader's filters. Patterns that ECMAScript
// rejects are rejected with a reason; matching is bounded, so a runaway pattern reports
// `Status::resourceLimit` instead of hanging. Offsets and lengths count UTF-16 code units.
//
// A valid object may be matched from several threads at once; construction, assignment and
// destruction need the object to themselves.
class EcmaRegExp {
public:
    using Options = EcmaRegExpOptions;

    struct Match {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype end() const { return start + length; }
    };

    enum class Status {
        ok,
        // The walk stopped because the callback asked or the match limit was reached.
        stopped,
        // Matching exceeded its bound: too much backtracking from one position, too deep a
        // stack or too much memory, or far more time than the subject's length warrants.
        resourceLimit,
    };

    // An invalid pattern gives an object whose `isValid` is false and `errorString` says why, in
    // one line with the offset of the fault; such an object matches nothing. Valid ECMAScript
    // that this engine cannot run (lookbehind of variable length, repeat counts above 65535,
    // very large patterns) is reported the same way.
    explicit EcmaRegExp(const QString &pattern, Options options = {});
    ~EcmaRegExp();
    EcmaRegExp(EcmaRegExp &&) noexcept;
    EcmaRegExp &operator=(EcmaRegExp &&) noexcept;

    bool isValid() const;
    QString errorString() const;
    const QString &pattern() const;

    // The first match starting at or after `from`; none when there is none or matching failed
    // (`lastStatus` tells which).
    std::optional<Match> match(QStringView subject, qsizetype from = 0) const;

    // Every match from the start, left to right, as a global ECMAScript search walks them (an
    // empty match moves the search on by one code unit). `onMatch` answers false to stop.
    // At most `maxMatches` matches are reported (negative: no limit); the walk answers `stopped`
    // once that many were reported, whether or not more would follow. `onMatch` may use this or
    // other objects.
    Status forEachMatch(QStringView subject, const std::function<bool(const Match &)> &onMatch,
                        qsizetype maxMatches = -1) const;

    // The outcome of the latest `match` or `forEachMatch` that the calling thread made on this
    // object; other threads' calls do not change it. `ok` before any, and once the thread has
    // matched with more than a dozen other objects since.
    Status lastStatus() const;

private:
    struct Data;
    std::unique_ptr<Data> _d;
};
