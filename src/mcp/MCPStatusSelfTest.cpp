/*
 * Checks the permissions and the capture, edit, render and export code, and reports the result as
 * JSON for the status tool. selfTest asks for the permissions first and then, if screen recording
 * is allowed, for the shareable content; an answer, an error and a missing permission all lead to
 * the same `finish` step. That step draws one box on a test picture and passes the resulting state
 * on to the render and the export. The rows are shared by all steps and their order matters, as
 * the verdict skips the first two.
 */
#include "export/ExportEncoder.h"
#include "export/ExportFormat.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPDesktopMobile.h"
#include "mcp/MCPOperations.h"
#include "mcp/MCPServer.h"
#include "model/FontCatalog.h"
#include "platform/AppVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace pixoranda {

namespace {

constexpr int testSide = 64;
constexpr const char* openedPictureNote = "Opened picture: no hover highlights (it has no interface info). Drag to draw instead.";
constexpr const char* privacyText = "Pixoranda works only on this computer and never uploads screenshots. The AI assistant you use "
                                    "may process the images it receives on its own servers.";

void statusCheckRow(const char* name, bool ok, const std::string& detail, Json& rows)
{
    rows.push_back(Json { { "check", name }, { "ok", ok }, { "detail", detail } });
}

// A white 64 × 64 picture at two pixels per point, opened rather than captured.
Capture testCapture()
{
    Capture capture;
    capture.image = QImage(testSide, testSide, QImage::Format_ARGB32_Premultiplied);
    capture.image.fill(Qt::white);
    capture.rect = Rect(0, 0, testSide * 0.5, testSide * 0.5);
    capture.kind = Capture::Kind::area;
    capture.windowTitle = QStringLiteral("Self-test");
    capture.date = QDateTime::currentDateTime();
    capture.elementsNote = QString::fromLatin1(openedPictureNote);
    capture.windowRelation = WindowRelation::none();
    return capture;
}

// The miniature of an agent's edit: one box by the operations language. Its state is what the
// render and the export then draw.
bool addTestBox(const std::shared_ptr<const Capture>& capture, EditState& state)
{
    MCPOperations operations;
    operations.capture = capture;
    const std::vector<Json> box { Json { { "op", "box" }, { "rect", { 8, 8, 40, 40 } }, { "color", "#FF0000" } } };
    bool ok = true;
    for (const MCPOperationResult& result : operations.apply(box, state))
        ok = ok && result.ok;
    // No results at all would leave `ok` true, so the state must also hold exactly the one new
    // mark.
    return ok && state.annotations.size() == 1;
}

// The export engine: the test picture encoded as a PNG, written to a file of its own in the
// temporary folder and removed again.
void checkExport(const Capture& capture, const EditState& state, Json& rows)
{
    const char* name = "Export engine";
    const std::optional<QByteArray> data = encodeExport(capture.image, rendererInput(capture, state), ExportOptions(), capture.pixelDensity());
    if (!data) {
        statusCheckRow(name, false, "The file couldn't be saved.", rows);
        return;
    }
    // QTemporaryFile replaces the XXXXXX with characters that make the name unique, so two tests
    // at once do not write to the same file.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pixoranda-selftest-XXXXXX.png"));
    // With automatic removal off, each way out after this has to remove the file itself.
    file.setAutoRemove(false);
    // A short write counts as a failure. QFile buffers what it is given, so a full disk may show
    // only at the flush.
    if (!file.open() || file.write(*data) != data->size() || !file.flush()) {
        // Read first, because removing the file can reset the error it holds.
        const std::string error = file.errorString().toStdString();
        file.remove();
        statusCheckRow(name, false, error, rows);
        return;
    }
    file.close();
    const bool written = QFileInfo(file.fileName()).isFile();
    QFile::remove(file.fileName());
    // The file not being there is a failure and is said so.
    statusCheckRow(name, written, written ? "A PNG was written and removed" : "The PNG wasn't there after writing", rows);
}

Json exportFormatNamesWritable()
{
    Json names = Json::array();
    // Formats that have a name but cannot be written are left out, so the report lists only what
    // an export can produce.
    for (const auto& [format, raw] : exportFormatNames)
        if (isWritable(format))
            names.push_back(raw);
    return names;
}

Json backgroundPresetNames()
{
    Json colors = Json::array(), gradients = Json::array(), images = Json::array();
    for (const FrameStyle::ColorPreset& preset : FrameStyle::colorPresets())
        colors.push_back(preset.name);
    for (const FrameStyle::Gradient& gradient : FrameStyle::gradientPresets())
        gradients.push_back(gradient.name.toStdString());
    for (const std::string_view wallpaper : FrameStyle::wallpaperNames())
        images.push_back(wallpaper);
    return Json { { "colors", std::move(colors) }, { "gradients", std::move(gradients) }, { "images", std::move(images) } };
}

Json fontNames()
{
    // Comes first in the list whether or not the installed families include it.
    Json fonts = Json::array({ "SF Pro" });
    for (const QString& family : availableFontFamilies())
        fonts.push_back(family.toStdString());
    return fonts;
}

}

void MCPServer::selfTest(std::function<void(Json report)> done)
{
    // Shared, because `finish` may run after this function has returned. The server has to live
    // until then too, as `finish` uses its store.
    auto rows = std::make_shared<Json>(Json::array());
    const bool screenRecording = captureService->hasScreenRecordingAccess();
    statusCheckRow("Screen Recording permission", screenRecording,
        screenRecording ? "Allowed" : "Not allowed: Pixoranda → Settings… → Permissions", *rows);
    const bool accessibility = captureService->isAccessibilityTrusted();
    statusCheckRow("Accessibility permission", accessibility, accessibility ? "Allowed" : "Not allowed: element detection is off", *rows);

    // The rest runs once the capture has answered, or at once without the permission to ask it.
    auto finish = [this, rows, done = std::move(done)](bool captureOK, std::string captureDetail) {
        statusCheckRow("Capture engine", captureOK, captureDetail, *rows);

        const auto capture = std::make_shared<const Capture>(testCapture());
        EditState state = EditState::initial(*capture, phoneFrameStyle()); // every decoration off
        const bool boxed = addTestBox(capture, state);
        statusCheckRow("Annotation engine", boxed, boxed ? "A box was added" : "Couldn't add a box", *rows);

        MCPSession probe;
        // Never stored: rendering needs just the capture and the revision passed to it, so the
        // test leaves the agent's sessions alone.
        probe.capture = capture;
        const QImage rendered = probe.render(MCPRevision { "r1", state, "Captured" });
        // With the decorations off the output is as wide as the picture, 64 pixels. A failed
        // render is a null image, which has width 0 and is reported as 0×0.
        statusCheckRow("Rendering engine", rendered.width() == testSide,
            std::to_string(rendered.width()) + "×" + std::to_string(rendered.height()) + " rendered", *rows);
        // Adds one row however it ends, which makes six in all.
        checkExport(*capture, state, *rows);

        bool ready = true;
        // Rows 0 and 1 are the permissions, so 2 to 5 decide: capture, annotation, rendering and
        // export. Without accessibility the report can still say ready; without screen recording
        // it cannot, because the capture row fails. A row added before these would shift the
        // count.
        for (std::size_t i = 2; i < rows->size(); ++i)
            ready = ready && (*rows)[i]["ok"].get<bool>();
        // The rows are moved into the report, so `finish` can run only once.
        done(Json {
            { "app", "Pixoranda" },
            { "version", appVersion() },
            { "mcp_protocol", defaultProtocolVersion },
            { "ready", ready },
            { "checks", std::move(*rows) },
            { "export_formats", exportFormatNamesWritable() },
            { "palette_colors", Json::array({ "blue", "red", "orange", "yellow", "green", "white", "black" }) },
            { "background_presets", backgroundPresetNames() },
            { "fonts", fontNames() },
            { "open_sessions", store.sessions.size() },
            { "privacy", privacyText },
        });
    };
    // The service is not asked without the permission, but the other engines are still tested and
    // the report has the same rows.
    if (!screenRecording) {
        finish(false, "Needs Screen Recording permission");
        return;
    }
    captureService->shareableContent([finish = std::move(finish)](std::expected<MCPCaptureServices::ShareableContent, QString> content) {
        // An answer without any display counts as a failure; one without windows does not.
        if (!content)
            finish(false, content.error().toStdString());
        else
            finish(content->displays > 0,
                std::to_string(content->displays) + " display(s), " + std::to_string(content->windows) + " window(s) visible");
    });
}

// Takes no arguments into account. Failed checks arrive as an ordinary result, to be read from the
// report's text.
void MCPServer::status(const Json&, ToolDone done)
{
    selfTest([done = std::move(done)](Json report) { done(Json { { "content", Json::array({ textContent(report) }) } }); });
}

}
