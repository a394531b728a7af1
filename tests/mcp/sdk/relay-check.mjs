// Runs the official MCP SDK client the way an assistant does: it starts `pixoranda --mcp` itself
// with no application running and talks JSON-RPC over the relay's standard input and output.
// Usage: node relay-check.mjs EXECUTABLE. The environment (HOME, XDG folders, DISPLAY) is passed on.
// Prints one line per check and exits 1 on the first failure.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { check, finish, passedEnvironment } from "./checks.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lockFile = `${process.env.XDG_DATA_HOME}/Pixoranda/instance.lock`;
function appPid() {
  try {
    return Number(readFileSync(lockFile, "utf8").split("\n")[0]);
  } catch {
    return 0;
  }
}
function visibleWindows(pid) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" }).trim();
  } catch {
    return ""; // xdotool ends with 1 when it finds nothing
  }
}

class RecordingTransport extends StdioClientTransport {
  setProtocolVersion(version) {
    this.protocolVersion = version;
  }
}

const passed = passedEnvironment();
check(appPid() === 0, "no application runs yet");

const transport = new RecordingTransport({ command: process.argv[2], args: ["--mcp"], env: passed, stderr: "inherit" });
const client = new Client({ name: "relay-check", version: "1.0.0" });
await client.connect(transport);
check(transport.protocolVersion === "2025-06-18", "the server settles on 2025-06-18 for the client's 2025-11-25");
const firstPid = appPid();
check(firstPid > 0, "the relay started the application");
await sleep(500);
check(visibleWindows(firstPid) === "", "the started application shows no window");

const tools = await client.listTools();
check(tools.tools.length === 9 && tools.tools[3].name === "pixoranda_apply_operations", "nine tools that pass the SDK's schemas");

const facts = (result) => JSON.parse(result.content[0].text);
const captured = await client.callTool({ name: "pixoranda_capture", arguments: { target: "screen" } });
check(!captured.isError && captured.content[1]?.type === "image", "capture of the screen");
const shot = facts(captured).shot_id;
const windows = await client.callTool({ name: "pixoranda_list_windows", arguments: {} });
check(!windows.isError && Array.isArray(facts(windows).displays ?? facts(windows).windows), "window list");
const inspected = await client.callTool({ name: "pixoranda_inspect", arguments: { shot_id: shot } });
check(!inspected.isError && Array.isArray(facts(inspected).elements), "inspect");

const elements = facts(inspected).elements;
if (elements.length > 0) {
  const boxes = await client.callTool({ name: "pixoranda_apply_operations", arguments: { shot_id: shot,
    operations: [{ op: "box", target: { element: elements[0].id } }] } });
  check(facts(boxes).preview === "none" && boxes.content.length === 1, "boxes on elements come without a picture");
} else {
  console.log("skip boxes on elements: the screen has no elements");
}
const styled = await client.callTool({ name: "pixoranda_apply_operations", arguments: { shot_id: shot,
  operations: [{ op: "text", text: "Hello", point: [40, 40] }, { op: "background", preset: "Mint" }] } });
check(!styled.isError && facts(styled).preview === "small" && styled.content[1]?.type === "image", "a text and a backdrop come with a small picture");
check(facts(styled).steps[1] === "✓ Background: Mint", "step lines");

const preview = await client.callTool({ name: "pixoranda_preview", arguments: { shot_id: shot, max_size: 256 } });
check(!preview.isError && preview.content[1]?.type === "image" && facts(preview).revisions.length >= 2, "preview at 256");
const zoom = await client.callTool({ name: "pixoranda_preview", arguments: { shot_id: shot, region: [0, 0, 64, 48] } });
check(JSON.stringify(facts(zoom).zoom_of_capture) === "[0,0,64,48]", "a zoomed region");
await client.ping();
check(true, "ping");

const status = await client.callTool({ name: "pixoranda_status", arguments: {} });
check(!status.isError && typeof facts(status).ready === "boolean" && facts(status).checks.length === 6, "the status report");
let exportedPNG = "";
for (const format of ["png", "jpeg", "heic", "webp", "avif", "gif", "tiff", "pdf", "svg", "bmp"]) {
  const written = await client.callTool({ name: "pixoranda_export", arguments: { shot_id: shot, format, filename: "sdk-export", overwrite: true } });
  check(!written.isError && written.content[1]?.type === "resource_link" && existsSync(facts(written).path), `export as ${format}`);
  if (format === "png") exportedPNG = facts(written).path;
}
const opened = await client.callTool({ name: "pixoranda_open_image", arguments: { path: exportedPNG } });
check(!opened.isError && facts(opened).status === "Opened sdk-export.png (no element info: place marks by position)", "open_image of the export");
const recent = await client.callTool({ name: "pixoranda_recent_images", arguments: {} });
check(!recent.isError && facts(recent).images.some((row) => row.path === exportedPNG), "recent_images lists the export");

process.kill(firstPid, "SIGKILL");
await sleep(300);
await client.ping();
const secondPid = appPid();
check(secondPid > 0 && secondPid !== firstPid, "after the application was killed the next call starts it again");
await finish(client, secondPid);
