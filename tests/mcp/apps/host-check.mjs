// Runs the preview page under the official MCP Apps host bridge (AppBridge over a
// PostMessageTransport) in a sandboxed frame of headless Chromium, the browser found on PATH, and
// prints what the bridge received from the page and what the page showed, as one JSON object.
// Argument: a JSON file with "page" (the page as the server reads it out), "scenarios" (each a
// name, the host's capabilities and context, the tool results to send and the steps to take) and
// "exportReply" (what a tool call of the page gets back).
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";

const input = JSON.parse(readFileSync(process.argv[2], "utf8"));
const here = dirname(fileURLToPath(import.meta.url));

// The bridge as the browser loads it: one script that sets the global McpApps.
const bundle = await build({
    stdin: {
        contents: 'export { AppBridge, PostMessageTransport } from "@modelcontextprotocol/ext-apps/app-bridge";',
        resolveDir: here,
    },
    bundle: true, write: false, format: "iife", globalName: "McpApps", platform: "browser", logLevel: "error",
});

const executablePath = execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
const args = ["--disable-gpu", "--no-first-run"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath, headless: true, args });

// One scenario in its own frame, run inside the browser.
async function runInBrowser({ page, scenario, exportReply }) {
    const { AppBridge, PostMessageTransport } = window.McpApps;
    const record = { initialized: false, appVersion: null, sizes: [], calls: [], modes: [], snapshots: {}, errors: [] };
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts allow-same-origin");
    frame.style.width = "480px";
    frame.style.height = "700px";
    document.body.appendChild(frame);

    const bridge = new AppBridge(null, { name: "Pixoranda test host", version: "1.0.0" }, scenario.capabilities,
        { hostContext: scenario.hostContext });
    bridge.onsizechange = (params) => record.sizes.push(params);
    if (scenario.capabilities.serverTools) {
        bridge.oncalltool = async (params) => {
            record.calls.push(params);
            return exportReply;
        };
    }
    bridge.onrequestdisplaymode = async ({ mode }) => {
        record.modes.push(mode);
        return { mode };
    };
    const initialized = new Promise((resolve) => {
        bridge.oninitialized = () => {
            record.initialized = true;
            record.appVersion = bridge.getAppVersion() || null;
            resolve();
        };
    });
    await bridge.connect(new PostMessageTransport(frame.contentWindow, frame.contentWindow));
    frame.srcdoc = page;

    const doc = () => frame.contentDocument;
    const text = () => doc().getElementById("app").innerText;
    const settle = () => new Promise((resolve) => setTimeout(resolve, 150));
    async function until(test, what) {
        for (let waited = 0; waited < 10000; waited += 25) {
            try {
                if (test()) return;
            } catch (error) { }
            await new Promise((resolve) => setTimeout(resolve, 25));
        }
        throw new Error("timed out waiting for " + what);
    }
    function snapshot(label) {
        const all = (selector) => Array.from(doc().querySelectorAll(selector));
        const status = doc().querySelector(".status");
        const details = doc().querySelector("details");
        record.snapshots[label] = {
            text: text(),
            buttons: all(".bar button").map((button) => button.textContent),
            images: all(".frame img").length,
            steps: all("details li").map((item) => item.textContent),
            failedSteps: all("details li.failed").map((item) => item.textContent),
            details: details ? { open: details.open, summary: details.querySelector("summary").textContent } : null,
            status: status ? { text: status.textContent, className: status.className } : null,
            fullscreen: doc().body.classList.contains("fullscreen"),
            width: Math.ceil(doc().documentElement.scrollWidth),
            height: Math.ceil(doc().documentElement.getBoundingClientRect().height),
        };
    }

    try {
        await initialized;
        await until(() => text() === "Waiting for Pixoranda…", "the waiting line");
        for (const step of scenario.steps) {
            if (step.result) {
                const before = record.sizes.length;
                await bridge.sendToolResult(step.result);
                await until(() => record.sizes.length > before && text() !== "Waiting for Pixoranda…", "the result");
                const picture = doc().querySelector(".frame img");
                if (picture) await until(() => picture.complete, "the picture");
            } else if (step.cancel) {
                await bridge.sendToolCancelled({ reason: step.cancel });
                await until(() => text() !== "Waiting for Pixoranda…", "the end of the wait");
            } else if (step.click) {
                doc().querySelector(step.click).click();
            } else if (step.choose) {
                doc().querySelector(step.choose[0]).value = step.choose[1];
            } else if (step.saved) {
                await until(() => !/Saving/.test(doc().querySelector(".status").textContent), "the save's answer");
            } else if (step.mode) {
                await until(() => record.modes.length >= step.mode, "a display-mode request");
            }
            if (step.snapshot) {
                await settle();
                snapshot(step.snapshot);
            }
        }
        await settle();
    } catch (error) {
        record.errors.push(String(error && error.stack || error));
    }
    record.lastSize = record.sizes[record.sizes.length - 1] || null;
    record.finalSize = { width: Math.ceil(doc().documentElement.scrollWidth),
        height: Math.ceil(doc().documentElement.getBoundingClientRect().height) };
    frame.remove();
    return record;
}

const out = { scenarios: {} };
try {
    const tab = await browser.newPage();
    await tab.setContent("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body></body></html>");
    await tab.addScriptTag({ content: bundle.outputFiles[0].text });
    for (const scenario of input.scenarios) {
        out.scenarios[scenario.name] = await tab.evaluate(runInBrowser,
            { page: input.page, scenario, exportReply: input.exportReply });
    }
} finally {
    await browser.close();
}
process.stdout.write(JSON.stringify(out) + "\n");
