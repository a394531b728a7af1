/*
 * Holds what a host is told about each tool: a description for choosing it and a JSON Schema for
 * its arguments, both looked up by tool name. The schemas are nested from small builders: property
 * makes one typed value, choice and list extend it, and schema gathers the named values into an
 * object. Each lookup builds its result afresh, and nothing is stored. Nothing here checks a call
 * against a schema, so the defaults and limits in the wording must be kept in step with the code
 * that carries the tools out.
 */
#include "mcp/MCPToolSchemas.h"

#include <initializer_list>
#include <utility>

namespace pixoranda {

namespace {

// The pieces join into one string with nothing between them, so each piece but the last ends in
// its own space. The seven targets named here are the same seven that the "target" choice in
// toolInputSchema offers; change both together.
const char* const captureDescription
    = "Takes a screenshot on the user's computer and returns the actual image plus a shot_id for editing. target: "
      "front_window (default: the app the user was using, not the assistant), window (by app name/title/window_id), "
      "screen (where the pointer is), display (by index), region (rect in screen points), select (the user drags an "
      "area; waits for them), or desktop_mobile (Google Chrome only: the front Chrome tab, or window_id, captured as "
      "it is and again in Chrome's mobile view, using the user's own tab so their login stays. Pixoranda opens "
      "DevTools and its device toolbar, picks an iPhone if needed, captures the phone view, then closes them again; "
      "the user does nothing in Chrome. Returns shot_id, a finished mockup, the desktop shot in a MacBook with the "
      "phone shot in an iPhone over its bottom-left, on a soft background, plus desktop_shot_id and mobile_shot_id. "
      "Keys are pressed in Chrome and it flashes DevTools for a second or two, so tell the user before you use it). "
      "Also returns the element count and any sensitive info found.";

// A raw string: its line breaks and indentation are part of the text that is sent, and quotes need
// no escaping. It ends at the first closing bracket directly followed by a double quote, so new
// wording must not contain that pair. The schema describes an operation only as an object, which
// leaves this text as the place where the operations and their fields are spelled out.
const char* const applyDescription = R"(Applies a batch of edits (annotations and picture settings) to a capture as a new revision, without changing the original. Returns each operation's result, the marks, and the rendered preview.

A list of operations, applied in order. Each is an object with "op". Common fields:
  color: palette name (blue, red, orange, yellow, green, white, black) or "#RRGGBB"
  layer: "screenshot" (default; moves with it) or "background" (the area around it, needs a background; coordinates are 0–1 fractions of the whole picture)
  units: "pixels" (default, capture pixels) or "fraction" (0–1)
  target / from / to / at / spot: {"element": id} or {"rect": [x,y,w,h]} or {"point": [x,y]}. You may also put "element"/"rect"/"point" directly on the operation.

Marks (each returns a mark_id):
  {"op":"highlight", "target":…, "color":…}                        translucent marker over an area
  {"op":"box", "target":…, "color":…, "weight":"small|medium|large", "rotation":degrees}
  {"op":"circle", "target":…, "color":…, "weight":…}
  {"op":"spotlight", "target":…}                                   dims everything else
  {"op":"pop_out" (alias "lift"), "target":…, "scale":1–1.4 (1.1), "corner_radius":points (8), "shadow":bool (true), "dim_rest":bool (true)}
     a copy of the element raised above the shot: bigger, rounded, soft shadow; dim_rest greys everything else. Shows hidden areas still hidden.
  {"op":"blur", "target":…}                                        pixelates (hides) the area
  {"op":"arrow", "from":…, "to":…, "color":…, "weight":…, "curved":bool, "bend":-1…1}   ends at an element's edge
  {"op":"step", "at":…, "color":…}                                 numbered badge (1, 2, 3… automatically); on an element: its top-left corner
  {"op":"text", "text":"…", "at":…, "position":"above|below|left|right|inside" (beside an element/rect), "anchor":"center" (for a point),
     "font":"SF Pro|any installed family", "font_weight":"Bold", "bold":bool, "italic":bool, "underline":bool, "strikethrough":bool, "size":8–96,
     "align":"left|center|right", "color":…, "rotation":degrees, "highlight":true|"#hex", "max_width":points}
  {"op":"magnifier", "spot":…, "radius":points, "lens_size":60–400, "zoom":1.5|2|3|4, "color":…, "look":"glass|classic", "shape":"circle|rounded",
     "placement":"callout|in_place", "lens_at":{"point":[x,y]}}   zoomed lens of a spot.
     glass (default): one lens centred over the spot, zoom default 2, no ring or line; placement and lens_at are ignored.
     classic: the original flat lens; placement callout (default: ring on the spot + line to a lens beside it, lens_at puts the lens there, move shifts only the lens) or in_place.
  {"op":"pencil", "points":[[x,y],…], "color":…, "weight":…}
  {"op":"image", "path":"~/Desktop/logo.png" or "shot_id":"shot-…", "at":…, "width":px or fraction, "rotation":…, "corner_radius":…, "shadow":bool, "border":bool, "opacity":0.1–1, "layer":…,
     "device":"laptop|phone|tablet|none", "status_bar":"auto|on|off"}
     path: only Desktop, Downloads, Pictures, Documents or the screenshots folder. Default layer: background when there is one.
     device: the picture on its own MacBook, iPhone or iPad (same shape rules as the screenshot's device; width is the device's, its height follows).

Editing marks:
  {"op":"update", "mark_id":…, any of color, weight, rotation, text, font fields, highlight, curved, corner_radius, shadow, border, opacity, look, shape, placement, zoom, scale, dim_rest, device, status_bar}
  {"op":"move", "mark_id":…, "dx":…, "dy":…}   {"op":"remove", "mark_id":…}   {"op":"clear", "layer":… (optional)}
  {"op":"hide_sensitive"}                                          blurs emails, card numbers, IPs, keys and passwords Accessibility found

The whole picture:
  {"op":"background", "preset":"name" | "color":"#hex" | "gradient":["#hex","#hex"] | "image_path":"…" | "enabled":false, "padding":… (optional)}
  {"op":"padding", "value":"small|medium|large"}   {"op":"shot_size", "value":0.25–1} (the screenshot smaller on the same background: more space around it)
  {"op":"shadow", "enabled":bool, "amount":0–100}
  {"op":"window_frame", "value":"auto|always|off"}   {"op":"fit_to_window", "enabled":bool}   {"op":"auto_balance", "enabled":bool}
  {"op":"crop", "target":… or "value":"none", "margin":points}
  {"op":"device", "value":"laptop|phone|tablet|none", "status_bar":"auto|on|off", "scroll":0-1}
     (MacBook, iPhone, iPad; status_bar is the iPhone's: Auto adds a status bar and home indicator round shots that aren't real iPhone screenshots. iPhone needs a tall phone screenshot, iPad a roughly 4:3 one, MacBook a landscape desktop shot (width ÷ height ≥ 1.25); a misfit is refused with the device that fits)
  {"op":"mockup_3d", "enabled":bool, "perspective":0–100, "tilt":-30…30, "angle":-45…45, "rotate":-20…20}
  {"op":"position", "x":points, "y":points} or {"op":"position", "value":"center"}   moves the screenshot on its background

Preset names, fonts and formats: pixoranda_status.)";

// Without a description the key is left out, so property("string") gives just {"type": "string"}.
Json property(const char* type, const char* description = nullptr)
{
    Json value { { "type", type } };
    if (description)
        value["description"] = description;
    return value;
}

// The type is string in every case, so the values can't be numbers or booleans. choice({"png",
// "pdf"}) gives {"type": "string", "enum": ["png", "pdf"]}.
Json choice(std::initializer_list<const char*> values, const char* description = nullptr)
{
    Json value = property("string", description);
    value["enum"] = Json::array();
    for (const char* entry : values)
        value["enum"].push_back(entry);
    return value;
}

// Only the type of the items is fixed, never how many there are. A rect made with list("number",
// …) would accept three numbers as far as the schema goes; that it takes four is told in the
// description alone.
Json list(const char* items, const char* description)
{
    Json value = property("array", description);
    value["items"] = Json { { "type", items } };
    return value;
}

// The required names are not compared with the properties. A misspelled one would demand an
// argument that the schema doesn't describe, so both lists must be edited together.
Json schema(std::initializer_list<std::pair<const char*, Json>> properties, std::initializer_list<const char*> required = {})
{
    // Starts as an explicit object so that a tool without arguments gets "properties": {} and not
    // null.
    Json object = Json::object();
    // The elements of an initializer list are const, so each value is copied here, not moved. If a
    // name came twice, the later value would replace the earlier one.
    for (const auto& [name, value] : properties)
        object[name] = value;
    Json result { { "type", "object" }, { "properties", std::move(object) } };
    // The key appears only when something is required: early drafts of JSON Schema don't allow an
    // empty "required" array.
    if (required.size() > 0)
        result["required"] = Json::array();
    for (const char* name : required)
        result["required"].push_back(name);
    return result;
}

}

// Compares the whole name, case included, and returns a copy of the text. The names are those of
// the catalogue's table, which calls this once for each entry.
std::string toolDescription(std::string_view name)
{
    if (name == "pixoranda_capture")
        return captureDescription;
    if (name == "pixoranda_list_windows")
        return "Lists the app windows and displays that can be captured.";
    if (name == "pixoranda_inspect")
        return "Returns the interface elements detected in a capture (Accessibility): id, type, role, label, text, rect "
               "in capture pixels, source, confidence; plus sensitive places. Filter with query (text), role or region "
               "to keep it short.";
    if (name == "pixoranda_apply_operations")
        return applyDescription;
    if (name == "pixoranda_preview")
        return "Returns the finished picture of a revision (default: the latest) and the list of revisions, or with "
               "region a zoomed part of the raw capture.";
    // The consent rule lives in this wording; the schema can't express it. It goes with the
    // catalogue's table, where this is the one tool marked destructive.
    if (name == "pixoranda_export")
        return "Saves the finished picture to a file on the user's computer. Only call when the user asks or approves. "
               "Fails if the file exists unless overwrite is true (ask the user first).";
    if (name == "pixoranda_recent_images")
        return "Lists the newest image files in Desktop, Downloads, Pictures, Documents and the screenshots folder "
               "(e.g. the user's last screenshot).";
    if (name == "pixoranda_open_image")
        return "Opens an existing image file (from the allowed folders) as a new session to decorate. It has no "
               "element info: place marks by position.";
    if (name == "pixoranda_status")
        return "Checks Pixoranda for real (permissions, capture, editing, rendering, export) and lists fonts, "
               "background presets and export formats.";
    // An unknown name is no error: the caller gets an empty string, and a tool added to the table
    // without a branch here would be listed with no description.
    return {};
}

// Each branch builds the schema for one tool. Ranges and defaults are written as prose in the
// descriptions, not as "minimum", "maximum" or "default", so a host that validates by the schema
// alone lets values outside them through.
Json toolInputSchema(std::string_view name)
{
    // Nothing is required, so a call with no arguments fits and means the default target,
    // front_window. Which of the other arguments belongs to which target is said only in their
    // descriptions: a "region" target without "rect" still fits the schema.
    if (name == "pixoranda_capture")
        return schema({
            { "target", choice({ "front_window", "window", "screen", "display", "region", "select", "desktop_mobile" }) },
            { "app", property("string", "For window: part of the app name, e.g. \"Safari\".") },
            { "title", property("string", "For window: part of the window title.") },
            { "window_id", property("integer", "For window or desktop_mobile: from pixoranda_list_windows.") },
            { "display", property("integer", "For display: 0 is the main display.") },
            { "rect", list("number", "For region: [x, y, width, height] in screen points.") },
        });
    // The limit is a plain integer here: 500 fits the schema although the text gives 300 as the
    // maximum.
    if (name == "pixoranda_inspect")
        return schema({
                          { "shot_id", property("string") },
                          { "query", property("string", "Only elements whose label or text contains this.") },
                          { "role", property("string", "e.g. button, text field, link, tab.") },
                          { "region", list("number", "[x, y, w, h] in capture pixels.") },
                          { "limit", property("integer", "Default 80, max 300.") },
                      },
            { "shot_id" });
    // Both the capture and the operations must be given, but an empty array of operations
    // satisfies the schema, as no minimum length is set.
    if (name == "pixoranda_apply_operations")
        return schema({
                          { "shot_id", property("string") },
                          { "operations", list("object", "See the tool description.") },
                          { "base_revision", property("string", "Revision to start from (default: the latest).") },
                          { "preview",
                              choice({ "auto", "small", "full", "none" },
                                  "auto (default): a small picture when something could look off (text, free "
                                  "positions, blur, background, failures), none when every mark sits on a detected "
                                  "element. full: 1568 px.") },
                      },
            { "shot_id", "operations" });
    // Giving "region" changes what comes back: a part of the raw capture, without the edits, where
    // the call otherwise returns the finished picture of a revision.
    if (name == "pixoranda_preview")
        return schema({
                          { "shot_id", property("string") },
                          { "revision_id", property("string") },
                          { "max_size", property("integer", "Longest side in pixels, 256–2400 (default 1200).") },
                          { "region",
                              list("number",
                                  "Zoom: [x, y, w, h] in capture pixels; returns that part of the raw capture, "
                                  "sharper, for placing marks exactly.") },
                      },
            { "shot_id" });
    // Only the capture is required; format, folder and file name may all be left out. Quality is a
    // number and not an integer, so 82.5 fits. "overwrite" has no description of its own, because
    // the tool's description states its rule.
    if (name == "pixoranda_export")
        return schema({
                          { "shot_id", property("string") },
                          { "revision_id", property("string") },
                          { "format", choice({ "png", "jpeg", "heic", "avif", "gif", "tiff", "bmp", "pdf", "svg" }) },
                          { "folder", choice({ "desktop", "downloads", "pictures", "documents" }) },
                          { "subfolder", property("string") },
                          { "filename", property("string") },
                          { "retina", property("boolean", "Full resolution (default true) or 1×.") },
                          { "quality", property("number", "10–100 for jpeg/heic/avif (default 90).") },
                          { "transparent", property("boolean", "Keep rounded transparent corners (default true).") },
                          { "overwrite", property("boolean") },
                      },
            { "shot_id" });
    if (name == "pixoranda_recent_images")
        return schema({ { "limit", property("integer") } });
    // The schema takes any string as the path; that it must lie in one of the allowed folders is
    // said in the tool's description.
    if (name == "pixoranda_open_image")
        return schema({ { "path", property("string") } }, { "path" });
    // Gives {"type": "object", "properties": {}}. Unknown arguments aren't ruled out, since no
    // schema here sets "additionalProperties".
    if (name == "pixoranda_list_windows" || name == "pixoranda_status")
        return schema({});
    // An unknown name gives null, which differs from the empty object schema of a tool that takes
    // no arguments. A new tool therefore needs a branch here even when it has none.
    return {};
}

}
