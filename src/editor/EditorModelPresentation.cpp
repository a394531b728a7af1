// The presentation settings the inspector sets directly (the screenshot's device frame, the 3D
// tilt, the shot's size on its background), hiding sensitive text, and the Delete key.
#include "editor/EditorModel.h"

#include "model/DeviceFrameNotices.h"
#include "model/SensitiveInfo.h"

#include <algorithm>

namespace pixoranda {

namespace {

constexpr double smallestShotSize = 0.25;
constexpr double fullShotSize = 0.995; // above it the shot is shown at full size
constexpr double scrollTolerance = 0.5; // points

}

bool EditorModel::chooseDevice(DeviceFrame::Kind kind)
{
    if (!DeviceFrame::fits(kind, croppedShotSize())) {
        showNotice(QString::fromUtf8(deviceMismatchSentence(kind)));
        return false;
    }
    setDeviceKind(kind);
    setDeviceOn(true);
    return true;
}

bool EditorModel::canScrollPhone() const
{
    const std::optional<DeviceFrame> frame = device();
    if (!frame || frame->kind != DeviceFrame::Kind::phone)
        return false;
    const DeviceFrame::Layout layout = frame->layout(croppedShotSize());
    return layout.shot.height() - frame->visibleShotRect(layout).height() > scrollTolerance;
}

void EditorModel::setMockup(Mockup3D mockup)
{
    const Mockup3D old = std::exchange(m_mockup, mockup);
    emit changed();
    mockupDidChange(old);
}

void EditorModel::mockupDidChange(const Mockup3D& old)
{
    if (old == m_mockup)
        return;
    // A tilted card needs something to stand on; switching the tilt off keeps the background.
    if (!old.on && m_mockup.on && !m_style.backgroundOn) {
        FrameStyle style = m_style;
        style.backgroundOn = true;
        setStyle(std::move(style));
    }
    commitTextDraft(false);
    // The shown shot is drawn without presentation: only the output changes.
    publishLive();
}

void EditorModel::resetMockup()
{
    Mockup3D reset;
    reset.on = m_mockup.on;
    setMockup(reset);
}

void EditorModel::setShotSize(double fraction)
{
    const double v = std::clamp(fraction, smallestShotSize, 1.0);
    FrameStyle style = m_style;
    style.shotSize = v > fullShotSize ? std::nullopt : std::optional(v);
    if (style != m_style)
        setStyle(std::move(style));
}

void EditorModel::hideSensitiveInfo()
{
    commitTextDraft(false);
    if (m_readingElements) {
        // "Nothing found." would only mean that the walk has not reported yet.
        m_hidesSensitiveWhenRead = true;
        return;
    }
    const Size shot = m_capture.pointSize();
    const std::vector<Annotation> shotMarks = marksInSpace(MarkSpace::shot);
    std::vector<Annotation> redactions
        = SensitiveInfo::redactionMarks(m_capture.sensitive, shotMarks, m_color, shot.width, shot.height);
    if (redactions.empty()) {
        setPrivacyResult(m_capture.sensitive.empty() ? QStringLiteral("Nothing found.") : QStringLiteral("Already hidden."));
        return;
    }
    const std::size_t count = redactions.size();
    std::vector<Annotation> marks = m_annotations;
    marks.insert(marks.end(), std::make_move_iterator(redactions.begin()), std::make_move_iterator(redactions.end()));
    commitAnnotations(std::move(marks));
    setPrivacyResult(QStringLiteral("Hid %1 item%2.").arg(count).arg(count == 1 ? "" : "s"));
}

void EditorModel::deleteSelection()
{
    if (m_shotSelected)
        return;
    if (const std::optional<Annotation> selected = selectedAnnotation()) {
        setSelectedID(std::nullopt);
        removeMark(selected->id);
        return;
    }
    if (m_annotations.empty())
        return;
    commitAnnotations(std::vector<Annotation>(m_annotations.begin(), m_annotations.end() - 1));
}

}
