/*
 * Sets up an editing session from a capture and the stored preferences, passes property changes on
 * to publish, and runs the passing notice. The constructor loads the shot, fits it to its window
 * where that applies, and then either publishes the opening copy or marks it as held. From then on
 * each change restarts a timer that leads to a refresh of the canvas layers, and the destructor
 * saves the style defaults.
 */
#include "editor/EditorModel.h"

#include "platform/Preferences.h"
#include "render/LiveClipboardProvider.h"

namespace pixoranda {

namespace {

DeviceFrame::Kind storedDeviceKind(const Preferences& preferences)
{
    const std::optional<QString> raw = preferences.stringValue(QStringLiteral("deviceKind"));
    if (!raw)
        return DeviceFrame::Kind::laptop;
    // A missing entry and a stored value the parser does not recognise both end as laptop, so a
    // bad preference cannot stop the editor from opening.
    return deviceKindFromRawValue(raw->toStdString()).value_or(DeviceFrame::Kind::laptop);
}

DeviceFrame::StatusBarMode storedStatusBarMode(const Preferences& preferences)
{
    const std::optional<QString> raw = preferences.stringValue(QStringLiteral("statusBarMode"));
    if (!raw)
        return DeviceFrame::StatusBarMode::automatic;
    return statusBarModeFromRawValue(raw->toStdString()).value_or(DeviceFrame::StatusBarMode::automatic);
}

// The shot is drawn on in the renderer's own format, so redraws can copy its pixels as they are.
Capture standardized(Capture capture)
{
    // A null image stays null, and one already in this format is not converted, so its pixels stay
    // shared.
    if (!capture.image.isNull() && capture.image.format() != QImage::Format_ARGB32_Premultiplied)
        capture.image = capture.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return capture;
}

}

// A style passed in is used as it is and leaves m_remembersStyle false; without one the stored
// style is loaded and the flag is true.
EditorModel::EditorModel(Capture capture, std::optional<FrameStyle> style, EditorPlatform platform, QObject* parent,
    OpeningCopy openingCopy)
    : QObject(parent)
    , m_platform(afterWaitingStylesSaved(platform))
    , m_capture(standardized(std::move(capture)))
    , m_loupeDefaults(LoupeStyle::load(platform.preferences))
    , m_popOutDefaults(PopOutStyle::load(platform.preferences))
    , m_curvedArrows(platform.preferences.boolValue(QStringLiteral("curvedArrows"), false))
    , m_style(style ? *style : FrameStyle::load(platform.preferences))
    , m_remembersStyle(!style)
    , m_deviceKind(storedDeviceKind(platform.preferences))
    , m_statusBarMode(storedStatusBarMode(platform.preferences))
    , m_showsInspector(platform.preferences.boolValue(QStringLiteral("showsInspector"), true))
    , m_exportOptions(ExportOptions::load(platform.preferences))
{
    // Uses m_capture because the parameter has been moved from, and because only the member is
    // sure to have the converted image.
    m_shot.reset(m_capture.image, m_capture.pixelDensity());

    // A whole window or display with a known window opens fitted to that window, unless the
    // style never draws a window frame.
    const bool windowShot
        = m_capture.kind == Capture::Kind::display || m_capture.windowRelation.kind == WindowRelation::Kind::wholeWindow;
    if (windowShot && m_capture.windowFrame && m_style.windowChrome != WindowChrome::Mode::off)
        setFitToWindow(true);

    balanceOpeningRegionSoon();

    if (openingCopy == OpeningCopy::atOnce)
        publishLive();
    else
        m_openingCopyHeld = true;

    // Starting a running timer restarts it, so a burst of changes leads to a single refresh,
    // canvasLayersDelay after the last of them.
    m_canvasLayersSubscription.setSingleShot(true);
    m_canvasLayersSubscription.setInterval(canvasLayersDelay);
    connect(&m_canvasLayersSubscription, &QTimer::timeout, this, &EditorModel::refreshCanvasLayersSoon);
    // Connected last, so changes emitted earlier in the constructor do not start the timer.
    connect(this, &EditorModel::changed, &m_canvasLayersSubscription, qOverload<>(&QTimer::start));
}

EditorModel::~EditorModel()
{
    // There may be no opening balance, hence the test. Both steps run in the destructor's body,
    // while the members they use still exist.
    if (m_openingBalance)
        m_openingBalance->job->abandon();
    saveStyleDefaults();
}

void EditorModel::setColor(AnnotationColor color) { publish(m_color, color); }
void EditorModel::setCustomColorHex(std::optional<QString> hex) { publish(m_customColorHex, std::move(hex)); }
void EditorModel::setLoupeDefaults(LoupeStyle style) { publish(m_loupeDefaults, style); }
void EditorModel::setPopOutDefaults(PopOutStyle style) { publish(m_popOutDefaults, style); }
void EditorModel::setTextDraft(std::optional<TextDraft> draft)
{
    // Worked out before publish, because the next line moves the draft away and updates the
    // member. Only going from a draft to none counts as an end; replacing one draft with another,
    // or clearing when there is none, does not call handEmptied.
    const bool ended = m_textDraft && !draft;
    publish(m_textDraft, std::move(draft));
    if (ended)
        handEmptied();
}
void EditorModel::setDraftSpace(MarkSpace space) { publish(m_draftSpace, space); }
void EditorModel::setPointerOverAnnotation(bool over) { publish(m_pointerOverAnnotation, over); }
void EditorModel::setHovered(std::optional<UIElementSnapshot> element) { publish(m_hovered, std::move(element)); }
void EditorModel::setParentLevels(int levels) { publish(m_parentLevels, levels); }
void EditorModel::setCopyState(CopyState state) { publish(m_copyState, state); }
void EditorModel::setSnapMarkID(std::optional<QUuid> id) { publish(m_snapMarkID, id); }
void EditorModel::setShotSelected(bool selected) { publish(m_shotSelected, selected); }
void EditorModel::setPan(Size pan) { publish(m_pan, pan); }
void EditorModel::setFitScale(double scale) { publish(m_fitScale, scale); }
void EditorModel::setPrivacyResult(std::optional<QString> result) { publish(m_privacyResult, std::move(result)); }
void EditorModel::setShowsExport(bool shows) { publish(m_showsExport, shows); }
void EditorModel::setExportOptions(ExportOptions options) { publish(m_exportOptions, std::move(options)); }
void EditorModel::setExportName(QString name) { publish(m_exportName, std::move(name)); }

// Shows the text at once and books its removal after noticeDuration. A second call swaps the text
// and starts the wait afresh.
void EditorModel::showNotice(const QString& text)
{
    publish(m_notice, std::optional(text));
    // Replacing the call cancels the previous one, so an older notice never clears a newer one;
    // the call goes with the model.
    m_noticeTask = m_platform.clock.after(noticeDuration, [this] { publish(m_notice, std::optional<QString>()); });
}

void EditorModel::dismissNotice()
{
    // Without the cancel, the booked call would still run later and publish an empty notice a
    // second time.
    m_noticeTask.cancel();
    publish(m_notice, std::optional<QString>());
}

}
