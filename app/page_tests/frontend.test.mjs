import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import path from "node:path";
import { setup, open, settle, frontend } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const PAGES = ["popover", "status", "setup", "prefs"];

function files(dir, prefix = "") {
  return readdirSync(dir).flatMap((n) => statSync(path.join(dir, n)).isDirectory() ?
    files(path.join(dir, n), prefix + n + "/") : [prefix + n]);
}

test("the front-end folder holds exactly the embedded set", () => {
  assert.deepEqual(files(frontend).sort(), [
    "favicon.ico", "fonts/Inter-OFL.txt", "fonts/Inter-Regular.ttf", "fonts/Oxygen-OFL.txt",
    "fonts/oxygen-latin-700-normal.woff2", "popover.html", "prefs.html", "setup.html", "status.css",
    "status.html", "status.js", "sync.css", "sync.js"]);
});

test("the page icon holds seven PNG images of 16 to 256 pixels", () => {
  const ico = readFileSync(path.join(frontend, "favicon.ico"));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2), ico.readUInt16LE(4)], [0, 1, 7]);
  const sizes = [];
  for (let i = 0; i < 7; i++) {
    const e = 6 + 16 * i, at = ico.readUInt32LE(e + 12);
    assert.equal(ico.readUInt16LE(e + 6), 32, "32 bits per pixel");
    assert.equal(ico.subarray(at, at + 8).toString("hex"), "89504e470d0a1a0a", "stored as PNG");
    sizes.push(ico.readUInt32BE(at + 16));
  }
  assert.deepEqual(sizes, [16, 24, 32, 48, 64, 128, 256]);
});

test("every page: English, UTF-8, the viewport, its title, sync.js before its own script, the mark drawn like the icon", () => {
  const mark = readFileSync(path.join(frontend, "../icons/mark.svg"), "utf8").match(/<svg[^>]*>(.*)<\/svg>/s)[1];
  const titles = { popover: "Tavlin", status: "Tavlin status", setup: "Tavlin", prefs: "Tavlin preferences" };
  for (const name of PAGES) {
    const html = readFileSync(path.join(frontend, name + ".html"), "utf8");
    assert.match(html, /^<!doctype html>\n<html lang="en">/, name);
    assert.match(html, /<meta charset="utf-8">/, name);
    assert.match(html, /<meta name="viewport" content="width=device-width, initial-scale=1">/, name);
    assert.equal(html.match(/<title>(.*)<\/title>/)[1], titles[name], name);
    const scripts = [...html.matchAll(/<script( src="[^"]+")?>/g)].map((m) => m[1] || "inline");
    assert.deepEqual(scripts, [' src="sync.js"', name === "status" ? ' src="status.js"' : "inline"], name);
    assert.match(html, /<\/script>\n<\/body>\n<\/html>\n$/, name);
    assert.equal(html.includes(mark), name !== "prefs", name + " inlines the mark");
  }
});

test("KZ: escaping, icons and file icons", async () => {
  const w = await open(env, "prefs", { bridge: false });
  const got = await w.page.evaluate(() => ({
    keys: Object.keys(window.KZ).sort(),
    esc: [KZ.esc(undefined), KZ.esc(null), KZ.esc(`a&b<c>d"e'f ü`), KZ.esc(42)],
    icons: ["file", "folder", "gear", "web", "pause", "play", "person", "bell", "speed", "nope", "constructor"].map((n) => {
      const t = document.createElement("template");
      t.innerHTML = KZ.icon(n);
      const s = t.content.firstChild;
      return [n, s.getAttribute("class"), s.getAttribute("viewBox"), s.getAttribute("aria-hidden"), s.getAttribute("fill"), s.childElementCount > 0];
    }),
    small: KZ.icon("bell", true).startsWith('<svg class="i s"'),
    files: ["pdf", "img", "doc", "sheet", "dwg"].map((k) => {
      const host = document.body.appendChild(document.createElement("div"));
      host.innerHTML = KZ.fileIcon(k);
      return getComputedStyle(host.firstChild).fill;
    }),
    dollar: KZ.$("folder") === document.getElementById("folder"),
  }));
  assert.deepEqual(got.keys, ["$", "esc", "fileIcon", "icon", "invoke", "listen", "open"]);
  assert.deepEqual(got.esc, ["", "", "a&amp;b&lt;c&gt;d&quot;e&#39;f ü", "42"]);
  for (const [n, cls, box, hidden, fill, drawn] of got.icons) {
    assert.deepEqual([cls, box, hidden, fill], ["i", "0 0 24 24", "true", "currentColor"], n);
    assert.equal(drawn, n !== "nope" && n !== "constructor", n);
  }
  assert.equal(got.small, true);
  assert.deepEqual(got.files, ["rgb(217, 48, 37)", "rgb(213, 110, 12)", "rgb(66, 133, 244)", "rgb(24, 128, 56)", "rgb(123, 97, 255)"]);
  assert.equal(got.dollar, true);
  await w.close();
});

test("sync.js defines exactly one global, KZ", async () => {
  const ctx = await env.browser.newContext();
  const page = await ctx.newPage();
  await page.goto(env.base + "fonts/Inter-OFL.txt");
  const added = await page.evaluate(() => new Promise((done) => {
    const before = new Set(Object.getOwnPropertyNames(window));
    const s = document.createElement("script");
    s.src = "../sync.js";
    s.onload = () => done(Object.getOwnPropertyNames(window).filter((k) => !before.has(k)));
    document.head.appendChild(s);
  }));
  assert.deepEqual(added, ["KZ"]);
  await ctx.close();
});

test("outside the program each page draws its frame and its calls fail softly", async () => {
  const frames = { popover: "#head", status: ".st-hd", setup: "#step1", prefs: "#sec-folder" };
  for (const name of PAGES) {
    const w = await open(env, name, { bridge: false });
    const p = w.page;
    await settle(p);
    assert.equal(await p.$eval(frames[name], (e) => !e.hidden && e.getBoundingClientRect().height > 0), true, name);
    const outcome = await p.evaluate(async () => {
      const r = {};
      try { await KZ.invoke("popover_view_cmd"); } catch (e) { r.invoke = [e instanceof Error, e.message]; }
      try { await KZ.open("https://tavlin.example/"); } catch (e) { r.open = [e instanceof Error, e.message]; }
      r.listen = typeof (await KZ.listen("sync-status", () => {}));
      return r;
    });
    assert.deepEqual(outcome, { invoke: [true, "not inside the app"], open: [true, "this app can't open your browser"], listen: "function" }, name);
    assert.deepEqual(w.errors, [], name);
    await w.close();
  }
  const w = await open(env, "setup", { bridge: false });
  await w.page.click("#sign-in");
  await settle(w.page);
  assert.equal(await w.page.textContent("#failed"), "Couldn't connect. not inside the app");
  await w.close();
});

test("inside the program KZ binds the host's calls once, when it runs", async () => {
  const w = await open(env, "popover", {});
  const p = w.page;
  const got = await p.evaluate(async () => {
    const host = window.__HOST__;
    window.__HOST__ = { invoke: () => Promise.resolve("late") };
    const r = await KZ.invoke("connect_base_url", { a: 1 });
    window.__HOST__ = host;
    await KZ.open("https://tavlin.example/x");
    return [r, window.__fake.calls.at(-1), window.__fake.opened];
  });
  assert.deepEqual(got, [null, { cmd: "connect_base_url", args: { a: 1 } }, ["https://tavlin.example/x"]]);
  await w.close();
});

test("the one face draws each weight the pages use, so headings and emphasis show bold", async () => {
  const w = await open(env, "setup");
  const widths = await w.page.evaluate(async () => {
    await document.fonts.load("500 14px Inter");
    await document.fonts.ready;
    const probe = document.body.appendChild(document.createElement("span"));
    probe.textContent = "Sign in to Tavlin and keep your folder";
    probe.style.cssText = "position:absolute;font:14px Inter;white-space:nowrap";
    return [400, 500, 600, 700].map((weight) => {
      probe.style.fontWeight = weight;
      return probe.getBoundingClientRect().width;
    });
  });
  // A single-weight face declared for a range draws every weight alike: the widths would be equal.
  for (let i = 1; i < widths.length; i++) assert.ok(widths[i] > widths[i - 1], JSON.stringify(widths));
  await w.close();
});
