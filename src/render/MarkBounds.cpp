#include "render/MarkBounds.h"

#include "model/AnnotationHitTester.h"

namespace pixoranda::AnnotationRenderer {

double markBoundsOutset(const Annotation& mark)
{
    switch (mark.kind) {
    case AnnotationKind::popOut:
        return 44;
    case AnnotationKind::image:
        return 26;
    case AnnotationKind::magnifier:
        return mark.loupe && mark.loupe->look == LoupeStyle::Look::glass ? 40 : 14;
    default:
        return 14;
    }
}

Rect markBounds(const Annotation& mark, double width, double height, double scale)
{
    Rect b = AnnotationHitTester::rotatedBounds(mark, width / scale, height / scale);
    if (mark.tip)
        b = b.united(Rect(*mark.tip, Size {}));
    const double o = markBoundsOutset(mark) * scale;
    return Rect(width * b.minX() - o, height * b.minY() - o, width * b.width() + 2 * o, height * b.height() + 2 * o)
        .integral();
}

}
