/*
 * Re-derives attached marks from the texts they name, in one pass over the list, using an index
 * from id to position. The overload taking the editor looks up the canvas and shot sizes and hands
 * the work to the other. Both check for attachments first, so a plain list costs neither an index
 * nor a geometry lookup.
 */
#include "model/AttachedMarks.h"

#include "model/AnnotationHitTester.h"

#include <QHash>
#include <algorithm>

namespace pixoranda {

namespace {

bool hasAttachments(const std::vector<Annotation>& marks)
{
    return std::any_of(marks.begin(), marks.end(), [](const Annotation& mark) { return mark.attachedTo.has_value(); });
}

}

std::vector<Annotation> syncAttachedMarks(std::vector<Annotation> marks, double canvasWidth, double canvasHeight,
    double shotWidth, double shotHeight)
{
    if (!hasAttachments(marks))
        return marks;

    // The first of several marks that share an id is the one found.
    QHash<QUuid, std::size_t> byId;
    byId.reserve(qsizetype(marks.size()));
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (!byId.contains(marks[i].id))
            byId.insert(marks[i].id, i);

    std::vector<Annotation> result;
    result.reserve(marks.size());
    for (const Annotation& mark : marks) {
        if (!mark.attachedTo) {
            result.push_back(mark);
            continue;
        }
        // Texts are read from the incoming list, so a text may stand after the mark attached to
        // it.
        const auto found = byId.constFind(*mark.attachedTo);
        // A mark attached to something other than a text is dropped too, not just one whose id is
        // missing.
        if (found == byId.cend() || marks[*found].kind != AnnotationKind::text)
            continue;
        const Annotation& text = marks[*found];
        Annotation attached = mark;
        attached.onCanvas = text.onCanvas;
        // The bounds are measured in the space the text lives in, which the attached mark has just
        // been given.
        attached.frame = text.isOnCanvas() ? AnnotationHitTester::bounds(text, canvasWidth, canvasHeight)
                                           : AnnotationHitTester::bounds(text, shotWidth, shotHeight);
        attached.rotation = text.rotation;
        result.push_back(std::move(attached));
    }
    return result;
}

std::vector<Annotation> syncAttachedMarks(const EditorModelServices& editor, std::vector<Annotation> marks)
{
    if (!hasAttachments(marks))
        return marks;
    const Size canvas = editor.canvasGeometry().canvas;
    const Size shot = editor.capture().pointSize();
    return syncAttachedMarks(std::move(marks), canvas.width, canvas.height, shot.width, shot.height);
}

}
