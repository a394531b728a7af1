// The scenarios the page test checks, each in its own frame, all within the dumped run's virtual
// eight seconds. PNG (a small picture) and REAL_RESULT (a capture tool's result) are set by the test.
"use strict";
var PAYLOAD = "<img src=x onerror=\"parent.pwned=true\">";

scenario("answered", function (h) {
  h.answer("ui/initialize", function () { return { hostContext: { availableDisplayModes: ["inline"], displayMode: "inline" } }; });
  h.at(2500, h.done);
});

scenario("silent", function (h) { h.at(2500, h.done); });

scenario("sixSteps", function (h) {
  h.at(100, function () {
    h.result({ content: [textItem({ status: "Captured", app: "Files", shot_id: "shot-1", revision_id: "r2", applied: 1, failed: 2,
      steps: ["✓ Box around Save", "✗ Arrow: no such element", "✓ 3", "✓ 4", "✓ 5", "✓ 6"] }), imageItem()] });
  });
  h.at(400, function () { h.snapshot("shown"); h.done(); });
});

scenario("sevenSteps", function (h) {
  h.at(100, function () {
    h.result({ content: [textItem({ status: "Opened screenshot.png", app: "Viewer", shot_id: "shot-2", applied: 3, failed: 0,
      steps: ["a", "b", "c", "d", "e", "f", "g"] }), imageItem()] });
  });
  h.at(400, function () { h.snapshot("shown"); h.click("summary"); });
  h.at(600, function () { h.snapshot("opened"); h.done(); });
});

scenario("errorWithoutPicture", function (h) {
  h.at(100, function () { h.result({ content: [textItem({ shot_id: "shot-3" })], isError: true }); });
  h.at(300, function () { h.snapshot("shown"); h.done(); });
});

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
  results.forEach(function (result, i) {
    h.at(100 + i * 100, function () { h.result(result); });
    h.at(150 + i * 100, function () { h.snapshot(String(i)); });
  });
  h.at(100 + results.length * 100, function () { h.result({ content: [] }); h.result(null); });
  h.at(200 + results.length * 100, function () { h.snapshot("afterEmpty"); h.done(); });
});

scenario("zoom", function (h) {
  h.at(100, function () {
    h.result({ content: [textItem({ zoom_of_capture: true, status: "Captured", shot_id: "shot-4" }), imageItem()] });
  });
  h.at(300, function () { h.snapshot("shown"); h.done(); });
});

scenario("markupAsText", function (h) {
  h.answer("tools/call", function () { return { content: [textItem({ path: PAYLOAD })] }; });
  h.at(100, function () {
    h.result({ content: [textItem({ status: "Captured", app: PAYLOAD, note: PAYLOAD, shot_id: "shot-5", steps: [PAYLOAD] })] });
  });
  h.at(200, function () { h.click(".download"); h.click(".save .primary"); });
  h.at(500, function () { h.snapshot("shown"); h.done(); });
});

scenario("forged", function (h) {
  h.at(300, function () {
    var sibling = document.createElement("iframe");
    sibling.setAttribute("sandbox", "allow-scripts allow-same-origin");
    sibling.srcdoc = "<script>parent.document.getElementById('forged').contentWindow.postMessage({jsonrpc: '2.0', " +
      "method: 'ui/notifications/tool-result', params: {content: [{type: 'text', text: '{\"message\": \"forged\"}'}]}}, '*');<\/script>";
    document.body.appendChild(sibling);
    // The host itself, in another protocol version: ignored as well.
    h.post({ jsonrpc: "1.0", method: "ui/notifications/tool-result", params: { content: [textItem({ message: "old" })] } });
  });
  h.at(800, function () { h.snapshot("after"); h.done(); });
});

scenario("refusedPictures", function (h) {
  var results = [
    { content: [textItem({ shot_id: "s" }), imageItem(btoa("<script>parent.pwned=true<\/script>"), "text/html")] },
    { content: [textItem({ shot_id: "s" }), imageItem(btoa("<svg onload=\"parent.pwned=true\"/>"), "image/svg+xml")] },
    { content: [textItem({ shot_id: "s" }), imageItem("not base64 \"><img src=x onerror=parent.pwned=true>", "image/png")] },
    { content: [textItem({ shot_id: "s" }), imageItem(undefined, "image/JPEG")] }
  ];
  results.forEach(function (result, i) {
    h.at(100 + i * 100, function () { h.result(result); });
    h.at(150 + i * 100, function () { h.snapshot(String(i)); });
  });
  h.at(600, h.done);
});

scenario("save", function (h) {
  var replies = [
    { content: [textItem({ path: "/home/someone/Pictures/Pixoranda.jpg", format: "jpeg" })] },
    { error: { code: -32000, message: "Pixoranda isn't running." } },
    { content: [textItem("The file already exists.")], isError: true },
    { content: [], isError: true }
  ];
  var calls = 0;
  h.answer("tools/call", function () { return replies[calls++]; });
  h.at(100, function () {
    h.result({ content: [textItem({ status: "Captured", shot_id: "shot-9", revision_id: "r3" }), imageItem()] });
  });
  h.at(200, function () { h.snapshot("before"); h.click(".download"); h.snapshot("box"); });
  h.at(300, function () {
    h.choose(".save select:first-of-type", "jpeg");
    h.choose(".save select:last-of-type", "pictures");
    h.click(".save .primary");
    h.snapshot("saving");
  });
  h.at(500, function () { h.snapshot("saved"); h.click(".save .primary"); });
  h.at(700, function () { h.snapshot("rpcError"); h.click(".save .primary"); });
  h.at(900, function () { h.snapshot("toolError"); h.click(".save .primary"); });
  h.at(1100, function () { h.snapshot("bare"); h.done(); });
});

scenario("pingAndTeardown", function (h) {
  h.at(100, function () {
    h.post({ jsonrpc: "2.0", id: 77, method: "ping" });
    h.post({ jsonrpc: "2.0", id: "t-1", method: "ui/resource-teardown", params: {} });
    h.post({ jsonrpc: "2.0", method: "ping" });
  });
  h.at(400, h.done);
});

scenario("fullscreenHost", function (h) {
  h.answer("ui/initialize", function () { return { hostContext: { availableDisplayModes: ["inline", "fullscreen"] } }; });
  h.answer("ui/request-display-mode", function (params) { return { mode: params.mode }; });
  h.at(100, function () { h.result({ content: [textItem({ status: "Captured" }), imageItem()] }); });
  h.at(300, function () { h.snapshot("before"); h.click(".frame img"); });
  h.at(500, function () { h.snapshot("open"); h.click(".full .close"); });
  h.at(700, function () { h.snapshot("closed"); h.done(); });
});

scenario("fullscreenRefused", function (h) {
  h.answer("ui/initialize", function () { return { hostContext: { availableDisplayModes: ["inline", "fullscreen"] } }; });
  h.answer("ui/request-display-mode", function () { return { mode: "inline" }; });
  h.at(100, function () { h.result({ content: [textItem({ status: "Captured" }), imageItem()] }); });
  h.at(300, function () { h.click(".frame img"); });
  h.at(500, function () { h.snapshot("open"); h.done(); });
});

scenario("inlineHost", function (h) {
  h.answer("ui/initialize", function () { return { hostContext: { availableDisplayModes: ["inline"] } }; });
  h.at(100, function () { h.result({ content: [textItem({ status: "Captured" }), imageItem()] }); });
  h.at(300, function () { h.click(".frame img"); });
  h.at(400, function () { h.snapshot("open"); h.click(".full img"); });
  h.at(500, function () { h.snapshot("closed"); h.done(); });
});

scenario("realResult", function (h) {
  h.at(100, function () { h.result(REAL_RESULT); });
  h.at(400, function () { h.snapshot("shown"); h.done(); });
});
