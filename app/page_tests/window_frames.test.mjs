// The running program's windows on a private Xvfb display (TAVLIN_UI=app): the set-up window of a
// first start is held at its size through the X window's size hints, as a window manager reads them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { alive, address, run, until } from "./program_run.mjs";
import { devService, privateHome, program } from "./program_home.mjs";

const found = (name) => { try { execFileSync("which", [name], { stdio: "ignore" }); return true; } catch { return false; } };
const skip = !program || !devService ? "TAVLIN_PROGRAM and TAVLIN_DEV_SERVICE name the built programs (ctest sets them)"
  : !found("Xvfb") || !found("xprop") || !found("xwininfo") ? "Xvfb, xprop or xwininfo is not installed" : false;

// Xvfb on a display it picks itself and writes to fd 3.
async function startXvfb() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "ignore", "pipe"] });
  let text = "";
  const number = await new Promise((ok, fail) => {
    child.stdio[3].on("data", (chunk) => { text += chunk; if (text.includes("\n")) ok(text.trim()); });
    child.on("exit", () => fail(new Error("Xvfb ended: " + text)));
  });
  return { child, display: ":" + number };
}

// The top-level windows of Chromium named "Tavlin", by their X ids.
function tavlinWindows(display) {
  const tree = execFileSync("xwininfo", ["-root", "-children"], { env: { ...process.env, DISPLAY: display } }).toString();
  return tree.split("\n").filter((l) => /"Tavlin": \("[^"]*" "Chromium"\)/.test(l)).map((l) => l.trim().split(" ")[0]);
}

function browserPid(display, id) {
  const text = execFileSync("xprop", ["-id", id, "_NET_WM_PID"], { env: { ...process.env, DISPLAY: display } }).toString();
  return Number(text.match(/= (\d+)/)?.[1] ?? 0);
}

function sizeHints(display, id) {
  const text = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { env: { ...process.env, DISPLAY: display } }).toString();
  const size = (kind) => text.match(new RegExp(`program specified ${kind} size: (\\d+) by (\\d+)`))?.slice(1).map(Number) ?? null;
  return { min: size("minimum"), max: size("maximum") };
}

test("the set-up window of a first start has a fixed size on X11", { skip, timeout: 60000 }, async () => {
  const x = await startXvfb();
  const service = run(devService, [], process.env);
  const home = privateHome(address(await service.line(/^dev-service: /)));
  const app = run(program, [], { ...home.env, TAVLIN_UI: "app", DISPLAY: x.display, WAYLAND_DISPLAY: "" });
  let browser = 0;
  try {
    const hints = await until(() => {
      const windows = tavlinWindows(x.display);
      if (windows.length !== 1) return false;
      browser = browserPid(x.display, windows[0]);
      const h = sizeHints(x.display, windows[0]);
      return h.max && h;
    }, 30000, "the set-up window with its size hints");
    assert.deepEqual(hints, { min: [400, 440], max: [400, 440] });
  } finally {
    app.child.kill();
    await app.exited;
    service.child.kill();
    // The browser outlives the killed program and ends with its display.
    x.child.kill();
    if (browser) await until(() => !alive(browser), 20000, "the browser's end");
    home.remove();
  }
});
