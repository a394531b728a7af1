/*
 * Turns detected regions into new redact marks: each region is grown in unit coordinates, skipped
 * when a single existing redact mark covers it, and otherwise appended in input order.
 */
#include "model/SensitiveInfo.h"

#include <algorithm>

namespace pixoranda::SensitiveInfo {

namespace {

constexpr double growthPoints = 2;
// Slack in unit coordinates, so a mark equal to the grown region up to rounding still counts as
// covering it.
constexpr double coverTolerance = 0.001;

bool isCovered(const Rect& area, std::span<const Annotation> marks)
{
    return std::any_of(marks.begin(), marks.end(), [&](const Annotation& mark) {
        return mark.kind == AnnotationKind::redact && mark.frame.insetBy(-coverTolerance, -coverTolerance).contains(area);
    });
}

}

std::vector<Annotation> redactionMarks(std::span<const SensitiveRegion> regions, std::span<const Annotation> marks,
                                       AnnotationColor color, double width, double height)
{
    // The negated comparisons also reject NaN, which `width <= 0` would let through.
    if (!(width > 0) || !(height > 0) || regions.empty())
        return {};
    // Points become fractions of the shot: at a width of 400, 2 / 400 = 0.005 on each side.
    const double dx = growthPoints / width;
    const double dy = growthPoints / height;
    std::vector<Annotation> added;
    for (const SensitiveRegion& region : regions) {
        const Rect grown = region.frame.insetBy(-dx, -dy);
        if (isCovered(grown, marks))
            continue;
        added.push_back(Annotation::make(AnnotationKind::redact, grown, color));
    }
    return added;
}

}
