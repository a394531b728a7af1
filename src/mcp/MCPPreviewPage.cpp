/*
 * Supplies a self-contained HTML page, style and script included, that shows a tool's result
 * inside a host's window. The script introduces itself with ui/initialize and takes the host's
 * display modes and its ability to call tools from the reply. A tool-result message then clears
 * the page and rebuilds it from the picture and the JSON facts in the result's content. Saving
 * goes back the same way, as a tools/call request whose reply fills the status line. Changes in
 * layout are followed by a size report, so that the host can fit its frame to the content.
 */
#include "mcp/MCPPreviewResource.h"

namespace pixoranda {

// The page speaks to its host only through postMessage with the parent window. Everything it shows
// from a tool result is set as text, never parsed as markup, and pictures are shown only from PNG
// or JPEG data: a result may quote whatever an application on screen displayed.
std::string_view previewPageTemplate()
{
    // Each request stores its callback under a new id, and the entry is removed before the
    // callback runs, so a second reply with that id is ignored. The initialized notice goes out on
    // the reply to ui/initialize or after 1500 ms, whichever is first, and a flag keeps it from
    // going twice. Whether the host can call tools is read while a result is being built: one that
    // arrives before that reply gets no Download button. A cancel notice counts only until
    // something has been shown; after that it would wipe a result.
    static constexpr std::string_view page = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Pixoranda preview</title>
<style>
:root { color-scheme: light dark; --accent: #0A6CF5; --text: #1d1d1f; --muted: #6e6e73; --line: rgba(0, 0, 0, 0.12);
  --panel: rgba(0, 0, 0, 0.03); --ok: #1a7f37; --error: #d1242f; }
@media (prefers-color-scheme: dark) {
  :root { --text: #f2f2f7; --muted: #a1a1a6; --line: rgba(255, 255, 255, 0.16); --panel: rgba(255, 255, 255, 0.05);
    --ok: #3fb950; --error: #ff7b72; }
}
[hidden] { display: none !important; }
html, body { margin: 0; padding: 0; background: transparent; }
body { font: 13px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: var(--text); }
#app { padding: 1px; }
.frame { border: 1px solid var(--line); border-radius: 10px; background: var(--panel); overflow: hidden;
  display: flex; justify-content: center; }
.frame img { display: block; max-width: 100%; max-height: 340px; border-radius: 9px; cursor: zoom-in; }
.message { border: 1px solid var(--line); border-radius: 10px; background: var(--panel); padding: 10px 12px;
  white-space: pre-wrap; overflow-wrap: anywhere; }
.bar { display: flex; flex-wrap: wrap; align-items: center; gap: 4px 10px; margin-top: 6px; color: var(--muted); }
.brand { display: inline-flex; align-items: center; gap: 5px; color: var(--text); font-weight: 600; }
.brand svg { width: 16px; height: 16px; display: block; }
.spacer { flex: 1; }
button, select { font: inherit; color: inherit; }
button { border: 1px solid var(--line); border-radius: 6px; background: var(--panel); padding: 2px 10px; cursor: pointer; }
button:disabled { opacity: 0.5; cursor: default; }
.download { color: var(--accent); border-color: var(--accent); }
.save { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; margin-top: 6px; padding: 8px 10px;
  border: 1px solid var(--line); border-radius: 10px; background: var(--panel); }
.save .primary { background: var(--accent); border-color: var(--accent); color: #fff; }
.status { overflow-wrap: anywhere; }
.status.ok { color: var(--ok); }
.status.error { color: var(--error); }
details { margin-top: 6px; padding: 6px 10px; border: 1px solid var(--line); border-radius: 10px; background: var(--panel); }
summary { cursor: pointer; }
details ol { margin: 4px 0 0; padding-left: 20px; }
details li { overflow-wrap: anywhere; }
details li.failed { color: var(--error); }
.full { margin-top: 6px; position: relative; }
.full img { display: block; width: 100%; border-radius: 10px; cursor: zoom-out; }
.full .close { position: absolute; top: 8px; right: 8px; }
body.fullscreen .full { position: fixed; inset: 0; margin: 0; z-index: 10; display: flex; align-items: center;
  justify-content: center; background: rgba(0, 0, 0, 0.92); }
body.fullscreen .full img { width: auto; max-width: 100%; max-height: 100%; border-radius: 0; }
body.fullscreen .full .close { top: 12px; right: 12px; color: #fff; background: rgba(255, 255, 255, 0.15); }
</style>
</head>
<body>
<div id="app"><div class="message">Waiting for Pixoranda…</div></div>
<script>
(function () {
  "use strict";
  var LOGO = "__PIXORANDA_LOGO__";
  var FORMATS = ["png", "jpeg", "heic", "avif", "gif", "tiff", "bmp", "pdf", "svg"];
  var FOLDERS = [["desktop", "Desktop"], ["downloads", "Downloads"], ["pictures", "Pictures"], ["documents", "Documents"]];
  var PICTURE_TYPES = ["image/png", "image/jpeg"];
  var app = document.getElementById("app");
  var nextId = 1;
  var pending = new Map();
  var hostModes = [];
  var displayMode = "inline";
  var fullView = null;
  var initialized = false;
  var canCallTools = false; // the host passes tools/call on to the server: saving needs it
  var showing = false;      // a result (or the end of the call) is on screen, not the waiting line

  function send(message) {
    message.jsonrpc = "2.0";
    window.parent.postMessage(message, "*");
  }
  function request(method, params, answered) {
    var id = nextId++;
    pending.set(id, answered);
    send({ id: id, method: method, params: params });
  }
  function notify(method, params) { send({ method: method, params: params }); }

  function reportSize() {
    var root = document.documentElement;
    notify("ui/notifications/size-changed", {
      width: Math.ceil(root.scrollWidth), height: Math.ceil(root.getBoundingClientRect().height)
    });
  }
  function markInitialized() {
    if (initialized) return;
    initialized = true;
    notify("ui/notifications/initialized", {});
    reportSize();
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function isText(value) { return typeof value === "string" && value !== ""; }

  function setDisplayMode(mode) {
    displayMode = mode;
    document.body.classList.toggle("fullscreen", mode === "fullscreen");
    if (fullView) fullView.hidden = mode !== "fullscreen";
    reportSize();
  }
  function applyHostCapabilities(capabilities) {
    canCallTools = !!capabilities && typeof capabilities === "object" && !!capabilities.serverTools &&
      typeof capabilities.serverTools === "object";
  }
  function applyHostContext(context) {
    if (!context || typeof context !== "object") return;
    if (Array.isArray(context.availableDisplayModes))
      hostModes = context.availableDisplayModes.filter(function (mode) { return typeof mode === "string"; });
    if (typeof context.displayMode === "string") setDisplayMode(context.displayMode);
  }

  function openFullView() {
    if (!fullView) return;
    if (hostModes.indexOf("fullscreen") < 0) {
      fullView.hidden = false;
      reportSize();
      return;
    }
    request("ui/request-display-mode", { mode: "fullscreen" }, function (reply) {
      if (reply.result && reply.result.mode === "fullscreen") {
        setDisplayMode("fullscreen");
      } else if (fullView) {
        fullView.hidden = false;
        reportSize();
      }
    });
  }
  function closeFullView() {
    if (displayMode === "fullscreen") {
      request("ui/request-display-mode", { mode: "inline" }, function () { setDisplayMode("inline"); });
      return;
    }
    if (fullView) fullView.hidden = true;
    reportSize();
  }

  // Only PNG and JPEG pictures in base64: anything else a result names is not shown.
  function pictureSource(item) {
    if (!item || typeof item.data !== "string") return null;
    var type = typeof item.mimeType === "string" ? item.mimeType.toLowerCase() : "image/png";
    if (PICTURE_TYPES.indexOf(type) < 0) return null;
    var data = item.data.replace(/\s+/g, "");
    if (!/^[A-Za-z0-9+\/]+={0,2}$/.test(data)) return null;
    return "data:" + type + ";base64," + data;
  }
  function firstOfType(content, type) {
    for (var i = 0; i < content.length; i++)
      if (content[i] && content[i].type === type) return content[i];
    return null;
  }
  function resultFacts(textItem) {
    if (!textItem || typeof textItem.text !== "string") return {};
    try {
      var parsed = JSON.parse(textItem.text);
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) return parsed;
    } catch (error) { }
    return { message: textItem.text };
  }
  function two(number) { return (number < 10 ? "0" : "") + number; }
  // The export tool takes everything after the last dot for an extension: the format goes last so
  // the seconds stay in the name.
  function downloadName(format) {
    var now = new Date();
    return "Pixoranda " + now.getFullYear() + "-" + two(now.getMonth() + 1) + "-" + two(now.getDate()) + " at " +
      two(now.getHours()) + "." + two(now.getMinutes()) + "." + two(now.getSeconds()) + "." + format;
  }

  function logo() {
    var holder = element("span", "brand");
    var mark = element("span");
    mark.innerHTML = LOGO; // the page's own drawing, never text from a result
    holder.appendChild(mark);
    holder.appendChild(element("span", "", "Pixoranda"));
    return holder;
  }

  function saveBox(facts) {
    var box = element("div", "save");
    box.hidden = true;
    var format = element("select");
    FORMATS.forEach(function (name) {
      var option = element("option", "", name.toUpperCase());
      option.value = name;
      format.appendChild(option);
    });
    var folder = element("select");
    FOLDERS.forEach(function (pair) {
      var option = element("option", "", pair[1]);
      option.value = pair[0];
      folder.appendChild(option);
    });
    var save = element("button", "primary", "Save");
    var status = element("span", "status");
    save.addEventListener("click", function () {
      save.disabled = true;
      status.className = "status";
      status.textContent = "Saving…";
      reportSize();
      var args = { shot_id: facts.shot_id, format: format.value, folder: folder.value, filename: downloadName(format.value) };
      if (isText(facts.revision_id)) args.revision_id = facts.revision_id;
      request("tools/call", { name: "pixoranda_export", arguments: args }, function (reply) {
        save.disabled = false;
        var result = reply.result && typeof reply.result === "object" ? reply.result : null;
        var text = result && Array.isArray(result.content) ? firstOfType(result.content, "text") : null;
        text = text && typeof text.text === "string" ? text.text : "";
        if (reply.error || !result || result.isError) {
          status.className = "status error";
          var message = reply.error && isText(reply.error.message) ? reply.error.message : text;
          status.textContent = message || "Couldn't save.";
        } else {
          var path = null;
          try { path = JSON.parse(text).path; } catch (error) { }
          status.className = "status ok";
          status.textContent = "Saved: " + (isText(path) ? path : "done");
        }
        reportSize();
      });
    });
    box.appendChild(format);
    box.appendChild(element("span", "", "to"));
    box.appendChild(folder);
    box.appendChild(save);
    box.appendChild(status);
    return box;
  }

  function stepList(steps) {
    var section = element("details");
    section.open = steps.length <= 6;
    section.appendChild(element("summary", "", "What changed (" + steps.length + ")"));
    var list = element("ol");
    steps.forEach(function (step) {
      list.appendChild(element("li", step.indexOf("✗") === 0 ? "failed" : "", step));
    });
    section.appendChild(list);
    section.addEventListener("toggle", reportSize);
    return section;
  }

  function clear() {
    while (app.firstChild) app.removeChild(app.firstChild);
    fullView = null;
    showing = true;
  }
  // A call the host gave up on will bring no result: say so instead of waiting on.
  function showCancelled() {
    if (showing) return;
    clear();
    app.appendChild(element("div", "message", "The call was cancelled: nothing to show."));
    reportSize();
  }

  function showResult(result) {
    if (!result || typeof result !== "object") return;
    var content = Array.isArray(result.content) ? result.content : [];
    if (content.length === 0 && !result.isError) return;
    var facts = resultFacts(firstOfType(content, "text"));
    var source = pictureSource(firstOfType(content, "image"));
    // The preview tool gives the zoomed region as [x, y, width, height].
    var zoom = Array.isArray(facts.zoom_of_capture) || facts.zoom_of_capture === true;

    clear();
    if (source) {
      var frame = element("div", "frame");
      var picture = element("img");
      picture.alt = "Screenshot";
      picture.addEventListener("load", reportSize);
      picture.addEventListener("click", openFullView);
      picture.src = source;
      frame.appendChild(picture);
      app.appendChild(frame);
      fullView = element("div", "full");
      fullView.hidden = displayMode !== "fullscreen";
      var close = element("button", "close", "Close");
      var large = element("img");
      large.alt = "Screenshot, full size";
      large.src = source;
      close.addEventListener("click", closeFullView);
      large.addEventListener("click", closeFullView);
      fullView.appendChild(large);
      fullView.appendChild(close);
      app.appendChild(fullView);
    } else {
      var note = [facts.preview_note, facts.message, facts.note].filter(isText)[0];
      app.appendChild(element("div", "message",
        note || (result.isError === true ? "Pixoranda couldn't do that." : "No picture in this step.")));
    }

    var bar = element("div", "bar");
    bar.appendChild(logo());
    if (zoom) {
      bar.appendChild(element("span", "", "Zoomed part of the capture"));
    } else if (facts.status === "Captured" || (typeof facts.status === "string" && facts.status.indexOf("Opened") === 0)) {
      bar.appendChild(element("span", "", "Captured" + (isText(facts.app) ? " · " + facts.app : "")));
    }
    if (typeof facts.applied === "number") {
      var edits = facts.applied + (facts.applied === 1 ? " edit" : " edits");
      if (typeof facts.failed === "number" && facts.failed !== 0) edits += ", " + facts.failed + " failed";
      bar.appendChild(element("span", "", edits));
    }
    if (source) bar.appendChild(element("span", "", "Click to view full size"));
    app.appendChild(bar);
    if (canCallTools && isText(facts.shot_id) && !zoom && result.isError !== true) {
      bar.appendChild(element("span", "spacer"));
      var download = element("button", "download", "Download…");
      var box = saveBox(facts);
      download.addEventListener("click", function () {
        box.hidden = !box.hidden;
        reportSize();
      });
      bar.appendChild(download);
      app.appendChild(box);
    }
    var steps = Array.isArray(facts.steps) ? facts.steps.filter(function (step) { return typeof step === "string"; }) : [];
    if (steps.length > 0) app.appendChild(stepList(steps));
    reportSize();
  }

  window.addEventListener("message", function (event) {
    if (event.source !== window.parent) return;
    var message = event.data;
    if (!message || typeof message !== "object" || message.jsonrpc !== "2.0") return;
    var hasId = message.id !== undefined && message.id !== null;
    if (hasId && message.method === undefined) {
      var answered = pending.get(message.id);
      if (!answered) return;
      pending.delete(message.id);
      answered(message);
      return;
    }
    if (message.method === "ui/notifications/tool-result") {
      showResult(message.params);
    } else if (message.method === "ui/notifications/tool-cancelled") {
      showCancelled();
    } else if (message.method === "ui/notifications/host-context-changed") {
      applyHostContext(message.params);
    } else if ((message.method === "ping" || message.method === "ui/resource-teardown") && hasId) {
      send({ id: message.id, result: {} });
    }
  });
  window.addEventListener("resize", reportSize);

  request("ui/initialize", {
    protocolVersion: "2026-01-26",
    appInfo: { name: "Pixoranda preview", version: "5" },
    appCapabilities: { availableDisplayModes: ["inline", "fullscreen"] }
  }, function (reply) {
    if (reply.result) {
      applyHostCapabilities(reply.result.hostCapabilities);
      applyHostContext(reply.result.hostContext);
    }
    markInitialized();
  });
  // Some hosts answer slowly, or never.
  setTimeout(markInitialized, 1500);
})();
</script>
</body>
</html>
)PAGE";
    // The view points at a static array, so it stays valid for the life of the program, but it is
    // read-only: filling in the logo placeholder takes a copy. The placeholder stands inside a
    // double-quoted script string that later goes to innerHTML, so its replacement must be markup
    // with double quotes, backslashes and line breaks escaped, and must not contain a closing
    // script tag, which would end the script early.
    return page;
}

}
