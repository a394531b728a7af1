// The setters that tie settings together: each stores the value, then does what the change means.
#include "editor/EditorModel.h"

#include "platform/Preferences.h"

namespace pixoranda {

void EditorModel::setSelectedID(std::optional<QUuid> id)
{
    publish(m_selectedID, id);
    if (const std::optional<Annotation> selected = selectedAnnotation())
        m_activeSpace = selected->isOnCanvas() ? MarkSpace::canvas : MarkSpace::shot;
    if (m_selectedID && m_shotSelected)
        setShotSelected(false);
}

void EditorModel::setFitToWindow(bool fit)
{
    const bool old = std::exchange(m_fitToWindow, fit);
    emit changed();
    if (old == fit)
        return;
    commitTextDraft(false);
    rerender();
    publishLive();
}

void EditorModel::setStyle(FrameStyle style)
{
    const FrameStyle old = std::exchange(m_style, std::move(style));
    emit changed();
    if (old == m_style)
        return;
    if (m_remembersStyle)
        rememberStyleDefaults(StyleDefault::frame);
    commitTextDraft(false);
    if (!m_style.backgroundOn) {
        // Canvas marks are hidden without a background, so none of them stays selected.
        if (const std::optional<Annotation> selected = selectedAnnotation(); selected && selected->isOnCanvas())
            setSelectedID(std::nullopt);
        if (m_shotSelected)
            setShotSelected(false);
    }
    publishLive();
}

void EditorModel::setDeviceOn(bool on)
{
    std::optional<DeviceFrame::Kind> suggested;
    if (on && !m_deviceOn) {
        suggested = DeviceFrame::suggestedKind(m_deviceKind, croppedShotSize());
        // Refused before the switch is stored: what follows it (the inspector bringing the
        // section into view, the canvas) never sees it on. The switch's views still hear the
        // assignment, so a switch the user flipped returns to off.
        if (!suggested) {
            emit changed();
            showNotice(noDeviceFitsNotice);
            onDeviceSettingChanged();
            return;
        }
    }
    const bool old = std::exchange(m_deviceOn, on);
    emit changed();
    if (old == on)
        return;
    if (suggested && *suggested != m_deviceKind)
        setDeviceKind(*suggested);
    onDeviceSettingChanged();
}

void EditorModel::setDeviceKind(DeviceFrame::Kind kind)
{
    const DeviceFrame::Kind old = std::exchange(m_deviceKind, kind);
    emit changed();
    m_platform.preferences.setString(QStringLiteral("deviceKind"), QString::fromUtf8(rawValue(kind)));
    if (old != kind)
        onDeviceSettingChanged();
}

void EditorModel::setStatusBarMode(DeviceFrame::StatusBarMode mode)
{
    const DeviceFrame::StatusBarMode old = std::exchange(m_statusBarMode, mode);
    emit changed();
    m_platform.preferences.setString(QStringLiteral("statusBarMode"), QString::fromUtf8(rawValue(mode)));
    if (old != mode)
        onDeviceSettingChanged();
}

void EditorModel::setPhoneScroll(double scroll)
{
    const double old = std::exchange(m_phoneScroll, scroll);
    emit changed();
    if (old != scroll)
        onDeviceSettingChanged();
}

// A device frame moves the shot onto its screen: an offset chosen for the old frame means nothing.
void EditorModel::onDeviceSettingChanged()
{
    commitTextDraft(false);
    setShotOffset({});
    publishLive();
}

void EditorModel::setShotOffset(Size offset)
{
    m_shotOffset = offset;
    if (m_shotDragStart)
        m_live->bumpTick();
    else
        emit changed();
}

}
