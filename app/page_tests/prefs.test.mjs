import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { setup, open, ok, fail, hold, seq, calls, setReply, settle, tick, noInjection, INJ } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const prefs = (o = {}) => ({ folder: "/home/ana/Tavlin", startWithWindows: true, explorerMarks: false, pauseOnMassDelete: true,
  noticesOn: false, pauseMetered: true, uploadLimitKbps: 1024, downloadLimitKbps: null, signedIn: true, accountName: "Ana Lind", ...o });
const rows = [
  { folderKey: "k1", label: "Invoices", path: "/home/ana/Invoices", status: "214 files" },
  { folderKey: "k2", label: "Scans", path: "/home/ana/Scans", status: "Counting…" },
];
const base = (o = {}) => ({ prefs_get: ok(prefs()), watched_folders_list: ok(rows),
  own_key_view: ok({ state: "none", title: "Sign your stamps as you", line: "Your stamps carry only Tavlin's seal.", button: "Set up" }),
  credits_view: ok({ state: "ok", label: "Credits", amount: "1,250", small: "About 4 months", note: "" }), ...o });

const shown = (p) => p.evaluate(() => ({
  section: [...document.querySelectorAll("main section")].filter((s) => !s.hidden).map((s) => s.id),
  nav: [...document.querySelectorAll("nav button[aria-current=page]")].map((b) => b.dataset.sec),
}));

test("the fragment names the section, also when it changes from outside", async () => {
  for (const [hash, sec] of [["#network", "network"], ["#notifications", "notifications"], ["#nothing", "folder"], ["", "folder"]]) {
    const w = await open(env, "prefs", { hash, replies: base() });
    assert.deepEqual(await shown(w.page), { section: ["sec-" + sec], nav: [sec] }, hash);
    await w.close();
  }
  const w = await open(env, "prefs", { replies: base() });
  const p = w.page;
  await p.evaluate(() => { window.__same = true; location.hash = "account"; });
  await p.waitForFunction(() => !document.getElementById("sec-account").hidden);
  assert.deepEqual(await shown(p), { section: ["sec-account"], nav: ["account"] });
  assert.equal(await p.evaluate(() => window.__same), true, "no reload");
  await p.click("nav [data-sec=network]");
  await p.waitForFunction(() => location.hash === "#network" && !document.getElementById("sec-network").hidden);
  await w.close();
});

const switches = (p) => p.$$eval(".sw", (s) => Object.fromEntries(s.map((e) => [e.id, e.getAttribute("aria-checked")])));

test("before the record every switch is on but metered and both limits say No limit; then the record's values", async () => {
  const w = await open(env, "prefs", { replies: base({ prefs_get: hold() }) });
  const p = w.page;
  assert.deepEqual(await switches(p), { start_with_windows: "true", explorer_shell: "true", pause_on_mass_delete: "true",
    notify: "true", net_pause_metered: "false" });
  const limits = () => p.$$eval("select", (s) => s.map((e) => e.selectedOptions[0].textContent));
  assert.deepEqual(await limits(), ["No limit", "No limit"]);
  await p.evaluate(() => window.__fake.release("prefs_get", { value: {
    folder: "/home/ana/Tavlin", startWithWindows: true, explorerMarks: false, pauseOnMassDelete: true, noticesOn: false,
    pauseMetered: true, uploadLimitKbps: 1024, downloadLimitKbps: null, signedIn: true, accountName: "" } }));
  await settle(p);
  assert.deepEqual(await switches(p), { start_with_windows: "true", explorer_shell: "false", pause_on_mass_delete: "true",
    notify: "false", net_pause_metered: "true" });
  assert.deepEqual(await limits(), ["1 MB/s", "No limit"]);
  assert.deepEqual([await p.textContent("#folder"), await p.getAttribute("#folder", "title")], ["/home/ana/Tavlin", "/home/ana/Tavlin"]);
  assert.equal(await p.textContent("#acct-name"), "Signed in");
  assert.equal(await p.textContent("#acct-line"), "Signed in on this computer.");
  assert.deepEqual((await calls(p)).map((c) => c.cmd).slice(-2).sort(), ["credits_view", "own_key_view"]);
  await w.close();
});

test("a failed record leaves the page as drawn and reads neither key nor credits", async () => {
  const w = await open(env, "prefs", { replies: base({ prefs_get: fail("no index") }) });
  assert.equal(await w.page.textContent("#acct-name"), "Not signed in");
  assert.deepEqual((await calls(w.page)).map((c) => c.cmd).sort(), ["prefs_get", "watched_folders_list"]);
  await w.close();
});

test("signed out: the name line and a disabled sign-out", async () => {
  const w = await open(env, "prefs", { hash: "#account", replies: base({ prefs_get: ok(prefs({ signedIn: false })) }) });
  assert.equal(await w.page.textContent("#acct-name"), "Not signed in");
  assert.equal(await w.page.textContent("#acct-line"), "Sign in to keep your folder in sync.");
  assert.equal(await w.page.$eval("#sign-out", (b) => b.disabled), true);
  await w.page.click("#sign-in");
  await settle(w.page);
  assert.deepEqual((await calls(w.page, "popover_action")).map((c) => c.args), [{ id: "sign-in" }]);
  await w.close();
});

test("signed in, the account section offers no sign-in", async () => {
  const w = await open(env, "prefs", { hash: "#account", replies: base() });
  assert.equal(await w.page.isHidden("#sign-in"), true);
  await w.close();
});

test("a switch writes at once and rolls back when the write fails; limits write their value", async () => {
  for (const [reply, after] of [[ok(null), "false"], [fail("read-only"), "true"]]) {
    const w = await open(env, "prefs", { hash: "#notifications", replies: base({ prefs_get: ok(prefs({ noticesOn: true })), prefs_set: reply }) });
    await w.page.click("#notify");
    await settle(w.page);
    assert.deepEqual((await calls(w.page, "prefs_set")).map((c) => c.args), [{ key: "notify", value: "0" }]);
    assert.equal(await w.page.getAttribute("#notify", "aria-checked"), after);
    await w.close();
  }
  const w = await open(env, "prefs", { hash: "#network", replies: base({ prefs_set: fail("nope") }) });
  await w.page.selectOption("#net_upload_kbps", "");
  await w.page.selectOption("#net_download_kbps", "5120");
  await w.page.click("#net_pause_metered");
  await settle(w.page);
  assert.deepEqual((await calls(w.page, "prefs_set")).map((c) => c.args), [
    { key: "net_upload_kbps", value: "" }, { key: "net_download_kbps", value: "5120" }, { key: "net_pause_metered", value: "0" }]);
  assert.equal(await w.page.$eval("#net_download_kbps", (s) => s.value), "5120", "a failed limit keeps the choice");
  await w.close();
});

test("Change location: cancelled, moved, and failed", async () => {
  const w = await open(env, "prefs", { replies: base({ choose_folder: ok(null) }) });
  const p = w.page;
  await p.click("#change");
  await settle(p);
  assert.deepEqual((await calls(p, "prefs_change_folder")).length, 0);
  await setReply(p, "choose_folder", ok("/data/New"));
  await setReply(p, "prefs_change_folder", ok("/data/New/Tavlin"));
  await p.click("#change");
  await settle(p);
  assert.deepEqual((await calls(p, "prefs_change_folder")).map((c) => c.args), [{ folder: "/data/New" }]);
  assert.equal(await p.textContent("#folder"), "/data/New/Tavlin");
  assert.equal(await p.$eval("#moved", (n) => n.hidden), false);
  await setReply(p, "prefs_change_folder", fail("The folder is not empty."));
  await p.click("#change");
  await settle(p);
  assert.equal(await p.textContent("#folder-error"), "The folder is not empty.");
  await w.close();
});

test("watched folders: rows, add, remove and errors", async () => {
  const w = await open(env, "prefs", { replies: base({ choose_watch_folder: ok("/home/ana/Photos"),
    watched_folder_add: ok([...rows, { folderKey: "k3", label: "Photos", path: "/home/ana/Photos", status: "New" }]),
    watched_folder_remove: fail("That folder is busy.") }) });
  const p = w.page;
  const list = () => p.$$eval(".wrow", (rs) => rs.map((r) => [r.querySelector(".nm").textContent, r.querySelector(".mono").title,
    r.querySelector(".d").textContent, ...[...r.querySelectorAll("button")].map((b) => b.getAttribute("aria-label"))]));
  assert.deepEqual((await list())[0], ["Invoices", "/home/ana/Invoices", "214 files", "Rename Invoices", "Remove Invoices from the watched folders"]);
  await p.click("#watch-add");
  await settle(p);
  assert.deepEqual((await calls(p, "watched_folder_add")).map((c) => c.args), [{ folder: "/home/ana/Photos" }]);
  assert.equal((await list()).length, 3);
  await p.click(".wrow[data-i='1'] [data-do=remove]");
  await settle(p);
  assert.deepEqual((await calls(p, "watched_folder_remove")).map((c) => c.args), [{ folderKey: "k2" }]);
  assert.equal(await p.textContent("#watch-error"), "That folder is busy.");
  await setReply(p, "watched_folder_remove", ok(rows.slice(0, 1)));
  await p.click(".wrow[data-i='1'] [data-do=remove]");
  await settle(p);
  assert.equal(await p.$eval("#watch-error", (n) => n.hidden), true);
  assert.equal((await list()).length, 1);
  await w.close();
});

test("a refusal outlasts the list refresh and goes at the next action in its section", async () => {
  const w = await open(env, "prefs", { replies: base({ choose_watch_folder: ok("/home/ana/Gone"),
    watched_folder_add: fail("Tavlin can't find or read that folder.") }) });
  const p = w.page;
  await p.click("#watch-add");
  await settle(p);
  await tick(p, 11000);
  assert.ok((await calls(p, "watched_folders_list")).length >= 3, "the list was read again");
  assert.equal(await p.textContent("#watch-error"), "Tavlin can't find or read that folder.");
  assert.equal(await p.$eval("#watch-error", (n) => n.hidden), false);
  await setReply(p, "watched_folder_add", ok(rows));
  await p.click("#watch-add");
  await settle(p);
  assert.equal(await p.$eval("#watch-error", (n) => n.hidden), true);
  await w.close();
});

test("rename: trimmed checks, the text sent as typed, Escape, and only the first ending counts", async () => {
  const cases = [
    ["same label", "Invoices", "Enter", null],
    ["blanks", "   ", "Enter", null],
    ["leading blanks kept", "  Bills", "Enter", "  Bills"],
    ["escape", "Bills", "Escape", null],
    ["leaving the field saves", "Bills", "Tab", "Bills"],
    ["Escape, then leaving at once", "Bills", "Escape+blur", null],
    ["Enter, then leaving at once", "Bills", "Enter+blur", "Bills"],
  ];
  for (const [name, typed, key, sent] of cases) {
    const w = await open(env, "prefs", { replies: base({ watched_folder_rename: ok(rows) }) });
    const p = w.page;
    await p.click(".wrow[data-i='0'] [data-do=rename]");
    const field = await p.evaluate(() => { const i = document.activeElement; return [i.tagName, i.maxLength, i.getAttribute("aria-label"), i.selectionStart, i.selectionEnd, i.value]; });
    assert.deepEqual(field, ["INPUT", 120, "Folder name", 0, 8, "Invoices"], name);
    await p.keyboard.press("Control+A");
    await p.keyboard.type(typed);
    if (key.endsWith("+blur")) {
      await p.evaluate((k) => {
        const i = document.activeElement;
        i.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true }));
        i.blur();
      }, key.split("+")[0]);
    } else {
      await p.keyboard.press(key);
    }
    await settle(p);
    await p.evaluate(() => document.activeElement && document.activeElement.blur());
    await settle(p);
    const renames = (await calls(p, "watched_folder_rename")).map((c) => c.args);
    assert.deepEqual(renames, sent === null ? [] : [{ folderKey: "k1", label: sent }], name);
    assert.equal((await calls(p, "watched_folders_list")).length, sent === null ? 2 : 1, name);
    await w.close();
  }
});

test("the 5-second list read is skipped while the focus is in the list", async () => {
  const w = await open(env, "prefs", { replies: base() });
  const p = w.page;
  const reads = async () => (await calls(p, "watched_folders_list")).length;
  await tick(p, 5000, 1000);
  assert.equal(await reads(), 2);
  await p.click(".wrow[data-i='0'] [data-do=rename]");
  await p.keyboard.type("Half typed");
  await tick(p, 10000, 1000);
  assert.equal(await reads(), 2);
  assert.equal(await p.evaluate(() => document.activeElement.value), "Half typed");
  await w.close();
});

test("a list read already under way when Rename is clicked leaves the field", async () => {
  const w = await open(env, "prefs", { replies: base({ watched_folders_list: seq(ok(rows), hold()) }) });
  const p = w.page;
  await tick(p, 5000, 1000);
  assert.equal((await calls(p, "watched_folders_list")).length, 2, "the refresh is under way");
  await p.click(".wrow[data-i='0'] [data-do=rename]");
  await p.keyboard.type("Half");
  await p.evaluate((list) => window.__fake.release("watched_folders_list", { value: list }), rows);
  await settle(p);
  assert.equal(await p.evaluate(() => document.activeElement.value), "Half");
  await w.close();
});

test("credits: hidden when empty or failing; colours by state, the empty note hidden, its accessible name", async () => {
  const cases = [
    [ok(null), null],
    [fail("offline"), null],
    [ok({ state: "paused", label: "Credits", amount: "0", small: "Stamping is paused", note: "" }), ["paused", "rgb(179, 38, 30)", true]],
    [ok({ state: "low", label: "Credits", amount: "12", small: "Running low", note: "Add credits soon" }), ["low", "rgb(138, 90, 0)", false]],
  ];
  for (const [reply, want] of cases) {
    const w = await open(env, "prefs", { hash: "#account", replies: base({ credits_view: reply }) });
    const p = w.page;
    assert.equal(await p.$eval("#credits", (c) => c.hidden), want === null);
    if (want) {
      assert.deepEqual(await p.$eval("#credit", (b) => [b.dataset.state, getComputedStyle(b).color, document.getElementById("credit-note").hidden]), want);
      assert.match(await p.getAttribute("#credit", "aria-label"), /^Credits and payments: Credits \d+, on the web$/);
      await p.click("#credit");
      await settle(p);
      assert.equal((await calls(p, "open_credits_page")).length, 1);
    }
    await w.close();
  }
});

test("own key: the button by the view, set-up read again 1.5 s later, errors in its note", async () => {
  const w = await open(env, "prefs", { hash: "#account", replies: base({ own_key_setup: fail("The browser didn't answer.") }) });
  const p = w.page;
  assert.deepEqual([await p.textContent("#key-btn"), await p.$eval("#key-btn", (b) => b.hidden)], ["Set up", false]);
  await p.click("#key-btn");
  await settle(p);
  assert.equal(await p.textContent("#key-error"), "The browser didn't answer.");
  await setReply(p, "own_key_setup", ok(null));
  await setReply(p, "own_key_view", ok({ state: "on", title: "Your stamps are signed", line: "Key set up today.", button: "" }));
  await p.click("#key-btn");
  await settle(p);
  assert.equal(await p.$eval("#key-error", (n) => n.hidden), true);
  await tick(p, 1250, 250);
  assert.equal(await p.textContent("#key-title"), "Sign your stamps as you");
  await tick(p, 500, 250);
  assert.equal(await p.textContent("#key-title"), "Your stamps are signed");
  assert.equal(await p.$eval("#key-btn", (b) => b.hidden), true);
  await w.close();
});

test("the 15-second reads stop while the page is hidden and come back when it shows", async () => {
  const w = await open(env, "prefs", { replies: base() });
  const p = w.page;
  const reads = async () => [(await calls(p, "own_key_view")).length, (await calls(p, "credits_view")).length];
  assert.deepEqual(await reads(), [1, 1]);
  await tick(p, 15000, 1000);
  assert.deepEqual(await reads(), [2, 2]);
  await p.evaluate(() => window.__fake.setHidden(true));
  await tick(p, 45000, 1000);
  assert.deepEqual(await reads(), [2, 2]);
  await p.evaluate(() => window.__fake.setHidden(false));
  await tick(p, 15000, 1000);
  assert.deepEqual(await reads(), [3, 3]);
  await w.close();
});

test("account buttons: switch then close, sign out then reload, and the web places", async () => {
  const w = await open(env, "prefs", { hash: "#account", replies: base({ account_sign_out: ok("Signed out. Your files stay on this computer.") }) });
  const p = w.page;
  await p.click("#switch");
  await p.click("#acct-settings");
  await p.click("#thread");
  await p.click("#sign-out");
  await settle(p);
  assert.equal(await p.textContent("#signout-note"), "Signed out. Your files stay on this computer.");
  await p.evaluate(() => { location.hash = "folder"; });
  await p.waitForFunction(() => !document.getElementById("sec-folder").hidden);
  await p.click("#storage");
  await p.evaluate(() => { location.hash = "notifications"; });
  await p.waitForFunction(() => !document.getElementById("sec-notifications").hidden);
  await p.click("#email");
  await settle(p);
  const acts = (await calls(p)).filter((c) => !["watched_folders_list", "own_key_view", "credits_view"].includes(c.cmd)).map((c) => [c.cmd, c.args]);
  assert.deepEqual(acts, [
    ["prefs_get", {}], ["popover_action", { id: "switch-account" }], ["close_this_window", {}],
    ["open_web_place", { place: "settings" }], ["open_web_place", { place: "thread" }], ["account_sign_out", {}], ["prefs_get", {}],
    ["open_web_place", { place: "files" }], ["open_web_place", { place: "settings" }]]);
  await setReply(p, "account_sign_out", fail("Couldn't reach Tavlin."));
  await p.evaluate(() => { location.hash = "account"; });
  await p.waitForFunction(() => !document.getElementById("sec-account").hidden);
  await p.click("#sign-out");
  await settle(p);
  assert.equal(await p.textContent("#signout-note"), "Couldn't reach Tavlin.");
  await w.close();
});

test("a failed switch of account does not close the window", async () => {
  const w = await open(env, "prefs", { hash: "#account", replies: base({ popover_action: fail("no") }) });
  await w.page.click("#switch");
  await settle(w.page);
  assert.equal((await calls(w.page, "close_this_window")).length, 0);
  await w.close();
});

test("injected texts draw as text", async () => {
  const row = { folderKey: INJ, label: INJ, path: INJ, status: INJ };
  const w = await open(env, "prefs", { hash: "#account", replies: {
    prefs_get: ok(prefs({ folder: INJ, accountName: INJ, uploadLimitKbps: INJ })), watched_folders_list: ok([row]),
    own_key_view: ok({ state: INJ, title: INJ, line: INJ, button: INJ }),
    credits_view: ok({ state: INJ, label: INJ, amount: INJ, small: INJ, note: INJ }),
    account_sign_out: ok(INJ), own_key_setup: fail(INJ), choose_watch_folder: ok(INJ), watched_folder_add: fail(INJ) } });
  const p = w.page;
  await p.click("#sign-out");
  await p.click("#key-btn");
  await p.evaluate(() => { location.hash = "folder"; });
  await p.waitForFunction(() => !document.getElementById("sec-folder").hidden);
  await p.click("#watch-add");
  await settle(p);
  assert.equal(await p.textContent("#acct-name"), INJ);
  assert.equal(await p.textContent("#watch-error"), INJ);
  assert.equal(await p.textContent(".wrow .nm"), INJ);
  assert.deepEqual(await noInjection(p), { imgs: 0, hit: null });
  assert.deepEqual(w.errors, []);
  await w.close();
});
