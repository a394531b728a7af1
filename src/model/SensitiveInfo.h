#pragma once
// Finding text that looks sensitive (e-mail addresses, card numbers, IP addresses, credentials) in
// the interface texts under a capture, and hiding what was found under redact marks on request.
// Everything is local and deterministic: fixed regular expressions (ICU, for Unicode \b, \d and \s
// and UTF-16 offsets), the Luhn checksum for card numbers and a few character tests for credentials.
#include "model/Annotation.h"
#include "model/SensitiveRegion.h"

#include <QString>
#include <span>
#include <vector>

namespace pixoranda {

// A stretch of a text in UTF-16 units, the units the accessibility layer measures text ranges in.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    qsizetype end() const { return location + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct SensitiveMatch {
    SensitiveRegion::Kind kind = SensitiveRegion::Kind::secret;
    TextRange range;
    friend bool operator==(const SensitiveMatch&, const SensitiveMatch&) = default;
};

namespace SensitiveInfo {

// The sensitive stretches of `text`, sorted by location, no two overlapping. The detectors run in a
// fixed order and an earlier one wins an overlap, so an e-mail address is never reported again as a
// credential. Texts under 7 units give nothing without running any expression. Callers bound a text
// to 20000 units. Safe to call from several threads at once.
std::vector<SensitiveMatch> sensitiveMatches(const QString& text);

// New redact marks over the regions that no existing redact mark already covers, each region grown
// by 2 points on every side of a shot of `width` × `height` points. Regions are not compared with
// one another: two overlapping regions give two marks. Nothing for an empty or invalid size.
std::vector<Annotation> redactionMarks(std::span<const SensitiveRegion> regions, std::span<const Annotation> marks,
                                       AnnotationColor color, double width, double height);

}

}
