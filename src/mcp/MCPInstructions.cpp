/*
 * Composes the guidance text the MCP server offers to the assistant: the workflow, design advice
 * and limits. Most of it is fixed; the variable parts depend on which export formats can be
 * written here. buildInstructions sorts the formats into offered and missing ones, and listing
 * joins their names into the closing question, the note after it and the list of what can't be
 * done. mcpServerInstructions builds the text once and hands out the same string from then on.
 */
#include "mcp/MCPInstructions.h"

#include "export/ExportFormat.h"

#include <vector>

namespace pixoranda {

namespace {

// `name` is the word shown in the text; `format` is what isWritable is asked about.
struct OfferedFormat {
    ExportFormat format;
    const char* name;
};

// PNG comes first in the question on its own; the others in this order.
constexpr OfferedFormat otherFormats[] = {
    { ExportFormat::jpeg, "JPEG" }, { ExportFormat::webp, "WebP" }, { ExportFormat::heic, "HEIC" },
    { ExportFormat::avif, "AVIF" }, { ExportFormat::gif, "GIF" }, { ExportFormat::tiff, "TIFF" },
    { ExportFormat::bmp, "BMP" }, { ExportFormat::pdf, "PDF" }, { ExportFormat::svg, "SVG" },
};

// "A, B or C"
std::string listing(const std::vector<std::string>& names, const char* lastJoin)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The last join replaces the comma before the final name, so two names give "A or B" and a
        // single name stands alone.
        if (i > 0)
            text += i + 1 == names.size() ? lastJoin : ", ";
        text += names[i];
    }
    return text;
}

std::string buildInstructions()
{
    std::vector<std::string> offered, missing;
    // Both lists keep the table's order. PNG is not in the table: the question names it without
    // checking.
    for (const OfferedFormat& entry : otherFormats)
        (isWritable(entry.format) ? offered : missing).push_back(entry.name);
    // With HEIC and AVIF missing this reads " (HEIC and AVIF aren't available; don't offer
    // them.)"; with HEIC alone it uses "isn't" and "it". When nothing is missing it is empty and
    // the question is followed directly by the next sentence.
    const std::string missingNote = missing.empty() ? std::string()
        : " (" + listing(missing, " and ") + (missing.size() == 1 ? " isn't" : " aren't") + " available; don't offer "
            + (missing.size() == 1 ? "it" : "them") + ".)";
    // Ends in a comma and a space because it opens a list that continues with "read text inside
    // images". Left empty, that list simply starts there.
    const std::string cannotWrite = missing.empty() ? std::string() : "write " + listing(missing, " or ") + ", ";

    std::string text;
    text += "Pixoranda is a local Linux screenshot app. You are the designer; Pixoranda captures, edits, renders and "
            "exports on the user's computer.\n\n";
    text += "Workflow:\n";
    // Tool and argument names in these steps are plain text, with nothing tying them to the code
    // that handles them. Renaming a tool means changing it here as well.
    text += "1. Capture with pixoranda_capture: the screen, a window by app name (for example \"Firefox\"), or an area. "
            "You get a small picture to save tokens; look at it and tell the user in one line what you captured.\n";
    text += "2. Call pixoranda_inspect for the interface elements (ids, roles, labels, pixel rectangles). Prefer element ids "
            "as targets. Without elements, zoom into the capture with pixoranda_preview and \"region\" for exact pixels.\n";
    text += "3. Decide the design from the user's goal, then send ALL edits in ONE pixoranda_apply_operations call (marks plus "
            "background, padding, crop, etc.).\n";
    // The 800 px is likewise typed into the sentence, so it has to be kept in step by hand with
    // the size of the previews.
    text += "4. The result has \"steps\", one plain line per operation. When you place a mark by position, add \"name\" to the "
            "operation (what it points at, for example \"Custom Domains › Add\") so the line reads well. Show the lines to the "
            "user. Look at the returned preview and fix anything off with another batch. In-between previews come small "
            "(800 px) to save tokens, or are skipped when every mark sits on a detected element.\n";
    // The offered names go inside the quoted question, which the assistant is told to repeat word
    // for word. The note on missing formats stays outside the quotes, so it guides the assistant
    // without being shown to the user.
    text += "5. When done, call pixoranda_preview without a region for the finished picture, show it, and end your reply with "
            "this question as its own bold line, word for word: \"**All good? Want me to save it as PNG, or another format like "
            + listing(offered, " or ") + "? Or do you want to edit something?**\"" + missingNote
            + " The preview card may offer a Download button; every batch creates a new revision and base_revision lets you "
              "branch from an earlier one.\n";
    text += "6. pixoranda_export ONLY when the user asks or approves. Never overwrite an existing file without asking.\n\n";
    text += "Design guidance:\n";
    text += "- Less is more: one clear focus; 1–3 annotations for blogs and announcements, numbered steps for tutorials.\n";
    text += "- Consistency: one accent colour (the brand hex if you know it), the same stroke weight and font throughout.\n";
    text += "- Blog or product announcement: background on with a soft gradient, padding medium or large, shadow on, "
            "window_frame auto, maybe one highlight or arrow.\n";
    text += "- Tutorial: steps 1, 2, 3 next to the controls, short labels, arrows from the labels to their targets.\n";
    text += "- Documentation: little decoration, crop to what matters, boxes rather than spotlights.\n";
    text += "- Social graphic: a bold title as text on the background, large padding, a device frame or 3D mockup; add "
            "extra pictures with an \"image\" operation using another capture's shot_id.\n";
    text += "- Legibility: 18–40 pt for titles on the background, 13–18 pt for labels; keep marks off important content.\n";
    text += "- Privacy: use \"blur\" or \"hide_sensitive\". Only say it's hidden after checking the preview shows it hidden.\n\n";
    // Joined to the format list above, with HEIC missing this becomes "What Pixoranda can't do:
    // write HEIC, read text inside images" and so on.
    text += "What Pixoranda can't do: " + cannotWrite
        + "read text inside images or canvas-drawn apps (no OCR; element detection uses Accessibility), or edit the "
          "screenshot's own pixels.\n";
    text += "Privacy: Pixoranda keeps everything on this computer. Images you receive are processed by your AI provider.";
    return text;
}

}

const std::string& mcpServerInstructions()
{
    // Built on the first call, safely even if threads race for it, and then kept until the program
    // ends, so callers may hold the reference. A format that becomes writable later does not show
    // up until a restart.
    static const std::string text = buildInstructions();
    return text;
}

}
