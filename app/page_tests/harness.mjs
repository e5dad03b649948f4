// Test support for the pages: a loopback static server over app/frontend, Debian's Chromium
// through playwright-core, and a fake of the host's page interface installed before any page
// script runs (scripted replies per command, a record of every call, events on demand).
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = path.dirname(fileURLToPath(import.meta.url));
export const frontend = path.resolve(here, "../frontend");

// Every text the fake program sends in the injection cases carries this.
export const INJ = '<img src=x onerror="window.__hit=1">';

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8", ".txt": "text/plain; charset=utf-8",
  ".ico": "image/x-icon", ".ttf": "font/ttf", ".woff2": "font/woff2", ".svg": "image/svg+xml",
};

export async function startServer() {
  const server = createServer(async (req, res) => {
    const rel = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname).replace(/^\/+/, "");
    const file = path.resolve(frontend, rel);
    if (!file.startsWith(frontend + path.sep)) { res.writeHead(404).end(); return; }
    try {
      const body = await readFile(file);
      res.writeHead(200, { "content-type": TYPES[path.extname(file)] || "application/octet-stream" }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { base: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

function chromiumPath() {
  if (process.env.TAVLIN_CHROMIUM) return process.env.TAVLIN_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    throw new Error("page tests: Debian's chromium is not on PATH (or set TAVLIN_CHROMIUM)");
  }
}

// One browser and one static server per test file.
export async function setup() {
  const browser = await chromium.launch({ executablePath: chromiumPath(), headless: true });
  const server = await startServer();
  return {
    browser, base: server.base,
    close: async () => { await browser.close(); await server.close(); },
  };
}

// Runs in the page before its scripts. cfg: { replies: {cmd: spec}, bridge, openFails, clipboard }.
// A spec is {value}, {reject}, {hold: true} (answered later by __fake.release) or {seq: [spec...]}
// (one per call, the last repeats). A command with no spec resolves with null.
function installFake(cfg) {
  const replies = cfg.replies || {};
  const calls = [];
  const opened = [];
  const handlers = {};
  const held = {};
  const copied = [];
  let hidden = false;
  function answer(cmd) {
    let spec = replies[cmd];
    if (spec && spec.seq) spec = spec.seq.length > 1 ? spec.seq.shift() : spec.seq[0];
    if (spec === undefined) return Promise.resolve(null);
    if (spec.hold) return new Promise((resolve, reject) => { (held[cmd] = held[cmd] || []).push({ resolve, reject }); });
    if ("reject" in spec) return Promise.reject(spec.reject);
    return Promise.resolve(structuredClone(spec.value));
  }
  Object.defineProperty(document, "visibilityState", { get: () => (hidden ? "hidden" : "visible"), configurable: true });
  Object.defineProperty(document, "hidden", { get: () => hidden, configurable: true });
  window.__fake = {
    calls, opened, copied,
    set(cmd, spec) { replies[cmd] = spec; },
    emit(event, payload) { (handlers[event] || []).slice().forEach((h) => h({ event, payload })); },
    release(cmd, spec) {
      const w = (held[cmd] || []).shift();
      if (!w) throw new Error("nothing held for " + cmd);
      if ("reject" in spec) w.reject(spec.reject); else w.resolve(spec.value);
    },
    names() { return calls.map((c) => c.cmd); },
    count(cmd) { return calls.filter((c) => c.cmd === cmd).length; },
    listening(event) { return (handlers[event] || []).length; },
    setHidden(h) { hidden = h; document.dispatchEvent(new Event("visibilitychange")); },
  };
  if (cfg.clipboard === "refuse") {
    navigator.clipboard.writeText = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
  } else if (cfg.clipboard === "record") {
    navigator.clipboard.writeText = (t) => { copied.push(t); return Promise.resolve(); };
  }
  if (cfg.bridge === false) return;
  window.__HOST__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: structuredClone(args) });
      return answer(cmd);
    },
    listen(event, handler) {
      (handlers[event] = handlers[event] || []).push(handler);
      return Promise.resolve(() => { handlers[event] = handlers[event].filter((h) => h !== handler); });
    },
    openUrl(url) {
      opened.push(url);
      return cfg.openFails ? Promise.reject("no browser") : Promise.resolve();
    },
  };
}

export const WINDOWS = {
  popover: { width: 360, height: 420 },
  setup: { width: 400, height: 440 },
  status: { width: 640, height: 680 },
  prefs: { width: 760, height: 520 },
};

// Opens app/frontend/<name>.html in a fresh context with the fake installed and the clock held.
export async function open(env, name, opts = {}) {
  const context = await env.browser.newContext({
    viewport: opts.viewport || WINDOWS[name],
    colorScheme: opts.theme || "light",
  });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.addInitScript(installFake, {
    replies: opts.replies || {}, bridge: opts.bridge !== false,
    openFails: !!opts.openFails, clipboard: opts.clipboard || null,
  });
  if (opts.init) await page.addInitScript(opts.init, opts.initArg);
  if (opts.clock !== false) await page.clock.install({ time: new Date("2026-03-02T10:00:00Z") });
  await page.goto(env.base + name + ".html" + (opts.hash || ""));
  await settle(page);
  return { page, context, errors, close: () => context.close() };
}

// Lets the page's promise chains run to their ends.
export async function settle(page) {
  for (let i = 0; i < 3; i++) await page.evaluate(() => new Promise((ok) => queueMicrotask(ok)));
}

// Moves the page's clock on in small steps, so that work a timer starts can schedule the next timer.
export async function tick(page, ms, step = 250) {
  for (let t = 0; t < ms; t += step) {
    await page.clock.runFor(Math.min(step, ms - t));
    await settle(page);
  }
}

export async function waitFor(page, fn, arg) {
  await page.waitForFunction(fn, arg, { polling: 20, timeout: 5000 });
}

export const calls = (page, cmd) =>
  page.evaluate((c) => window.__fake.calls.filter((x) => !c || x.cmd === c), cmd);
export const emit = (page, event, payload = null) =>
  page.evaluate(([e, p]) => window.__fake.emit(e, p), [event, payload]);
export const setReply = (page, cmd, spec) =>
  page.evaluate(([c, s]) => window.__fake.set(c, s), [cmd, spec]);

export const ok = (value) => ({ value });
export const fail = (reject) => ({ reject });
export const hold = () => ({ hold: true });
export const seq = (...specs) => ({ seq: specs });

// After a page has drawn injected texts: no element came from them and no handler ran.
export async function noInjection(page) {
  return page.evaluate(() => ({
    imgs: document.querySelectorAll("img").length,
    hit: window.__hit === undefined ? null : window.__hit,
  }));
}

export function shotDir() {
  const dir = process.env.TAVLIN_PAGE_SHOTS || path.join(here, "..", "..", "build", "page-screens");
  mkdirSync(dir, { recursive: true });
  return dir;
}
