// A fake host for the preview page: each scenario runs the page in its own sandboxed frame, answers
// the page's requests as the scenario says, and records what the page sent and what it showed.
// Scenarios move on when the page says something (a size report, a request, an answer to a ping),
// never after a fixed time, so a loaded machine only makes them slower. Times in the records count
// from the page's first message (t) and from the page's start (pageT). When every scenario is done the records are written into the
// document as one URI-encoded JSON text, for the test to read from the dumped DOM. PAGE is set
// before this script runs.
"use strict";
var results = { scenarios: {} };
var running = 0;
var finished = false;
window.pwned = false;

function finishAll() {
  if (finished) return;
  finished = true;
  results.pwned = window.pwned;
  var out = document.createElement("pre");
  out.id = "results";
  out.textContent = encodeURIComponent(JSON.stringify(results));
  document.body.appendChild(out);
}

// A page that stops answering would leave the run without results: after this long (virtual time,
// which stands still while messages are in flight) the records go out as they are, and the
// scenarios still running say where they stopped.
setTimeout(finishAll, 20000);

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

// A scenario's script starts once the page has initialised and reported its size (so that report
// is not taken for one of the script's), or with the page's first message when it tests the
// initialisation itself. options.hostContext and options.hostCapabilities, when given, are what
// the host answers to "ui/initialize" (else it never answers, and the page initialises by its own
// timer).
// options.page replaces the page. With options.markReplies, once the page has handled a reply
// (a ping sent after it is answered) the host notes how many messages the page had sent by then.
function scenario(name, script, options) {
  options = options || {};
  var fromFirstMessage = !!options.fromFirstMessage;
  running++;
  var frame = document.createElement("iframe");
  frame.id = name;
  frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
  frame.style.width = "480px";
  frame.style.height = "700px";
  document.body.appendChild(frame);
  var record = { sent: [], replies: [], handled: [], snapshots: {}, finished: false, stage: "started" };
  results.scenarios[name] = record;
  var start = null;
  var answers = {};
  if (options.hostContext || options.hostCapabilities)
    answers["ui/initialize"] = function () {
      return { hostContext: options.hostContext || {}, hostCapabilities: options.hostCapabilities || {} };
    };
  var waiters = [];        // { method, fn }: run once, at the page's next message of that method
  var replyWaiters = {};   // method → fn: run at the page's first size report after the host answered it
  var flushes = {};
  var flushCount = 0;
  function now() { return Math.round(performance.now() - start); }
  // The page's own clock (virtual, like every clock of the run), which started before its script.
  function pageNow() { return Math.round(frame.contentWindow.performance.now()); }
  function guarded(fn) {
    return function () {
      try { fn.apply(null, arguments); } catch (error) { record.error = String(error && error.stack || error); }
    };
  }
  var h = {
    frame: frame,
    // fn(params) gives the reply's result, {error: …} for an error reply, or undefined for none.
    answer: function (method, fn) { answers[method] = fn; },
    post: function (message) { frame.contentWindow.postMessage(message, "*"); },
    result: function (result) { h.post({ jsonrpc: "2.0", method: "ui/notifications/tool-result", params: result }); },
    // fn at the next message of this method the page sends.
    on: function (method, fn) { waiters.push({ method: method, fn: guarded(fn) }); },
    sizeReport: function (fn) { h.on("ui/notifications/size-changed", fn); },
    // Posts a tool result; fn once the page has shown it and reported its size, and its picture
    // (if any) has loaded, so the picture's own size report is behind us too.
    show: function (result, fn) {
      h.sizeReport(function () {
        var picture = frame.contentDocument.querySelector(".frame img");
        if (!picture || picture.complete) {
          h.flush(fn);
          return;
        }
        picture.addEventListener("load", function () { h.flush(fn); });
      });
      h.result(result);
    },
    // fn at the page's size report that follows the host's next answer to a request of this method.
    afterReply: function (method, fn) { replyWaiters[method] = guarded(fn); },
    // fn once the page has handled everything posted to it so far: a ping's answer comes after it.
    flush: function (fn) {
      var id = "flush-" + (++flushCount);
      flushes[id] = guarded(fn);
      h.post({ jsonrpc: "2.0", id: id, method: "ping" });
    },
    // For waiting out one of the page's own timers: the only fixed waits here.
    at: function (ms, fn) { setTimeout(guarded(fn), ms); },
    snapshot: function (label) { record.snapshots[label] = snapshotOf(frame); record.stage = label; },
    click: function (selector) { frame.contentDocument.querySelector(selector).click(); },
    choose: function (selector, value) { frame.contentDocument.querySelector(selector).value = value; },
    done: function () {
      if (record.finished) return;
      record.finished = true;
      running--;
      if (running === 0) finishAll();
    }
  };
  window.addEventListener("message", function (event) {
    if (event.source !== frame.contentWindow) return;
    var message = event.data;
    if (start === null) {
      start = performance.now();
      if (typeof frame.contentWindow.startedAt === "number") record.startedAt = Math.round(frame.contentWindow.startedAt);
      if (fromFirstMessage) {
        guarded(script)(h);
      } else {
        h.on("ui/notifications/initialized", function () { h.sizeReport(function () { script(h); }); });
      }
    }
    if (message && typeof message.id === "string" && flushes[message.id]) {
      var flushed = flushes[message.id];
      delete flushes[message.id];
      flushed();
      return;
    }
    record.sent.push({ t: now(), pageT: pageNow(), message: message });
    var method = message && message.method;
    for (var i = 0; i < waiters.length; i++) {
      if (waiters[i].method !== method) continue;
      var waiter = waiters.splice(i, 1)[0];
      waiter.fn(message);
      break;
    }
    var answer = message && method !== undefined && message.id !== undefined ? answers[method] : null;
    if (!answer) return;
    var reply = answer(message.params);
    if (reply === undefined) return;
    setTimeout(function () {
      record.replies.push({ t: now(), pageT: pageNow(), id: message.id, method: method });
      var after = replyWaiters[method];
      if (after) {
        delete replyWaiters[method];
        h.sizeReport(after);
      }
      h.post(reply && reply.error ? { jsonrpc: "2.0", id: message.id, error: reply.error }
                                  : { jsonrpc: "2.0", id: message.id, result: reply });
      if (options.markReplies) {
        var id = message.id;
        h.flush(function () { record.handled.push({ id: id, sentBefore: record.sent.length }); });
      }
    }, 10);
  });
  frame.srcdoc = options.page || PAGE;
}

function textItem(facts) { return { type: "text", text: typeof facts === "string" ? facts : JSON.stringify(facts) }; }
function imageItem(data, mimeType) {
  var item = { type: "image", data: data || PNG };
  if (mimeType) item.mimeType = mimeType;
  return item;
}
