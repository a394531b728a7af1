// Copying, cutting, pasting and duplicating marks through the private marks pasteboard, and
// pasting other applications' pictures as image layers.
#include "editor/EditorModel.h"

#include "editor/GeneralPasteboard.h"
#include "editor/MarksPasteboard.h"

#include <QFileInfo>

#include <algorithm>

namespace pixoranda {

namespace {

constexpr double pasteStep = 16;    // points further per paste
constexpr double keptInside = 24;   // points of a copy that stay inside its space's right and bottom edges

QString markType() { return QString::fromLatin1(MarksPasteboard::markType); }

// The copied marks: a JSON array, or a single mark as a list of one. Only this process writes the
// pasteboard, but its data is decoded as strictly as any stored form.
std::optional<std::vector<Annotation>> decodedMarks(const QByteArray& data)
{
    const Json json = Json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    try {
        if (json.is_array())
            return json.get<std::vector<Annotation>>();
        return std::vector<Annotation> { json.get<Annotation>() };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}

std::optional<int> EditorModel::copiedMarksChangeCount() const { return m_platform.marks.copiedMarksChangeCount(); }

int EditorModel::pasteCount() const { return m_platform.marks.pasteCount(); }

bool EditorModel::copyMarks()
{
    if (m_textDraft)
        return false;
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return false;
    std::string json;
    try {
        json = Json(attachmentGroup(selected->id)).dump();
    } catch (const std::exception&) {
        return false;
    }
    MarksPasteboard& pasteboard = m_platform.marks;
    pasteboard.clearContents();
    pasteboard.setData(QByteArray::fromStdString(json), markType());
    pasteboard.setPasteCount(0);
    pasteboard.setCopiedMarksChangeCount(m_platform.pasteboard.changeCount());
    return true;
}

bool EditorModel::cutMarks()
{
    if (!copyMarks())
        return false;
    if (const std::optional<QUuid> id = m_selectedID) {
        setSelectedID(std::nullopt);
        removeMark(*id);
    }
    return true;
}

bool EditorModel::pasteMarks()
{
    if (m_textDraft)
        return false;
    const std::optional<QByteArray> data = m_platform.marks.data(markType());
    if (!data)
        return false;
    const std::optional<std::vector<Annotation>> marks = decodedMarks(*data);
    if (!marks || marks->empty())
        return false;
    const int factor = m_platform.marks.pasteCount() + 1;
    m_platform.marks.setPasteCount(factor);
    insertCopies(*marks, factor);
    return true;
}

bool EditorModel::duplicateSelection()
{
    if (m_textDraft)
        return false;
    const std::optional<Annotation> selected = selectedAnnotation();
    if (!selected)
        return false;
    insertCopies(attachmentGroup(selected->id), 1);
    return true;
}

void EditorModel::insertCopies(const std::vector<Annotation>& marks, int factor)
{
    if (marks.empty())
        return;
    const auto freeStanding = std::ranges::find_if(marks, [](const Annotation& mark) { return !mark.attachedTo; });
    const Annotation& primary = freeStanding != marks.end() ? *freeStanding : marks.front();

    Annotation primaryCopy = primary;
    primaryCopy.id = QUuid::createUuid();
    if (primaryCopy.isOnCanvas() && !m_style.backgroundOn)
        primaryCopy.onCanvas.reset(); // no canvas to land on: onto the shot, at the same unit frame
    std::vector<Annotation> attachedCopies;
    for (const Annotation& mark : marks) {
        if (mark.attachedTo != primary.id)
            continue;
        Annotation copy = mark;
        copy.id = QUuid::createUuid();
        copy.attachedTo = primaryCopy.id;
        attachedCopies.push_back(std::move(copy));
    }

    const Size size = spaceSize(primaryCopy.isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot);
    if (!(size.width > 0) || !(size.height > 0))
        return;
    // Further with every paste, but never so far that less than 24 points of the copy (all of it
    // when smaller) stay inside; a mark already past that comes back by the excess.
    const Rect b = AnnotationHitTester::bounds(primaryCopy, size.width, size.height);
    const double step = pasteStep * factor;
    const double dx = std::min(step / size.width, 1 - std::min(keptInside / size.width, b.width()) - b.minX());
    const double dy = std::min(step / size.height, 1 - std::min(keptInside / size.height, b.height()) - b.minY());
    // The attached copies follow their primary when the marks are recorded.
    primaryCopy = primaryCopy.offsetBy(dx, dy);

    commitTextDraft(false);
    std::vector<Annotation> next = m_annotations;
    next.insert(next.end(), attachedCopies.begin(), attachedCopies.end());
    next.push_back(primaryCopy);
    commitAnnotations(std::move(next));
    setSelectedID(primaryCopy.id);
}

bool EditorModel::pasteImage(std::function<void()> otherwise)
{
    GeneralPasteboard& pasteboard = m_platform.pasteboard;
    // Still the editor's own picture: pasting it into itself is never what Ctrl+V means.
    if (m_ownedChangeCount && *m_ownedChangeCount == pasteboard.changeCount())
        return false;
    const auto pasteImageData = [this] {
        const std::optional<QImage> picture = m_platform.pasteboard.pastedImage();
        return picture && addImageLayer(*picture).has_value();
    };
    QStringList files = pasteboard.pastedFiles();
    // What is plainly no file (gone, a folder, a FIFO) is left out here, so that the paste knows at
    // once that it has nothing to load.
    files.removeIf([](const QString& file) { return !QFileInfo(file).isFile(); });
    if (files.isEmpty())
        return pasteImageData();
    const int copied = pasteboard.changeCount();
    addImageLayers(files, std::nullopt, std::nullopt, [this, copied, pasteImageData, otherwise](bool added, bool) {
        // The image data is the next choice only while the clipboard still holds what Ctrl+V found.
        if (added || (m_platform.pasteboard.changeCount() == copied && pasteImageData()))
            return;
        if (otherwise)
            otherwise();
    });
    return true;
}

void EditorModel::paste()
{
    const std::optional<int> copied = copiedMarksChangeCount();
    if (copied && *copied == m_platform.pasteboard.changeCount() && pasteMarks())
        return;
    if (pasteImage([this] { pasteMarks(); }))
        return;
    pasteMarks();
}

}
