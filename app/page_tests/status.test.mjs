import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { setup, open, ok, fail, calls, emit, setReply, settle, tick, noInjection, INJ } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const file = (i, o = {}) => ({ name: `scan-${i}.pdf`, folder: "Tavlin/Scans", size: "1.2 MB", icon: "pdf", ...o });
const view = (o = {}) => ({
  state: "upToDate", head: "Up to date", sub: "Everything is stamped", paused: false, inflight: null,
  failed: [], waiting: [], stamped: [], ...o,
});

const groups = (p) => p.$$eval(".grp", (gs) => gs.map((g) => ({
  title: g.querySelector("h2").firstChild.textContent,
  count: g.querySelector("h2 .n").textContent,
  rows: g.querySelectorAll(".row").length,
  more: g.querySelector(".more") ? g.querySelector(".more").textContent : null,
})));

test("lists show 8 rows, then a line for the rest, with the full count by the title", async () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => file(i));
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view({ failed: rows(9), waiting: rows(8), stamped: rows(1) })) } });
  assert.deepEqual(await groups(w.page), [
    { title: "Couldn't stamp", count: "9", rows: 8, more: "and 1 more" },
    { title: "Waiting to stamp", count: "8", rows: 8, more: null },
    { title: "Stamped today", count: "1", rows: 1, more: null },
  ]);
  await w.close();
});

test("the rest of a list opens from its line and scrolls under a header that stays put", async () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => file(i));
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view({ failed: rows(9), waiting: rows(33) })) } });
  const p = w.page;
  await p.click(".grp.waiting .more");
  assert.deepEqual(await groups(p), [
    { title: "Couldn't stamp", count: "9", rows: 8, more: "and 1 more" },
    { title: "Waiting to stamp", count: "33", rows: 33, more: null },
  ]);
  // Still open after the next refresh.
  await emit(p, "sync-status");
  await settle(p);
  assert.equal((await groups(p))[1].rows, 33);
  const top = await p.$eval(".st-hd", (h) => h.getBoundingClientRect().top);
  const scrolled = await p.$eval("#body", (b) => { b.scrollTop = b.scrollHeight; return b.scrollTop; });
  assert.ok(scrolled > 0, "the body scrolls");
  assert.equal(await p.$eval(".st-hd", (h) => h.getBoundingClientRect().top), top);
  assert.equal(await p.$eval(".grp.waiting .row:last-child", (r) => r.getBoundingClientRect().bottom <= innerHeight), true);
  await w.close();
});

test("empty state, and one waiting file in its place", async () => {
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view()) } });
  assert.equal(await w.page.textContent(".empty .big"), "Nothing here yet");
  assert.equal(await w.page.textContent(".empty .mute"), "Files you put in your Tavlin folder show up here as they are stamped.");
  await setReply(w.page, "status_view_cmd", ok(view({ waiting: [file(1)] })));
  await emit(w.page, "sync-status");
  await settle(w.page);
  assert.equal(await w.page.$$eval(".empty", (e) => e.length), 0);
  assert.deepEqual((await groups(w.page)).map((g) => g.title), ["Waiting to stamp"]);
  await w.close();
});

test("rows: reason only when set, doc icon by default; the file in flight with its bar, held while paused", async () => {
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view({
    paused: true, inflight: { name: "big.dwg", detail: "Uploading", percent: 42, icon: "dwg" },
    failed: [file(1, { why: "The file is locked" })], stamped: [file(2, { icon: undefined })] })) } });
  const p = w.page;
  assert.deepEqual(await p.$$eval(".row", (rs) => rs.map((r) => [r.querySelector(".fi").getAttribute("class"),
    r.querySelector(".why") ? r.querySelector(".why").textContent : null])),
    [["fi pdf", "The file is locked"], ["fi doc", null]]);
  assert.equal(await p.$eval(".grp.failed .why", (e) => getComputedStyle(e).color), "rgb(179, 38, 30)");
  assert.equal(await p.textContent(".fly .pc"), "42%");
  assert.equal(await p.$eval(".fly .bar > i", (i) => i.style.width), "42%");
  assert.equal(await p.$eval(".fly", (f) => f.classList.contains("held")), true);
  assert.deepEqual([await p.textContent("#pause"), await p.getAttribute("#pause", "data-id")], ["Resume", "resume"]);
  await p.click("#pause");
  await settle(p);
  assert.deepEqual((await calls(p, "popover_action")).map((c) => c.args), [{ id: "resume" }]);
  assert.equal((await calls(p, "status_view_cmd")).length, 1, "no redraw of its own");
  await w.close();
});

test("refreshes every 5 seconds and on sync-status", async () => {
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view()) } });
  await tick(w.page, 10000, 1000);
  assert.equal((await calls(w.page, "status_view_cmd")).length, 3);
  await emit(w.page, "sync-status");
  await settle(w.page);
  assert.equal((await calls(w.page, "status_view_cmd")).length, 4);
  await w.close();
});

const subLine = (p) => p.$eval("#sub", (s) => [s.textContent, s.classList.contains("err")]);

test("Sync now runs to each of its endings and shows the outcome for 6 seconds", async () => {
  const working = view({ state: "working", head: "Syncing", sub: "2 files left" });
  const cases = [
    ["up to date", ok(null), ok(view({ sub: "Checked just now" })), ["Up to date. Checked just now", false]],
    ["sent", ok(null), ok(view({ sub: "1 waiting", waiting: [file(1)] })), ["Sent. 1 waiting", false]],
    ["offline", ok(null), ok(view({ state: "offline", head: "Offline", sub: "No connection" })), ["Offline. No connection", true]],
    ["failed", ok(null), ok(view({ state: "failed", head: "Sync failed", sub: "Try again" })), ["Sync failed. Try again", true]],
    ["signed out", ok(null), ok(view({ state: "signedOut", head: "Signed out", sub: "Sign in" })), ["Signed out. Sign in", true]],
    ["request refused", fail("The sync worker is not running"), ok(view()), ["The sync worker is not running", true]],
    ["read fails", ok(null), fail("timed out"), ["Couldn't read the status: timed out", true]],
  ];
  for (const [name, action, status, outcome] of cases) {
    const w = await open(env, "status", { replies: { status_view_cmd: ok(working), popover_action: action } });
    const p = w.page;
    await setReply(p, "status_view_cmd", status);
    await p.click("#now");
    await settle(p);
    if (name !== "request refused") {
      assert.deepEqual([await p.textContent("#now"), await p.$eval("#now", (b) => b.disabled)], ["Syncing…", true], name);
      assert.deepEqual(await subLine(p), ["Checking now…", false], name);
      await tick(p, 1000, 500);
    }
    assert.deepEqual(await subLine(p), outcome, name);
    assert.deepEqual([await p.textContent("#now"), await p.$eval("#now", (b) => b.disabled)], ["Sync now", false], name);
    if (outcome[1]) assert.equal(await p.$eval("#sub", (s) => getComputedStyle(s).color), "rgb(179, 38, 30)");
    await tick(p, 5500, 500);
    assert.deepEqual(await subLine(p), outcome, `${name}: kept through the 5-second refresh`);
    await setReply(p, "status_view_cmd", ok(view({ sub: "own sub-line" })));
    await tick(p, 500, 500);
    assert.deepEqual(await subLine(p), ["own sub-line", false], `${name}: the view's own line after 6 s`);
    assert.deepEqual((await calls(p, "popover_action")).map((c) => c.args), [{ id: "sync-now" }], name);
    await w.close();
  }
});

test("a run still working ends after 60 seconds, never sooner; presses and events during it do nothing", async () => {
  const working = view({ state: "working", head: "Syncing", sub: "Still going" });
  const w = await open(env, "status", { replies: { status_view_cmd: ok(view({ head: "Before" })) } });
  const p = w.page;
  await setReply(p, "status_view_cmd", ok(working));
  await p.click("#now");
  await settle(p);
  await p.$eval("#now", (b) => { b.disabled = false; b.click(); });
  await emit(p, "sync-status");
  await tick(p, 60000, 1000);
  assert.equal(await p.textContent("#head"), "Before", "the run draws nothing while working");
  assert.deepEqual(await subLine(p), ["Checking now…", false]);
  await tick(p, 1000, 500);
  assert.deepEqual(await subLine(p), ["Still working in the background. Check back in a minute.", false]);
  assert.equal((await calls(p, "popover_action")).length, 1);
  const reads = (await calls(p, "status_view_cmd")).length;
  assert.equal(reads, 1 + 61, "the load, then one read a second");
  await w.close();
});

test("at 480 pixels the buttons share a full-width row and reasons move under their rows", async () => {
  const v = view({ failed: [file(1, { why: "Locked by another program" })] });
  const measure = (p) => p.evaluate(() => {
    const r = (s) => document.querySelector(s).getBoundingClientRect();
    return { head: r(".st-hd .t"), pause: r("#pause"), now: r("#now"), name: r(".row .nm"), why: r(".row .why"), width: innerWidth };
  });
  const wide = await open(env, "status", { replies: { status_view_cmd: ok(v) } });
  const a = await measure(wide.page);
  assert.ok(Math.abs(a.pause.top - a.head.top) < a.head.height, "buttons beside the headline");
  assert.ok(a.why.top < a.name.bottom, "reason on the row's line");
  await wide.close();
  const narrow = await open(env, "status", { replies: { status_view_cmd: ok(v) }, viewport: { width: 480, height: 680 } });
  const b = await measure(narrow.page);
  assert.ok(b.pause.top >= b.head.bottom, "buttons under the headline");
  assert.equal(Math.round(b.pause.top), Math.round(b.now.top));
  assert.ok(b.now.right - b.pause.left > b.width - 80, "the row spans the header");
  assert.ok(Math.abs(b.pause.width - b.now.width) < 2, "the two share it evenly");
  assert.ok(b.why.top >= b.name.bottom - 1, "reason under the row");
  await narrow.close();
});

test("a preview object is drawn instead of asking the program, and nothing polls", async () => {
  const w = await open(env, "status", { init: () => {
    window.__STATUS__ = { state: "upToDate", head: "Preview", sub: "From the object", failed: [], waiting: [], stamped: [] };
  } });
  const p = w.page;
  assert.equal(await p.textContent("#head"), "Preview");
  await tick(p, 11000, 1000);
  await p.click("#now");
  await tick(p, 1000, 500);
  assert.deepEqual(await subLine(p), ["Up to date. From the object", false]);
  assert.deepEqual(await p.evaluate(() => window.__fake.names()), ["popover_action"]);
  await w.close();
});

test("injected texts draw as text", async () => {
  const row = { name: INJ, folder: INJ, size: INJ, icon: INJ, why: INJ };
  const w = await open(env, "status", { replies: { status_view_cmd: ok({ state: INJ, head: INJ, sub: INJ, paused: false,
    inflight: { name: INJ, detail: INJ, percent: INJ, icon: INJ }, failed: [row], waiting: [row], stamped: [row] }) } });
  assert.equal(await w.page.textContent("#head"), INJ);
  assert.equal(await w.page.textContent(".fly .pc"), "0%");
  assert.deepEqual(await noInjection(w.page), { imgs: 0, hit: null });
  await setReply(w.page, "status_view_cmd", ok({ state: "offline", head: INJ, sub: INJ }));
  await w.page.click("#now");
  await tick(w.page, 1000, 500);
  assert.equal(await w.page.textContent("#sub"), INJ + ". " + INJ);
  assert.deepEqual(await noInjection(w.page), { imgs: 0, hit: null });
  assert.deepEqual(w.errors, []);
  await w.close();
});
