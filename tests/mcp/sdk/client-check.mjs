// Connects the official MCP SDK client to a running Pixoranda over its socket and checks what the
// server answers. Usage: node client-check.mjs SOCKET_PATH. Prints one line per check and exits 1
// on the first failure.
import net from "node:net";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { ReadBuffer, serializeMessage } from "@modelcontextprotocol/sdk/shared/stdio.js";
import { McpError, EmptyResultSchema } from "@modelcontextprotocol/sdk/types.js";

// A Transport over a Unix-domain socket, framed as the SDK frames stdio.
class SocketTransport {
  constructor(path) {
    this.path = path;
    this.readBuffer = new ReadBuffer();
    this.sent = [];
  }
  start() {
    return new Promise((resolve, reject) => {
      this.socket = net.createConnection(this.path, resolve);
      this.socket.once("error", reject);
      this.socket.on("data", (chunk) => {
        this.readBuffer.append(chunk);
        for (;;) {
          let message;
          try {
            message = this.readBuffer.readMessage();
          } catch (error) {
            this.onerror?.(error);
            continue;
          }
          if (message === null) break;
          this.onmessage?.(message);
        }
      });
      this.socket.on("close", () => this.onclose?.());
    });
  }
  send(message) {
    this.sent.push(message);
    return new Promise((resolve) => this.socket.write(serializeMessage(message), resolve));
  }
  setProtocolVersion(version) {
    this.protocolVersion = version;
  }
  async close() {
    this.socket.end();
  }
}

function check(condition, what) {
  if (!condition) {
    console.log(`FAIL ${what}`);
    process.exit(1);
  }
  console.log(`ok ${what}`);
}

const transport = new SocketTransport(process.argv[2]);
const client = new Client({ name: "sdk-check", version: "1.0.0" });
await client.connect(transport);

const initialize = transport.sent.find((m) => m.method === "initialize");
check(initialize && initialize.id === 0 && initialize.params.protocolVersion === "2025-11-25", "the client asks for 2025-11-25 with id 0");
check(transport.protocolVersion === "2025-06-18", "the server settles on 2025-06-18");

const server = client.getServerVersion();
check(server.name === "pixoranda" && server.title === "Pixoranda" && server.version.length > 0, "server name, title and version");
check(server.icons?.length === 2 && server.icons[0].src.startsWith("data:image/png;base64,") && server.icons[0].sizes[0] === "256x256", "PNG icon");
check(server.icons[1].mimeType === "image/svg+xml" && server.icons[1].sizes[0] === "any", "SVG icon");
check(client.getInstructions()?.startsWith("Pixoranda is a local Linux screenshot app."), "instructions");
check(client.getServerCapabilities()?.tools !== undefined && client.getServerCapabilities()?.resources !== undefined, "capabilities");

await client.ping();
check(true, "ping");
const templates = await client.listResourceTemplates();
check(Array.isArray(templates.resourceTemplates) && templates.resourceTemplates.length === 0, "no resource templates");
const prompts = await client.listPrompts();
check(Array.isArray(prompts.prompts) && prompts.prompts.length === 0, "no prompts");

try {
  await client.request({ method: "foo/bar", params: {} }, EmptyResultSchema);
  check(false, "an unknown method fails");
} catch (error) {
  check(error instanceof McpError && error.code === -32601 && error.message.includes("Method not found: foo/bar"), "an unknown method is McpError -32601");
}

await client.close();
console.log("all checks passed");
process.exit(0);
