// Asks for the desktop-and-mobile target through the official MCP SDK client, as an assistant
// does: it starts `pixoranda --mcp`, whose relay starts the application, which then drives the
// browser already open on this display.
// Usage: node desktop-mobile-check.mjs EXECUTABLE. The environment (HOME, XDG folders, DISPLAY,
// the session bus) is passed on. Prints one line per check and exits 1 on the first failure.
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { check, finish, passedEnvironment } from "./checks.mjs";

const passed = passedEnvironment();

const transport = new StdioClientTransport({ command: process.argv[2], args: ["--mcp"], env: passed, stderr: "inherit" });
const client = new Client({ name: "desktop-mobile-check", version: "1.0.0" });
await client.connect(transport);
const lockFile = `${process.env.XDG_DATA_HOME}/Pixoranda/instance.lock`;
const appPid = Number(readFileSync(lockFile, "utf8").split("\n")[0]);
check(appPid > 0, "the relay started the application");

const facts = (result) => JSON.parse(result.content[0].text);
// The run waits for DevTools and the page to settle, then renders a large mockup.
const answer = await client.callTool({ name: "pixoranda_capture", arguments: { target: "desktop_mobile", app: "chromium" } },
  undefined, { timeout: 120000 });
check(!answer.isError, `desktop_mobile answers: ${answer.isError ? answer.content[0].text : "ok"}`);
const result = facts(answer);
const ids = [result.shot_id, result.desktop_shot_id, result.mobile_shot_id];
check(ids.every((id) => /^shot-[0-9a-f]{8}$/.test(id)) && new Set(ids).size === 3, "three sessions");
const [width, height] = result.mobile_size;
check(height / width >= 1.7 && result.desktop_size[0] > width, "a phone-shaped mobile shot beside the desktop one");
const picture = answer.content[1];
check(picture?.type === "image" && picture.data.length > 1000, "the mockup picture");
const mockup = await client.callTool({ name: "pixoranda_preview", arguments: { shot_id: result.shot_id, max_size: 256 } });
check(!mockup.isError && facts(mockup).revisions.length === 3, "the mockup session with its three revisions");
for (const id of [result.desktop_shot_id, result.mobile_shot_id]) {
  const plain = await client.callTool({ name: "pixoranda_preview", arguments: { shot_id: id, max_size: 256 } });
  check(!plain.isError && facts(plain).revisions.length === 1, `the plain shot ${id}`);
}

await finish(client, appPid);
