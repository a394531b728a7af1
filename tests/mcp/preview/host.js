// A fake host for the preview page: each scenario runs the page in its own sandboxed frame, answers
// the page's requests as the scenario says (its times count from the page's first message), and records what the page sent and what it showed.
// When every scenario is done the records are written into the document as one URI-encoded JSON
// text, for the test to read from the dumped DOM. PAGE is set before this script runs.
"use strict";
var results = { scenarios: {} };
var running = 0;
window.pwned = false;

function finishAll() {
  results.pwned = window.pwned;
  var out = document.createElement("pre");
  out.id = "results";
  out.textContent = encodeURIComponent(JSON.stringify(results));
  document.body.appendChild(out);
}

function visible(node) { return !!node && node.getClientRects().length > 0; }

function snapshotOf(frame) {
  var doc = frame.contentDocument;
  var app = doc.getElementById("app");
  var all = function (selector) { return Array.prototype.slice.call(doc.querySelectorAll(selector)); };
  var details = doc.querySelector("details");
  var status = doc.querySelector(".status");
  var full = doc.querySelector(".full");
  var save = doc.querySelector(".save");
  return {
    text: app.innerText,
    images: all("img").map(function (img) { return img.getAttribute("src").slice(0, 23); }),
    buttons: all("button").filter(visible).map(function (button) { return button.textContent; }),
    disabled: all("button").filter(function (button) { return button.disabled; }).map(function (button) { return button.textContent; }),
    details: details ? { open: details.open, summary: details.querySelector("summary").textContent } : null,
    failedSteps: all("li.failed").map(function (item) { return item.textContent; }),
    fullVisible: visible(full),
    fullscreen: doc.body.classList.contains("fullscreen"),
    saveVisible: visible(save),
    formats: all(".save select:first-of-type option").map(function (option) { return option.textContent + "=" + option.value; }),
    status: status ? { text: status.textContent, className: status.className } : null,
    width: Math.ceil(doc.documentElement.scrollWidth),
    height: Math.ceil(doc.documentElement.getBoundingClientRect().height)
  };
}

function scenario(name, script) {
  running++;
  var frame = document.createElement("iframe");
  frame.id = name;
  frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
  frame.style.width = "480px";
  frame.style.height = "700px";
  document.body.appendChild(frame);
  var record = { sent: [], snapshots: {} };
  results.scenarios[name] = record;
  var start = null;
  var answers = {};
  var h = {
    frame: frame,
    // fn(params) gives the reply's result, {error: …} for an error reply, or undefined for none.
    answer: function (method, fn) { answers[method] = fn; },
    post: function (message) { frame.contentWindow.postMessage(message, "*"); },
    result: function (result) { h.post({ jsonrpc: "2.0", method: "ui/notifications/tool-result", params: result }); },
    at: function (ms, fn) {
      setTimeout(function () {
        try { fn(); } catch (error) { record.error = String(error); }
      }, ms);
    },
    snapshot: function (label) { record.snapshots[label] = snapshotOf(frame); },
    click: function (selector) { frame.contentDocument.querySelector(selector).click(); },
    choose: function (selector, value) { frame.contentDocument.querySelector(selector).value = value; },
    done: function () {
      running--;
      if (running === 0) finishAll();
    }
  };
  window.addEventListener("message", function (event) {
    if (event.source !== frame.contentWindow) return;
    var message = event.data;
    // The scenario's clock starts with the page's first message: it is listening from then on.
    if (start === null) {
      start = performance.now();
      script(h);
    }
    record.sent.push({ t: Math.round(performance.now() - start), message: message });
    var answer = message && message.method !== undefined && message.id !== undefined ? answers[message.method] : null;
    if (!answer) return;
    var reply = answer(message.params);
    if (reply === undefined) return;
    setTimeout(function () {
      h.post(reply && reply.error ? { jsonrpc: "2.0", id: message.id, error: reply.error }
                                  : { jsonrpc: "2.0", id: message.id, result: reply });
    }, 10);
  });
  frame.srcdoc = PAGE;
}

function textItem(facts) { return { type: "text", text: typeof facts === "string" ? facts : JSON.stringify(facts) }; }
function imageItem(data, mimeType) {
  var item = { type: "image", data: data || PNG };
  if (mimeType) item.mimeType = mimeType;
  return item;
}
