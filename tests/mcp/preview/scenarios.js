// The scenarios the page test checks, each in its own frame. Each step waits for the page's own
// answer to the one before (its size report, a request, a ping's answer). PNG (a small picture)
// and REAL_RESULT (a capture tool's result) are set by the test.
"use strict";
var PAYLOAD = "<img src=x onerror=\"parent.pwned=true\">";
// A host that passes the page's tool calls on to the server, as saving needs.
var WITH_TOOLS = { hostCapabilities: { serverTools: {} } };

scenario("answered", function (h) {
  // Waits out the page's own 1.5 s timer, which must not initialise a second time.
  h.at(2500, h.done);
}, { fromFirstMessage: true, markReplies: true, hostContext: { availableDisplayModes: ["inline"], displayMode: "inline" } });

// The page with one line before its script that notes when it starts, on the page's own clock.
scenario("silent", function (h) {
  h.on("ui/notifications/initialized", function () { h.sizeReport(h.done); });
}, { fromFirstMessage: true, page: PAGE.replace("<script>", "<script>window.startedAt = performance.now();<\/script>\n<script>") });

scenario("sixSteps", function (h) {
  h.show({ content: [textItem({ status: "Captured", app: "Files", shot_id: "shot-1", revision_id: "r2", applied: 1, failed: 2,
    steps: ["✓ Box around Save", "✗ Arrow: no such element", "✓ 3", "✓ 4", "✓ 5", "✓ 6"] }), imageItem()] }, function () {
    h.snapshot("shown");
    h.done();
  });
}, WITH_TOOLS);

scenario("sevenSteps", function (h) {
  h.show({ content: [textItem({ status: "Opened screenshot.png", app: "Viewer", shot_id: "shot-2", applied: 3, failed: 0,
    steps: ["a", "b", "c", "d", "e", "f", "g"] }), imageItem()] }, function () {
    h.snapshot("shown");
    h.sizeReport(function () { h.snapshot("opened"); h.done(); });
    h.click("summary");
  });
});

scenario("errorWithoutPicture", function (h) {
  h.show({ content: [textItem({ shot_id: "shot-3" })], isError: true }, function () { h.snapshot("shown"); h.done(); });
}, WITH_TOOLS);

scenario("messageOrder", function (h) {
  var results = [
    { content: [textItem({ preview_note: "the preview note", message: "the message", note: "the note" })] },
    { content: [textItem({ message: "the message", note: "the note" })] },
    { content: [textItem({ note: "the note" })] },
    { content: [textItem("Plain words, not JSON.")] },
    { content: [textItem({ status: "Done" })] },
    { content: [textItem({ message: "the message" })], isError: true },
    { content: [textItem({})], isError: true }
  ];
  function showFrom(i) {
    if (i === results.length) {
      // Empty results change nothing and report nothing: the ping's answer says they were handled.
      h.result({ content: [] });
      h.result(null);
      h.flush(function () { h.snapshot("afterEmpty"); h.done(); });
      return;
    }
    h.show(results[i], function () { h.snapshot(String(i)); showFrom(i + 1); });
  }
  showFrom(0);
});

// The preview tool names the zoomed region as a list; true is taken as a zoom as well.
scenario("zoom", function (h) {
  h.show({ content: [textItem({ zoom_of_capture: true, status: "Captured", shot_id: "shot-4" }), imageItem()] }, function () {
    h.snapshot("shown");
    h.show({ content: [textItem({ zoom_of_capture: [10, 20, 40, 30], shot_id: "shot-4" }), imageItem()] }, function () {
      h.snapshot("region");
      h.done();
    });
  });
}, WITH_TOOLS);

// Without tool calls through the host there is no saving, so no "Download…".
scenario("withoutServerTools", function (h) {
  h.show({ content: [textItem({ status: "Captured", shot_id: "shot-10" }), imageItem()] }, function () {
    h.snapshot("shown");
    h.done();
  });
}, { hostCapabilities: { openLinks: {}, serverTools: null }, hostContext: { displayMode: "inline" } });

// A cancelled call ends the wait; one that was cancelled after its result keeps the result.
scenario("cancelled", function (h) {
  h.sizeReport(function () {
    h.snapshot("cancelled");
    h.show({ content: [textItem({ status: "Captured", shot_id: "shot-11" }), imageItem()] }, function () {
      h.post({ jsonrpc: "2.0", method: "ui/notifications/tool-cancelled", params: {} });
      h.flush(function () { h.snapshot("afterResult"); h.done(); });
    });
  });
  h.post({ jsonrpc: "2.0", method: "ui/notifications/tool-cancelled", params: { reason: "user action" } });
}, WITH_TOOLS);

scenario("markupAsText", function (h) {
  h.answer("tools/call", function () { return { content: [textItem({ path: PAYLOAD })] }; });
  h.show({ content: [textItem({ status: "Captured", app: PAYLOAD, note: PAYLOAD, shot_id: "shot-5", steps: [PAYLOAD] })] },
    function () {
      h.afterReply("tools/call", function () { h.snapshot("shown"); h.done(); });
      h.click(".download");
      h.click(".save .primary");
    });
}, WITH_TOOLS);

scenario("forged", function (h) {
  // The sibling tells the host once it has posted its forged result; a ping after that reaches the
  // page after the forgery, so its answer means the forgery was handled (and ignored).
  window.addEventListener("message", function (event) {
    if (event.data !== "forged-sent") return;
    h.flush(function () { h.snapshot("after"); h.done(); });
  });
  var sibling = document.createElement("iframe");
  sibling.setAttribute("sandbox", "allow-scripts allow-same-origin");
  sibling.srcdoc = "<script>parent.document.getElementById('forged').contentWindow.postMessage({jsonrpc: '2.0', " +
    "method: 'ui/notifications/tool-result', params: {content: [{type: 'text', text: '{\"message\": \"forged\"}'}]}}, '*');" +
    "parent.postMessage('forged-sent', '*');<\/script>";
  // The host itself, in another protocol version: ignored as well.
  h.post({ jsonrpc: "1.0", method: "ui/notifications/tool-result", params: { content: [textItem({ message: "old" })] } });
  document.body.appendChild(sibling);
});

scenario("refusedPictures", function (h) {
  var results = [
    { content: [textItem({ shot_id: "s" }), imageItem(btoa("<script>parent.pwned=true<\/script>"), "text/html")] },
    { content: [textItem({ shot_id: "s" }), imageItem(btoa("<svg onload=\"parent.pwned=true\"/>"), "image/svg+xml")] },
    { content: [textItem({ shot_id: "s" }), imageItem("not base64 \"><img src=x onerror=parent.pwned=true>", "image/png")] },
    { content: [textItem({ shot_id: "s" }), imageItem(undefined, "image/JPEG")] }
  ];
  function showFrom(i) {
    if (i === results.length) {
      h.done();
      return;
    }
    h.show(results[i], function () { h.snapshot(String(i)); showFrom(i + 1); });
  }
  showFrom(0);
});

scenario("save", function (h) {
  var replies = [
    { content: [textItem({ path: "/home/someone/Pictures/Pixoranda.jpg", format: "jpeg" })] },
    { error: { code: -32000, message: "Pixoranda isn't running." } },
    { content: [textItem("The file already exists.")], isError: true },
    { content: [], isError: true }
  ];
  var labels = ["saved", "rpcError", "toolError", "bare"];
  var calls = 0;
  h.answer("tools/call", function () { return replies[calls++]; });
  function saveAgain(i) {
    if (i === labels.length) {
      h.done();
      return;
    }
    h.afterReply("tools/call", function () { h.snapshot(labels[i]); saveAgain(i + 1); });
    h.click(".save .primary");
    if (i === 0) h.snapshot("saving");
  }
  h.show({ content: [textItem({ status: "Captured", shot_id: "shot-9", revision_id: "r3" }), imageItem()] }, function () {
    h.snapshot("before");
    h.click(".download");
    h.snapshot("box");
    h.choose(".save select:first-of-type", "jpeg");
    h.choose(".save select:last-of-type", "pictures");
    saveAgain(0);
  });
}, WITH_TOOLS);

scenario("pingAndTeardown", function (h) {
  h.post({ jsonrpc: "2.0", id: 77, method: "ping" });
  h.post({ jsonrpc: "2.0", id: "t-1", method: "ui/resource-teardown", params: {} });
  h.post({ jsonrpc: "2.0", method: "ping" });
  h.flush(h.done);
});

// Opens the full view by a click on the picture and closes it with "Close", snapshotting each.
function openAndClose(h, closeSelector, withHostReplies) {
  h.show({ content: [textItem({ status: "Captured" }), imageItem()] }, function () {
    h.snapshot("before");
    var opened = function () {
      h.snapshot("open");
      var closed = function () { h.snapshot("closed"); h.done(); };
      if (withHostReplies) h.afterReply("ui/request-display-mode", closed);
      else h.sizeReport(closed);
      h.click(closeSelector);
    };
    if (withHostReplies) h.afterReply("ui/request-display-mode", opened);
    else h.sizeReport(opened);
    h.click(".frame img");
  });
}

scenario("fullscreenHost", function (h) {
  h.answer("ui/request-display-mode", function (params) { return { mode: params.mode }; });
  openAndClose(h, ".full .close", true);
}, { hostContext: { availableDisplayModes: ["inline", "fullscreen"] } });

scenario("fullscreenRefused", function (h) {
  h.answer("ui/request-display-mode", function () { return { mode: "inline" }; });
  h.show({ content: [textItem({ status: "Captured" }), imageItem()] }, function () {
    h.afterReply("ui/request-display-mode", function () { h.snapshot("open"); h.done(); });
    h.click(".frame img");
  });
}, { hostContext: { availableDisplayModes: ["inline", "fullscreen"] } });

scenario("inlineHost", function (h) {
  openAndClose(h, ".full img", false);
}, { hostContext: { availableDisplayModes: ["inline"] } });

scenario("realResult", function (h) {
  h.show(REAL_RESULT, function () { h.snapshot("shown"); h.done(); });
}, WITH_TOOLS);
