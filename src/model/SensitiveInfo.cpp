#include "model/SensitiveInfo.h"

#include "platform/Log.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <bitset>
#include <map>
#include <optional>
#include <memory>
#include <unicode/uchar.h>
#include <unicode/uregex.h>
#include <unicode/uset.h>

namespace pixoranda::SensitiveInfo {

namespace {

using Kind = SensitiveRegion::Kind;

// Every match of a detector lies within one run of `characters` (an ICU set, taken case-insensitively
// when the expression is), at least `shortest` units long and holding `required` at least
// `requiredCount` times. The expression then runs only over such runs, with transparent bounds so
// that its look-arounds and \b still see the text around them; that gives exactly the matches of a
// run over the whole text while skipping the prose in between, where the unanchored expressions
// would otherwise try, and backtrack from, every position of every word.
struct RunFilter {
    const char16_t* characters;
    qsizetype shortest;
    char16_t required = 0;
    int requiredCount = 0;
};

struct Detector {
    Kind kind;
    const char16_t* pattern;
    uint32_t flags;
    std::optional<RunFilter> runs;
    // Words one of which every match contains (in the expression's case rule): a text without any
    // of them is not run through the expression at all.
    std::array<std::u16string_view, 5> keywords {};
};

// In this order: an earlier detector wins where two find overlapping stretches.
constexpr Detector detectors[] {
    { Kind::email, u"[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}", UREGEX_CASE_INSENSITIVE,
      RunFilter { u"[A-Z0-9._%+\\-@]", 6, u'@', 1 } },
    // Credentials by the prefixes their issuers publish: hyphenated secret API keys; Stripe secret,
    // publishable and restricted keys; GitHub classic and fine-grained tokens; Slack tokens; AWS
    // access key ids; Google API keys; JSON Web Tokens ("eyJ" is the encoding of {").
    { Kind::secret,
      u"\\b(?:sk-[A-Za-z0-9_-]{16,}"
      u"|(?:sk|pk|rk)_(?:live|test)_[A-Za-z0-9]{10,}"
      u"|gh[pousr]_[A-Za-z0-9]{20,}"
      u"|github_pat_[A-Za-z0-9_]{20,}"
      u"|xox[baprs]-[A-Za-z0-9-]{10,}"
      u"|AKIA[0-9A-Z]{16}"
      u"|AIza[0-9A-Za-z_-]{30,}"
      u"|eyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,})",
      0, RunFilter { u"[A-Za-z0-9_\\-.]", 15 } },
    { Kind::secret, u"\\bBearer\\s+([A-Za-z0-9._~+/=-]{16,})", 0, std::nullopt, { u"Bearer" } },
    { Kind::secret, u"\\b(?:password|passwd|secret|token|api[_ -]?key)\\s*[:=]\\s*[\"']?([^\\s\"']{6,})",
      UREGEX_CASE_INSENSITIVE, std::nullopt, { u"password", u"passwd", u"secret", u"token", u"api" } },
    { Kind::card, u"(?<![\\d-])(?:\\d[ -]?){12,18}\\d(?![\\d-])", 0, RunFilter { u"[\\p{Nd} \\-]", 13 } },
    { Kind::ip, u"(?<![\\d.])(?:(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)\\.){3}(?:25[0-5]|2[0-4]\\d|1?\\d?\\d)(?![\\d.])", 0,
      RunFilter { u"[\\p{Nd}.]", 7, u'.', 3 } },
    { Kind::ip,
      u"(?<![0-9A-F:])(?:[0-9A-F]{1,4}:){7}[0-9A-F]{1,4}(?![0-9A-F:])"
      u"|(?<![0-9A-F:])(?:[0-9A-F]{1,4}:){2,6}:(?:[0-9A-F]{1,4}(?::[0-9A-F]{1,4}){0,5})(?![0-9A-F:])",
      UREGEX_CASE_INSENSITIVE, RunFilter { u"[0-9A-F:]", 6, u':', 3 } },
    { Kind::secret, u"(?<![A-Za-z0-9+/_-])[A-Za-z0-9+/_-]{32,}={0,2}(?![A-Za-z0-9+/_=-])", 0,
      RunFilter { u"[A-Za-z0-9+/_\\-=]", 32 } },
};

// Tested in this order; a credential that starts with one of them is taken as one whatever its length.
constexpr std::u16string_view credentialPrefixes[] {
    u"sk-", u"sk_", u"pk_", u"rk_", u"gh", u"github_pat_", u"xox", u"AKIA", u"AIza", u"eyJ",
};

constexpr qsizetype shortestText = 7;

// A character set with a table for ASCII, where nearly all of the text falls.
class CharacterSet {
public:
    explicit CharacterSet(USet* set) : m_set(set)
    {
        for (char32_t c = 0; c < 128; ++c)
            m_ascii[c] = uset_contains(set, UChar32(c));
    }
    bool contains(char32_t c) const { return c < 128 ? m_ascii[c] : uset_contains(m_set, UChar32(c)); }

private:
    std::bitset<128> m_ascii;
    USet* m_set; // kept until exit
};

struct CompiledRunFilter {
    CharacterSet characters;
    RunFilter rule;
};

struct CompiledDetector {
    Kind kind;
    URegularExpression* expression; // compiled once, kept until exit
    std::optional<CompiledRunFilter> runs;
    const Detector* source;
};

bool mentionsKeyword(const QString& text, const Detector& d)
{
    if (d.keywords.front().empty())
        return true;
    const Qt::CaseSensitivity sensitivity = (d.flags & UREGEX_CASE_INSENSITIVE) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (std::u16string_view word : d.keywords)
        if (!word.empty() && text.contains(QStringView(word.data(), qsizetype(word.size())), sensitivity))
            return true;
    return false;
}

std::optional<CompiledRunFilter> compileRunFilter(const Detector& d)
{
    if (!d.runs)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const uint32_t options = (d.flags & UREGEX_CASE_INSENSITIVE) ? USET_CASE_INSENSITIVE : 0;
    USet* set = uset_openPatternOptions(reinterpret_cast<const UChar*>(d.runs->characters), -1, options, &status);
    if (U_FAILURE(status))
        return std::nullopt; // the expression then runs over the whole text
    uset_freeze(set);
    return CompiledRunFilter { CharacterSet(set), *d.runs };
}

// The expressions are compiled once for the process and kept until it ends; a pattern ICU rejects
// is left out. The list itself is never destroyed, so that the expressions stay reachable to the end
// rather than lost when it goes.
const std::vector<CompiledDetector>& compiledDetectors()
{
    static const std::vector<CompiledDetector>& compiled = *new std::vector<CompiledDetector>([] {
        std::vector<CompiledDetector> result;
        for (const Detector& d : detectors) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError {};
            URegularExpression* expression = uregex_open(reinterpret_cast<const UChar*>(d.pattern), -1, d.flags, &parseError, &status);
            if (U_FAILURE(status)) {
                logLine("[Pixoranda] ", QStringLiteral("sensitive-text pattern left out: %1").arg(QString::fromUtf8(u_errorName(status))));
                continue;
            }
            result.push_back({ d.kind, expression, compileRunFilter(d), &d });
        }
        return result;
    }());
    return compiled;
}

// A matcher holds the text it runs over, so each thread matches with its own clones.
using Matcher = std::unique_ptr<URegularExpression, decltype(&uregex_close)>;

const std::vector<Matcher>& threadMatchers()
{
    thread_local const std::vector<Matcher> matchers = [] {
        std::vector<Matcher> result;
        for (const CompiledDetector& d : compiledDetectors()) {
            UErrorCode status = U_ZERO_ERROR;
            result.emplace_back(uregex_clone(d.expression, &status), &uregex_close);
            if (U_FAILURE(status))
                result.back().reset();
        }
        return result;
    }();
    return matchers;
}

template <typename F>
void forEachCodePoint(QStringView text, F&& f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(i, char32_t(QChar::surrogateToUcs4(c, text[i + 1])));
            ++i;
        } else {
            f(i, char32_t(c.unicode()));
        }
    }
}

// The stretches of the text the detector has to look at: the filter's qualifying runs, or all of it.
std::vector<TextRange> searchRanges(QStringView text, const std::optional<CompiledRunFilter>& runs)
{
    if (!runs)
        return { { 0, text.size() } };
    std::vector<TextRange> result;
    qsizetype start = -1;
    int required = 0;
    auto close = [&](qsizetype end) {
        if (start >= 0 && end - start >= runs->rule.shortest && required >= runs->rule.requiredCount)
            result.push_back({ start, end - start });
        start = -1;
        required = 0;
    };
    forEachCodePoint(text, [&](qsizetype i, char32_t c) {
        if (!runs->characters.contains(c)) {
            close(i);
            return;
        }
        if (start < 0)
            start = i;
        required += runs->rule.required && c == runs->rule.required;
    });
    close(text.size());
    return result;
}

// Luhn: from the right, every second digit doubled (less 9 above 9); the sum must be a positive
// multiple of 10, so a run of zeros fails.
bool passesLuhn(const std::vector<int>& digits)
{
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum > 0 && sum % 10 == 0;
}

bool isValidCard(QStringView candidate)
{
    std::vector<int> digits;
    bool whole = true;
    forEachCodePoint(candidate, [&](qsizetype, char32_t c) {
        const double value = u_getNumericValue(UChar32(c));
        if (value == U_NO_NUMERIC_VALUE)
            return;
        if (value != std::floor(value) || value < 0)
            whole = false;
        digits.push_back(int(value));
    });
    if (!whole || digits.size() < 13 || digits.size() > 19)
        return false;
    return passesLuhn(digits);
}

qsizetype characterCount(QStringView text)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.toString());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isValidSecret(QStringView candidate)
{
    const std::u16string_view units(reinterpret_cast<const char16_t*>(candidate.utf16()), size_t(candidate.size()));
    for (const std::u16string_view prefix : credentialPrefixes)
        if (units.starts_with(prefix))
            return true;
    if (characterCount(candidate) < 32)
        return true;
    // A long run counts only when it looks random: digits and both letter cases, at most one "/"
    // (two or more is a path).
    bool digit = false, upper = false, lower = false;
    int slashes = 0;
    forEachCodePoint(candidate, [&](qsizetype, char32_t c) {
        digit = digit || QChar::isNumber(c);
        upper = upper || QChar::isUpper(c);
        lower = lower || QChar::isLower(c);
        slashes += c == U'/';
    });
    return digit && upper && lower && slashes <= 1;
}

bool isValid(Kind kind, QStringView candidate)
{
    switch (kind) {
    case Kind::card:
        return isValidCard(candidate);
    case Kind::secret:
        return isValidSecret(candidate);
    case Kind::email:
    case Kind::ip:
    case Kind::password:
        return true;
    }
    return false;
}

// The accepted ranges, keyed by location; they never overlap one another.
class AcceptedRanges {
public:
    bool overlaps(TextRange r) const
    {
        auto it = m_ends.lower_bound(r.end());
        if (it == m_ends.begin())
            return false;
        --it; // the last accepted range that starts before r ends
        return it->second > r.location;
    }
    void add(TextRange r) { m_ends.emplace(r.location, r.end()); }

private:
    std::map<qsizetype, qsizetype> m_ends;
};

// Group 1 when the expression has one and it took part in the match, else the whole match.
std::optional<TextRange> candidateRange(URegularExpression* expression, bool hasGroup)
{
    UErrorCode status = U_ZERO_ERROR;
    const int group = hasGroup && uregex_start(expression, 1, &status) >= 0 ? 1 : 0;
    const int32_t start = uregex_start(expression, group, &status);
    const int32_t end = uregex_end(expression, group, &status);
    if (U_FAILURE(status) || start < 0)
        return std::nullopt;
    return TextRange { start, end - start };
}

}

std::vector<SensitiveMatch> sensitiveMatches(const QString& text)
{
    if (text.size() < shortestText)
        return {};

    std::vector<SensitiveMatch> accepted;
    AcceptedRanges taken;
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const std::vector<CompiledDetector>& compiled = compiledDetectors();
    const std::vector<Matcher>& matchers = threadMatchers();
    for (size_t d = 0; d < compiled.size(); ++d) {
        URegularExpression* expression = matchers[d].get();
        if (!expression || !mentionsKeyword(text, *compiled[d].source))
            continue;
        // Most interface texts hold no run a detector could match: skip those without touching
        // the matcher.
        const std::vector<TextRange> searches = searchRanges(text, compiled[d].runs);
        if (searches.empty())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        uregex_setText(expression, units, int32_t(text.size()), &status);
        uregex_useTransparentBounds(expression, true, &status);
        const bool hasGroup = uregex_groupCount(expression, &status) >= 1;
        for (const TextRange& search : searches) {
            uregex_setRegion(expression, int32_t(search.location), int32_t(search.end()), &status);
            while (U_SUCCESS(status) && uregex_findNext(expression, &status)) {
                const std::optional<TextRange> range = candidateRange(expression, hasGroup);
                if (!range || !isValid(compiled[d].kind, QStringView(text).sliced(range->location, range->length))
                    || taken.overlaps(*range))
                    continue;
                taken.add(*range);
                accepted.push_back({ compiled[d].kind, *range });
            }
        }
        // The matcher keeps no pointer into a text it no longer runs over.
        UErrorCode reset = U_ZERO_ERROR;
        uregex_setText(expression, u"", 0, &reset);
    }
    std::stable_sort(accepted.begin(), accepted.end(),
                     [](const SensitiveMatch& a, const SensitiveMatch& b) { return a.range.location < b.range.location; });
    return accepted;
}

}
