// The edit and look tools: a batch of operations stored as a new revision, and the picture of a
// revision or a zoomed part of the raw capture.
#include "mcp/MCPApplyResults.h"
#include "mcp/MCPContent.h"
#include "mcp/MCPOperationError.h"
#include "mcp/MCPServer.h"
#include "mcp/ToolArguments.h"

#include <algorithm>
#include <cmath>

namespace pixoranda {

namespace {

constexpr std::size_t mostOperations = 100;
constexpr std::int64_t defaultPreviewSide = 1200;
constexpr std::int64_t smallestPreviewSide = 256;
constexpr std::int64_t largestPreviewSide = 2400;
constexpr int largestZoomSide = 1024;
constexpr int smallestRegionSide = 4;

// The reference comes from the session passed in, so callers keep that session alive while they
// use it.
const MCPRevision& requireRevision(const MCPSession& session, const char* field, const Json& arguments)
{
    const MCPRevision* revision = session.revision(argString(field, arguments));
    if (!revision)
        throw MCPOperationError("No such revision.");
    return *revision;
}

// The part of the capture a region names, rounded outwards to whole pixels and kept inside it.
QRect zoomRegion(const Json& arguments, const QImage& capture)
{
    const auto numbers = argNumberArray("region", arguments);
    const auto refuse = [] { return MCPOperationError("region: [x, y, width, height] inside the capture's pixels."); };
    if (!numbers || numbers->size() != 4)
        throw refuse();
    // For [10.4, 20, 5.2, 6] the left edge becomes 10 and the right edge, 15.6, becomes 16, so the
    // cut is 6 by 6 pixels.
    const std::vector<double>& n = *numbers;
    // Compared as doubles first, so no huge or non-finite number is ever cast to an integer.
    const double left = std::max(std::floor(n[0]), 0.0);
    const double top = std::max(std::floor(n[1]), 0.0);
    const double right = std::min(std::ceil(n[0] + n[2]), double(capture.width()));
    const double bottom = std::min(std::ceil(n[1] + n[3]), double(capture.height()));
    // Written as a negated >= so that NaN, for which the comparison is false, is refused too. A
    // region wholly outside the capture is refused as well, since its width or height comes out
    // zero or negative.
    if (!(right - left >= smallestRegionSide && bottom - top >= smallestRegionSide))
        throw refuse();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

}

Json MCPServer::applyOperations(const Json& arguments)
{
    // A local copy: the new revision reaches the store only when the session is written back
    // below, so an exception before that leaves the stored one without it.
    MCPSession session = requireSession(arguments);
    const Json* list = argAny("operations", arguments);
    if (!list || !list->is_array() || list->empty()
        || !std::ranges::all_of(*list, [](const Json& operation) { return operation.is_object(); }))
        throw MCPOperationError("Needs \"operations\": a list of operation objects.");
    // The message spells the number out, so it must change together with mostOperations.
    if (list->size() > mostOperations)
        throw MCPOperationError("At most 100 operations per call.");
    const std::span<const Json> operations = list->get_ref<const Json::array_t&>();
    const MCPRevision& base = requireRevision(session, "base_revision", arguments);

    // Edits go to a copy, because base stays a revision of its own that a later batch can start
    // from.
    EditState state = base.state;
    MCPOperations interpreter;
    interpreter.capture = session.capture;
    interpreter.renderSession = [this](const std::string& id) { return renderLatestRevision(id, store); };
    // Changes state in place. The failed count below is the rest of the results: with 3 of 5
    // succeeding, applied is 3 and failed is 2.
    const std::vector<MCPOperationResult> results = interpreter.apply(operations, state);
    const auto applied = std::ranges::count_if(results, [](const MCPOperationResult& result) { return result.ok; });

    Json resultRows = Json::array();
    for (const MCPOperationResult& result : results)
        resultRows.push_back(result.json());
    Json answer {
        { "shot_id", session.id },
        { "results", std::move(resultRows) },
        { "applied", applied },
        { "failed", std::int64_t(results.size()) - applied },
        { "steps", stepLines(operations, results, *session.capture) },
    };
    // Stays the base's id when nothing applied, so the answer still names a revision that exists.
    std::string revisionID = base.id;
    if (applied > 0) {
        // Taken before the next line moves state away.
        answer["marks"] = markList(state);
        revisionID = session.addRevision(std::move(state), std::to_string(applied) + " operation(s)", store.now());
        // addRevision changed only the local copy; without this the new revision would be lost
        // when the call ends.
        store.sessions[session.id] = session;
    } else {
        answer["note"] = "Nothing changed: every operation failed.";
    }
    answer["revision_id"] = revisionID;

    const Json* previewArgument = argAny("preview", arguments);
    const PreviewMode mode = previewMode(previewArgument, operations, results);
    answer["preview"] = previewModeName(mode);
    if (mode == PreviewMode::none)
        answer["preview_note"] = previewTurnedOff(previewArgument)
            ? "No picture (preview off). Call pixoranda_preview to look."
            : "No picture this time: every mark sits on a detected element. Call pixoranda_preview to look.";

    Json content = Json::array({ textContent(answer) });
    if (mode != PreviewMode::none) {
        // Either way this session holds revisionID: after a successful batch it is the stored one
        // with the new revision, otherwise the local one with the base.
        const MCPSession& stored = applied > 0 ? store.sessions.at(session.id) : session;
        if (auto picture = imageContent(store.render(stored, *stored.revision(revisionID)), previewModeSide(mode)))
            content.push_back(std::move(*picture));
    }
    // A partly failed batch is not an error; only one where nothing applied is.
    return Json { { "content", std::move(content) }, { "isError", applied == 0 } };
}

Json MCPServer::preview(const Json& arguments)
{
    const MCPSession session = requireSession(arguments);
    // Checked even for a zoom, which shows no revision, so an unknown revision_id refuses that
    // too.
    const MCPRevision& revision = requireRevision(session, "revision_id", arguments);
    const auto requestedSide = argInt("max_size", arguments);
    // A request of 100 becomes 256 and one of 5000 becomes 2400. Clamping comes before the cast to
    // int, so a huge request cannot be cut off.
    const int maxSide = int(requestedSide ? std::clamp(*requestedSide, smallestPreviewSide, largestPreviewSide) : defaultPreviewSide);

    Json content = Json::array();
    // A region that is not an array is ignored and the whole revision is shown.
    if (const Json* region = argAny("region", arguments); region && region->is_array()) {
        const QImage& raw = session.capture->image;
        const QRect cut = zoomRegion(arguments, raw);
        // zoomRegion has thrown by now unless there are four numbers, so the optional holds a
        // value.
        const auto numbers = *argNumberArray("region", arguments);
        content.push_back(textContent(Json {
            { "shot_id", session.id },
            { "zoom_of_capture", Json::array({ numbers[0], numbers[1], cut.width(), cut.height() }) },
            { "note",
                "A zoomed part of the raw capture. A point (px, py) in this picture is at x + px × width / picture "
                "width, y + py × height / picture height in capture pixels." },
        }));
        if (auto picture = imageContent(raw.copy(cut), std::min(maxSide, largestZoomSide)))
            content.push_back(std::move(*picture));
        return Json { { "content", std::move(content) } };
    }

    // The width and height reported below are those of this rendering; maxSide is passed on only
    // when the picture is attached.
    const QImage picture = store.render(session, revision);
    Json revisions = Json::array();
    for (const auto& stored : session.revisions)
        revisions.push_back(Json { { "revision_id", stored->id }, { "note", stored->note } });
    content.push_back(textContent(Json {
        { "shot_id", session.id },
        { "revision_id", revision.id },
        { "width", picture.width() },
        { "height", picture.height() },
        { "revisions", std::move(revisions) },
    }));
    if (auto image = imageContent(picture, maxSide))
        content.push_back(std::move(*image));
    return Json { { "content", std::move(content) } };
}

}
