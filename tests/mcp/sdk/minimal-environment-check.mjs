// Runs the official MCP SDK client as an assistant host does by default: it starts
// `pixoranda --mcp` with the SDK's own default environment (HOME, LOGNAME, PATH, SHELL, TERM and
// USER only), while the application runs with a data folder (XDG_DATA_HOME) that the relay is not
// told of. The relay must reach that application, not start another.
// Usage: node minimal-environment-check.mjs EXECUTABLE DATA_HOME
// Prints one line per check and exits 1 on the first failure.
import { existsSync, readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";
import { check, finish } from "./checks.mjs";

const [executable, dataHome] = process.argv.slice(2);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lockFile = (folder) => `${folder}/Pixoranda/instance.lock`;
function pidIn(folder) {
  try {
    return Number(readFileSync(lockFile(folder), "utf8").split("\n")[0]);
  } catch {
    return 0;
  }
}

for (let waited = 0; waited < 30000 && !existsSync(`${dataHome}/Pixoranda/mcp.sock`); waited += 100) await sleep(100);
const running = pidIn(dataHome);
check(running > 0 && existsSync(`${dataHome}/Pixoranda/mcp.sock`), "the application runs with its own data folder");
const passed = Object.keys(getDefaultEnvironment()).sort().join(",");
check(!passed.includes("XDG") && !passed.includes("DISPLAY"), `the SDK passes only ${passed}`);

// No env: the SDK's default environment.
const transport = new StdioClientTransport({ command: executable, args: ["--mcp"], stderr: "inherit" });
const client = new Client({ name: "minimal-environment-check", version: "1.0.0" });
const withinSeconds = (promise, seconds) =>
  Promise.race([promise, sleep(seconds * 1000).then(() => { throw new Error(`no answer in ${seconds} s`); })]);
try {
  await withinSeconds(client.connect(transport), 15);
  check(true, "initialize through the relay");
  await withinSeconds(client.ping(), 15);
  const tools = await withinSeconds(client.listTools(), 15);
  check(tools.tools.length === 9, "the running application's nine tools");
} catch (error) {
  check(false, `the relay reaches the running application: ${error.message}`);
}
check(pidIn(dataHome) === running, "the same application answered");
check(pidIn(`${process.env.HOME}/.local/share`) === 0, "no second application was started");
await finish(client, running);
