import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { setup, open, ok, fail, calls, emit, setReply, settle, waitFor, noInjection, INJ } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const view = (o = {}) => ({
  head: "Up to date", sub: "Last synced a minute ago", state: "upToDate", alert: null, files: [],
  inflight: null, footer: [{ id: "open-folder", label: "Open folder", primary: true }], ...o,
});
const MENU = [
  { id: "pause", label: "Pause syncing", separatorBefore: false },
  { id: "preferences", label: "Preferences", separatorBefore: false },
  { id: "open-web", label: "Open on the web", separatorBefore: true },
  { id: "quit", label: "Quit Tavlin", separatorBefore: true },
];

async function card(replies, opts) {
  return open(env, "popover", { replies: { gear_menu_cmd: ok(MENU), ...replies }, ...opts });
}

test("draws the card view; empty parts stay hidden and the footer has no icons", async () => {
  const w = await card({ popover_view_cmd: ok(view({ footer: [
    { id: "open-folder", label: "Open folder", primary: true }, { id: "open-web", label: "Open on the web", primary: false }] })) });
  const p = w.page;
  assert.equal(await p.textContent("#head"), "Up to date");
  assert.equal(await p.textContent("#sub"), "Last synced a minute ago");
  assert.deepEqual(await p.$$eval("#alert, #files, #fly", (els) => els.map((e) => e.hidden)), [true, true, true]);
  assert.deepEqual(await p.$$eval("#foot button", (bs) => bs.map((b) => [b.textContent, b.classList.contains("pri"), b.querySelectorAll("svg").length])),
    [["Open folder", true, 0], ["Open on the web", false, 0]]);
  await w.close();

  const bare = await card({ popover_view_cmd: ok(view({ footer: [] })) });
  assert.equal(await bare.page.$eval("#foot", (e) => e.hidden), true);
  await bare.close();
});

test("until a view arrives the headline reads Tavlin; a failed read keeps the last drawing", async () => {
  const w = await card({ popover_view_cmd: fail("no state") });
  assert.equal(await w.page.textContent("#head"), "Tavlin");
  await setReply(w.page, "popover_view_cmd", ok(view()));
  await emit(w.page, "sync-status");
  await settle(w.page);
  await setReply(w.page, "popover_view_cmd", fail("gone"));
  await emit(w.page, "signed-out");
  await settle(w.page);
  assert.equal(await w.page.textContent("#head"), "Up to date");
  assert.equal((await calls(w.page, "popover_view_cmd")).length, 3);
  await w.close();
});

test("the first alert row's lead is bold only for its state", async () => {
  const cases = [
    ["massDelete", "You deleted 24 files from your Tavlin folder, so sync paused.", "You deleted 24 files"],
    ["massDelete", "You deleted 1 file, so sync paused.", "You deleted 1 file"],
    ["massDelete", "Sync paused: You deleted 3 files.", null],
    ["upToDate", "You deleted 24 files from your Tavlin folder.", null],
    ["conflict", "Q3 report.pdf changed here and on the web at the same time.", "Q3 report.pdf"],
    ["conflict", "Q3 report.pdf changed here.", null],
    ["massDelete", ["Sync is paused.", "You deleted 5 files."], null],
  ];
  for (const [state, lines, bold] of cases) {
    const rows = Array.isArray(lines) ? lines : [lines];
    const w = await card({ popover_view_cmd: ok(view({ state, alert: { tone: "warn", lines: rows, mono: null, buttons: [] } })) });
    const got = await w.page.$$eval("#alert .ln", (ls) => ls.map((l) => [l.textContent, [...l.querySelectorAll("b")].map((b) => b.textContent)]));
    assert.deepEqual(got.map((g) => g[0]), rows, state);
    assert.deepEqual(got.flatMap((g) => g[1]), bold ? [bold] : [], `${state}: ${rows.join(" / ")}`);
    assert.equal(await w.page.$eval("#alert", (a) => a.className), "alert warn");
    await w.close();
  }
});

test("mono ends the last row; buttons follow, dismiss as ghost, with the folder and globe icons", async () => {
  const w = await card({ popover_view_cmd: ok(view({ alert: {
    tone: "busy", lines: ["Couldn't sync"], mono: "Q3 report.pdf",
    buttons: [{ id: "open-folder", label: "Show", primary: true }, { id: "open-web", label: "Web", primary: false },
      { id: "dismiss", label: "Dismiss", primary: false }] } })) });
  const p = w.page;
  assert.equal(await p.textContent("#alert .ln"), "Couldn't sync Q3 report.pdf.");
  assert.equal(await p.textContent("#alert .ln .mono"), "Q3 report.pdf");
  assert.equal(await p.$eval("#alert", (a) => a.className), "alert");
  assert.deepEqual(await p.$$eval("#alert .btns button", (bs) => bs.map((b) => [b.className, b.querySelectorAll("svg path, svg circle").length > 0])),
    [["btn pri", true], ["btn", true], ["btn ghost", false]]);
  await w.close();

  const plain = await card({ popover_view_cmd: ok(view({ alert: { tone: "bad", lines: ["a", "b"], mono: "", buttons: [] } })) });
  assert.equal(await plain.page.$$eval("#alert .btns", (b) => b.length), 0);
  assert.deepEqual(await plain.page.$$eval("#alert .ln", (ls) => ls.map((l) => l.textContent)), ["a", "b"]);
  await plain.close();
});

test("see-deleted toggles the list on the page and never reaches the program", async () => {
  const w = await card({ popover_view_cmd: ok(view({ state: "massDelete", files: ["a.pdf", "b.docx"],
    alert: { tone: "warn", lines: ["You deleted 2 files."], buttons: [{ id: "see-deleted", label: "See files", primary: false }] } })) });
  const p = w.page;
  assert.equal(await p.$eval("#files", (f) => f.hidden), true);
  await p.click("[data-id=see-deleted]");
  assert.deepEqual(await p.$$eval("#files .fn", (fs) => fs.map((f) => f.textContent)), ["a.pdf", "b.docx"]);
  await p.click("[data-id=see-deleted]");
  assert.equal(await p.$eval("#files", (f) => f.hidden), true);
  assert.equal((await calls(p, "popover_action")).length, 0);
  assert.equal((await calls(p, "popover_view_cmd")).length, 1);
  await w.close();
});

test("a button sends popover_action with its id and the view is read again, also after a failure", async () => {
  for (const reply of [ok(null), fail("could not pause")]) {
    const w = await card({ popover_view_cmd: ok(view()), popover_action: reply });
    await w.page.click("[data-id=open-folder]");
    await settle(w.page);
    assert.deepEqual((await calls(w.page)).map((c) => c.cmd).filter((c) => c !== "popover_resize"),
      ["popover_view_cmd", "popover_action", "popover_view_cmd"]);
    assert.deepEqual((await calls(w.page, "popover_action"))[0].args, { id: "open-folder" });
    await w.close();
  }
});

test("See all opens the status window", async () => {
  const w = await card({ popover_view_cmd: ok(view()) });
  await w.page.click("#see-all");
  assert.equal((await calls(w.page, "open_status_window")).length, 1);
  await w.close();
});

test("gear menu: entries with icons and separators, focus, arrow keys, Escape twice", async () => {
  const w = await card({ popover_view_cmd: ok(view()) });
  const p = w.page;
  await p.click("#gear");
  await settle(p);
  assert.equal(await p.$eval("#menu", (m) => m.hidden), false);
  assert.equal(await p.getAttribute("#gear", "aria-expanded"), "true");
  assert.deepEqual(await p.$$eval("#menu > *", (es) => es.map((e) => e.tagName === "HR" ? "---" :
    e.textContent + ":" + (e.querySelector("svg").innerHTML !== ""))),
    ["Pause syncing:true", "Preferences:true", "---", "Open on the web:true", "---", "Quit Tavlin:false"]);
  const focused = () => p.evaluate(() => document.activeElement.textContent);
  assert.equal(await focused(), "Pause syncing");
  await p.keyboard.press("ArrowUp");
  assert.equal(await focused(), "Quit Tavlin");
  await p.keyboard.press("ArrowDown");
  assert.equal(await focused(), "Pause syncing");
  await p.keyboard.press("ArrowDown");
  assert.equal(await focused(), "Preferences");
  await p.keyboard.press("Escape");
  assert.equal(await p.$eval("#menu", (m) => m.hidden), true);
  assert.equal(await p.getAttribute("#gear", "aria-expanded"), "false");
  assert.equal((await calls(p, "close_this_window")).length, 0);
  await p.keyboard.press("Escape");
  assert.equal((await calls(p, "close_this_window")).length, 1);
  await w.close();
});

test("a menu entry closes the menu and sends its id; a failed menu read leaves it closed", async () => {
  const w = await card({ popover_view_cmd: ok(view()) });
  await w.page.click("#gear");
  await settle(w.page);
  await w.page.click("#menu [data-id=preferences]");
  await settle(w.page);
  assert.equal(await w.page.$eval("#menu", (m) => m.hidden), true);
  assert.deepEqual((await calls(w.page, "popover_action")).map((c) => c.args), [{ id: "preferences" }]);
  await w.close();

  const bad = await card({ popover_view_cmd: ok(view()), gear_menu_cmd: fail("no menu") });
  await bad.page.click("#gear");
  await settle(bad.page);
  assert.equal(await bad.page.$eval("#menu", (m) => m.hidden), true);
  assert.equal(await bad.page.getAttribute("#gear", "aria-expanded"), "false");
  await bad.close();
});

test("#menu shows the card and then the open menu", async () => {
  const w = await card({ popover_view_cmd: ok(view()) }, { hash: "#menu" });
  await settle(w.page);
  assert.deepEqual((await calls(w.page)).map((c) => c.cmd).filter((c) => c !== "popover_resize"), ["popover_view_cmd", "gear_menu_cmd"]);
  assert.equal(await w.page.textContent("#head"), "Up to date");
  assert.equal(await w.page.$eval("#menu", (m) => m.hidden), false);
  await w.close();
});

// Changes the card's size and waits until the page's own resize observer has seen it.
async function resizeCard(page, css) {
  await page.evaluate((css) => new Promise((done) => {
    let first = true;
    const ro = new ResizeObserver(() => {
      if (first) { first = false; document.getElementById("card").style.cssText = css; return; }
      ro.disconnect();
      done();
    });
    ro.observe(document.getElementById("card"), { box: "border-box" });
  }), css);
  await settle(page);
}

test("the window follows the card's height, moving only for changes of more than 1 pixel", async () => {
  const w = await card({ popover_view_cmd: ok(view()) });
  const p = w.page;
  const heights = async () => (await calls(p, "popover_resize")).map((c) => c.args.height);
  await waitFor(p, () => window.__fake.count("popover_resize") > 0);
  const h = await p.$eval("#card", (c) => c.scrollHeight);
  assert.deepEqual(await heights(), [h]);
  await resizeCard(p, "padding-bottom:1px");
  assert.deepEqual(await heights(), [h], "1 pixel sends nothing");
  await resizeCard(p, "padding-bottom:3px");
  assert.deepEqual(await heights(), [h, h + 3]);
  await p.click("#gear");
  await settle(p);
  const menuBottom = await p.$eval("#menu", (m) => m.offsetTop + m.offsetHeight + 12);
  assert.ok(menuBottom > h + 3);
  await waitFor(p, (n) => window.__fake.count("popover_resize") > n, 2);
  assert.deepEqual(await heights(), [h, h + 3, menuBottom]);
  await w.close();
});

test("injected texts draw as text", async () => {
  const w = await card({
    popover_view_cmd: ok({ head: INJ, sub: INJ, state: "massDelete", files: [INJ],
      alert: { tone: INJ, lines: ["You deleted 2 files" + INJ, INJ], mono: INJ, buttons: [{ id: INJ, label: INJ, primary: true }, { id: "see-deleted", label: INJ }] },
      inflight: { name: INJ, detail: INJ }, footer: [{ id: INJ, label: INJ, primary: false }] }),
    gear_menu_cmd: ok([{ id: INJ, label: INJ, separatorBefore: true }]),
  });
  await w.page.click("[data-id=see-deleted]");
  await w.page.click("#gear");
  await settle(w.page);
  assert.equal(await w.page.textContent("#head"), INJ);
  assert.equal(await w.page.$$eval("#files .fn", (f) => f[0].textContent), INJ);
  assert.deepEqual(await noInjection(w.page), { imgs: 0, hit: null });
  await w.page.click("#menu [role=menuitem]");
  await settle(w.page);
  assert.deepEqual((await calls(w.page, "popover_action")).map((c) => c.args.id), [INJ]);
  assert.deepEqual(w.errors, []);
  await w.close();
});
