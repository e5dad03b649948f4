import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { setup, open, ok, fail, calls, emit, setReply, settle, tick, noInjection, INJ } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const state = (o = {}) => ({ signedIn: false, folder: "/home/ana/Tavlin", startWithWindows: true, explorerMarks: true,
  name: "", firstFile: null, ...o });
const URL_ = "https://tavlin.example/app/garrowick/connect?port=4711&state=abc";
const signInReplies = { connect_base_url: ok("https://tavlin.example/app/garrowick/connect"), start_sign_in: ok(URL_) };

// Which step shows, which footer buttons show, and what Next reads.
const frame = (p) => p.evaluate(() => ({
  step: [1, 2, 3].filter((i) => !document.getElementById("step" + i).hidden),
  dot: [...document.querySelectorAll(".dots i")].findIndex((d) => d.classList.contains("on")) + 1,
  buttons: ["back", "next", "open"].filter((id) => !document.getElementById(id).hidden),
  next: document.getElementById("next").textContent,
}));

test("the step at load follows the fragment, then the sign-in", async () => {
  const cases = [
    ["", false, { step: [1], dot: 1, buttons: [], next: "Continue" }],
    ["", true, { step: [2], dot: 2, buttons: ["back", "next"], next: "Next" }],
    ["#2", false, { step: [2], dot: 2, buttons: ["back", "next"], next: "Next" }],
    ["#3", false, { step: [3], dot: 3, buttons: ["open"], next: "Next" }],
    ["#7", false, { step: [1], dot: 1, buttons: [], next: "Continue" }],
  ];
  for (const [hash, signedIn, want] of cases) {
    const w = await open(env, "setup", { hash, replies: { setup_state: ok(state({ signedIn })) } });
    assert.deepEqual(await frame(w.page), want, `${hash || "none"}, signed in ${signedIn}`);
    await w.close();
  }
});

test("signed in at load: step 1 says so, hides its buttons and offers Continue", async () => {
  for (const [name, lede, account] of [["Ana Lind", "You're signed in as Ana Lind.", "Signed in as Ana Lind"], ["", "You're signed in.", "Signed in"]]) {
    const w = await open(env, "setup", { replies: { setup_state: ok(state({ signedIn: true, name })) } });
    const p = w.page;
    await p.click("#back");
    assert.equal(await p.textContent("#lede1"), lede);
    assert.equal(await p.textContent("#account"), account);
    assert.deepEqual(await p.$$eval("#sign-in, #create, #waiting", (es) => es.map((e) => e.hidden)), [true, true, true]);
    assert.deepEqual((await frame(p)).buttons, ["next"]);
    await p.click("#next");
    assert.deepEqual((await frame(p)).step, [2]);
    await w.close();
  }
});

test("a failed set-up read at load: signed out, no folder, both switches on", async () => {
  const w = await open(env, "setup", { hash: "#2", replies: { setup_state: fail("no index") } });
  assert.equal(await w.page.textContent("#folder"), "");
  assert.deepEqual(await w.page.$$eval(".sw", (s) => s.map((e) => e.getAttribute("aria-checked"))), ["true", "true"]);
  await w.page.click("#back");
  assert.deepEqual(await frame(w.page), { step: [1], dot: 1, buttons: [], next: "Continue" });
  await w.close();
});

test("both sign-in buttons start the same sign-in; signed-in moves to step 2 with the new state", async () => {
  for (const button of ["#sign-in", "#create"]) {
    const w = await open(env, "setup", { replies: { setup_state: ok(state()), ...signInReplies } });
    const p = w.page;
    await p.click(button);
    await settle(p);
    assert.deepEqual((await calls(p)).slice(1).map((c) => [c.cmd, c.args]),
      [["connect_base_url", {}], ["start_sign_in", { connectBaseUrl: "https://tavlin.example/app/garrowick/connect" }]]);
    assert.deepEqual(await p.evaluate(() => window.__fake.opened), [URL_]);
    assert.equal(await p.$eval("#waiting", (n) => n.hidden), false);
    assert.equal(await p.$eval("#sign-in", (b) => b.disabled), false);
    await p.click("#again");
    await settle(p);
    assert.deepEqual(await p.evaluate(() => window.__fake.opened), [URL_, URL_]);
    await setReply(p, "setup_state", ok(state({ signedIn: true, name: "Ana", folder: "/home/ana/Work" })));
    await emit(p, "signed-in");
    await settle(p);
    assert.deepEqual((await frame(p)).step, [2]);
    assert.equal(await p.textContent("#folder"), "/home/ana/Work");
    await w.close();
  }
});

test("sign-in failures show in the failed note", async () => {
  const w = await open(env, "setup", { replies: { setup_state: ok(state()), connect_base_url: ok("x"), start_sign_in: fail("address in use") } });
  const p = w.page;
  await p.click("#sign-in");
  await settle(p);
  assert.equal(await p.textContent("#failed"), "Couldn't connect. address in use");
  assert.equal(await p.$eval("#waiting", (n) => n.hidden), true);
  assert.equal(await p.$eval("#sign-in", (b) => b.disabled), false);
  await setReply(p, "start_sign_in", ok(URL_));
  await p.click("#sign-in");
  await settle(p);
  assert.equal(await p.$eval("#failed", (n) => n.hidden), true, "a new attempt hides the old failure");
  await emit(p, "sign-in-failed", "the code was already used");
  await settle(p);
  assert.equal(await p.$eval("#waiting", (n) => n.hidden), true);
  assert.equal(await p.textContent("#failed"), "Couldn't connect. Tavlin said: the code was already used");
  await w.close();
});

test("no browser: the link goes to the clipboard, or into the note when the clipboard refuses", async () => {
  const cases = [
    ["record", "Couldn't open your browser. The sign-in link is copied: paste it into your browser."],
    ["refuse", "Couldn't open your browser. Paste this link into it: " + URL_],
  ];
  for (const [clipboard, words] of cases) {
    const w = await open(env, "setup", { openFails: true, clipboard, replies: { setup_state: ok(state()), ...signInReplies } });
    await w.page.click("#sign-in");
    await settle(w.page);
    assert.equal(await w.page.textContent("#copied"), words, clipboard);
    assert.deepEqual(await w.page.evaluate(() => window.__fake.copied), clipboard === "record" ? [URL_] : []);
    await w.close();
  }
});

test("the real clipboard takes the link when the browser can't be opened", async () => {
  const w = await open(env, "setup", { openFails: true, replies: { setup_state: ok(state()), ...signInReplies } });
  await w.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: env.base.replace(/\/$/, "") });
  await w.page.click("#sign-in");
  await settle(w.page);
  assert.equal(await w.page.textContent("#copied"), "Couldn't open your browser. The sign-in link is copied: paste it into your browser.");
  assert.equal(await w.page.evaluate(() => navigator.clipboard.readText()), URL_);
  await w.close();
});

test("step 2: a long folder path is cut in the middle, keeping the folder's own name in view", async () => {
  const long = "/home/ana/" + "deep-folder/".repeat(12) + "build/dev/home/Tavlin";
  const w = await open(env, "setup", { hash: "#2", replies: { setup_state: ok(state({ signedIn: true, folder: long })) } });
  const p = w.page;
  const got = await p.$eval("#folder", async (f) => {
    await document.fonts.ready;
    const [head, tail] = f.children;
    const box = f.getBoundingClientRect(), end = tail.getBoundingClientRect();
    const words = document.createRange();
    words.selectNodeContents(tail);
    // Even a fraction of a pixel too narrow draws the name with an ellipsis.
    return { text: f.textContent, title: f.title, tail: tail.textContent, cutHead: head.scrollWidth > head.clientWidth,
      tailWhole: end.width >= words.getBoundingClientRect().width, tailInside: end.right <= box.right + 0.5 };
  });
  assert.deepEqual(got, { text: long, title: long, tail: "/Tavlin", cutHead: true, tailWhole: true, tailInside: true });
  await w.close();
});

test("step 2: the picker, the switches reaching the program only with Next, and a failing setup_finish", async () => {
  const w = await open(env, "setup", { hash: "#2", replies: {
    setup_state: ok(state({ signedIn: true })), choose_folder: ok(null), setup_finish: fail("That folder can't be used.") } });
  const p = w.page;
  await p.click("#change");
  await settle(p);
  assert.equal(await p.textContent("#folder"), "/home/ana/Tavlin", "cancelled picker");
  await setReply(p, "choose_folder", ok("/data/Tavlin"));
  await p.click("#change");
  await settle(p);
  assert.deepEqual([await p.textContent("#folder"), await p.getAttribute("#folder", "title")], ["/data/Tavlin", "/data/Tavlin"]);
  await p.click("#sww");
  await p.click("#marks");
  await p.click("#marks");
  assert.deepEqual((await calls(p)).map((c) => c.cmd), ["setup_state", "choose_folder", "choose_folder"]);
  await p.click("#next");
  await settle(p);
  assert.deepEqual((await calls(p, "setup_finish")).map((c) => c.args),
    [{ folder: "/data/Tavlin", startWithWindows: false, explorerMarks: true }]);
  assert.deepEqual((await frame(p)).step, [2]);
  assert.equal(await p.textContent("#folder-error"), "That folder can't be used.");
  assert.equal(await p.$eval("#next", (b) => b.disabled), false);
  await setReply(p, "choose_folder", ok("/data/Other"));
  await p.click("#change");
  await settle(p);
  assert.equal(await p.$eval("#folder-error", (n) => n.hidden), true, "a picked folder hides the error");
  await setReply(p, "setup_finish", ok(null));
  await p.click("#next");
  await settle(p);
  assert.deepEqual((await frame(p)).step, [3]);
  await w.close();
});

test("step 3 looks for the first file at once and every 2 seconds, and stops when it shows", async () => {
  const w = await open(env, "setup", { hash: "#3", replies: { setup_state: ok(state({ signedIn: true })) } });
  const p = w.page;
  const looks = async () => (await calls(p, "setup_state")).length;
  assert.equal(await looks(), 2, "the load, then the first look");
  await tick(p, 4000, 500);
  assert.equal(await looks(), 4);
  await setReply(p, "setup_state", fail("busy"));
  await tick(p, 2000, 500);
  await setReply(p, "setup_state", ok(state({ firstFile: { name: "offer.pdf", when: "10:02" } })));
  await tick(p, 2000, 500);
  assert.equal(await p.textContent("#first"), "offer.pdf: stamped · 10:02");
  assert.equal(await p.$$eval("#first .tick", (t) => t.length), 1);
  const seen = await looks();
  await tick(p, 6000, 1000);
  assert.equal(await looks(), seen, "the watch stopped");
  await w.close();
});

test("step 3's buttons: the web files page, and the folder, then the window closes even when the folder fails", async () => {
  for (const reply of [ok(null), fail("no such folder")]) {
    const w = await open(env, "setup", { hash: "#3", replies: { setup_state: ok(state()), open_sync_folder: reply } });
    await w.page.click("#web");
    await w.page.click("#open");
    await settle(w.page);
    assert.deepEqual((await calls(w.page)).filter((c) => c.cmd !== "setup_state").map((c) => [c.cmd, c.args]),
      [["open_web_place", { place: "files" }], ["open_sync_folder", {}], ["close_this_window", {}]]);
    await w.close();
  }
});

test("injected texts draw as text", async () => {
  const w = await open(env, "setup", { hash: "#3", replies: {
    setup_state: ok(state({ signedIn: true, name: INJ, folder: INJ, firstFile: { name: INJ, when: INJ } })),
    setup_finish: fail(INJ) } });
  const p = w.page;
  assert.equal(await p.textContent("#account"), "Signed in as " + INJ);
  assert.equal(await p.textContent("#first"), INJ + ": stamped · " + INJ);
  await emit(p, "sign-in-failed", INJ);
  assert.equal(await p.textContent("#failed"), "Couldn't connect. Tavlin said: " + INJ);
  assert.equal(await p.textContent("#lede1"), "You're signed in as " + INJ + ".");
  assert.deepEqual(await noInjection(p), { imgs: 0, hit: null });
  assert.deepEqual(w.errors, []);
  await w.close();
});
