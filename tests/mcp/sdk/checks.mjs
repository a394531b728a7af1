// What the check scripts that start `pixoranda --mcp` share: one line per check, stopping at the
// first failure, and the environment an assistant passes on.

export function check(condition, what) {
  if (!condition) {
    console.log(`FAIL ${what}`);
    process.exit(1);
  }
  console.log(`ok ${what}`);
}

// The variables the relay and the application need of this test's session (the SDK passes only a
// handful by default).
export function passedEnvironment() {
  const passed = {};
  for (const name of ["HOME", "PATH", "DISPLAY", "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS"])
    if (process.env[name]) passed[name] = process.env[name];
  return passed;
}

// Closes the client, stops the application the relay started and reports success.
export async function finish(client, appPid) {
  await client.close();
  try {
    process.kill(appPid, "SIGTERM");
  } catch {}
  console.log("all checks passed");
  process.exit(0);
}
