// The account's flows on one running program, in order: a sign-in whose first reply is wrong, set-up
// to the end, sign-out and a second sign-in, then Quit.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, realpathSync, statSync } from "node:fs";
import path from "node:path";
import { APP_KEY, program, skip, startSession, until } from "./e2e.mjs";

const MISMATCH_NOTE = "Couldn't connect. Tavlin said: the browser's reply did not match this sign-in";

let s, setup, prefs, folder;
before(async () => {
  if (skip) return;
  s = await startSession();
  folder = path.join(s.home.home, "Stamped work");
});
after(async () => { if (s) await s.close(); });

test("a reply with the wrong state shows the failure, and the right one still signs in", { skip }, async () => {
  setup = await s.window("setup");
  await setup.page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  await setup.page.click("#sign-in");
  const signInAddress = await until(() => s.opened()[0], 10000, "the sign-in address is opened");
  const port = new URL(signInAddress).searchParams.get("port");
  // A stray page asking the listener for something else gets a page and ends nothing.
  const stray = await (await fetch(`http://127.0.0.1:${port}/favicon.ico`)).text();
  assert.match(stray, /That page wasn't a complete sign-in reply\./);

  const back = await fetch(signInAddress, { redirect: "manual" });
  const callback = new URL(back.headers.get("location"));
  const wrong = new URL(callback);
  const state = callback.searchParams.get("state");
  wrong.searchParams.set("state", state.slice(0, -1) + (state.endsWith("A") ? "B" : "A"));
  assert.match(await (await fetch(wrong)).text(), /The reply did not match the sign-in Tavlin started\./);
  await until(async () => (await setup.text("#failed")) === MISMATCH_NOTE && setup.shown("#failed"), 10000,
    "the set-up page shows the failure");
  assert.equal(await setup.shown("#waiting"), false, "the waiting note is gone");

  assert.match(await (await fetch(callback)).text(), /You're connected/);
  await setup.page.getByRole("heading", { name: "Your Tavlin folder" }).waitFor();
  assert.equal((await setup.invoke("setup_state")).signedIn, true);
});

test("set-up: the folder, the registry values and the navigation-pane entry", { skip }, async () => {
  await s.chooseFolder(setup, folder);
  await setup.page.click("#next");
  await setup.page.getByRole("heading", { name: "You're set" }).waitFor();
  assert.ok(statSync(folder).isDirectory(), "the Tavlin folder is made");
  assert.equal(s.registry("hkcu", APP_KEY, "IndexPath"), s.home.index);
  assert.ok(existsSync(s.home.index));
  assert.equal(s.registry("hkcu", APP_KEY, "WebBaseUrl"), s.service.url);
  assert.equal(realpathSync(s.registry("hkcu", APP_KEY, "ExePath")), realpathSync(program));
  const sidebar = await until(() => {
    const out = s.shellHost("sidebar");
    return out.includes(`: ${folder} (`) && out;
  }, 10000, "the navigation pane lists the Tavlin folder");
  assert.match(sidebar, new RegExp(`^Tavlin: ${folder.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} \\(hidden from the desktop\\) \\{`, "m"));
});

test("sign out from the preferences, then sign in again from the card and the set-up window", { skip }, async () => {
  const from = s.mark();
  await setup.invoke("popover_action", { id: "preferences" });
  prefs = await s.window("prefs", from);
  await prefs.page.evaluate(() => { location.hash = "account"; });
  await until(async () => (await prefs.text("#acct-name")) === "Demo", 10000, "the preferences name the account");
  await prefs.page.click("#sign-out");
  await until(() => prefs.shown("#signout-note"), 10000, "the sign-out is told");
  await until(async () => (await prefs.text("#acct-name")) === "Not signed in", 10000, "the account shows signed out");
  const seen = (await s.service.state()).requests;
  assert.equal(seen.filter((r) => r.method === "POST" && r.path === "/api/orvik-files/garrowick/sign-out").length, 1);
  assert.equal((await prefs.invoke("setup_state")).signedIn, false);

  // A later start opens the card, which asks to sign in again.
  let from2 = s.mark();
  s.launch();
  const card = await s.window("popover", from2);
  await until(async () => (await card.text("body")).includes("Sign in again to keep your folder in sync."), 10000,
    "the card asks to sign in again");
  from2 = s.mark();
  await card.page.click('button[data-id="sign-in"]');
  const second = await s.window("setup", from2);
  await second.page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  await s.signIn(second);
  await until(async () => (await second.invoke("setup_state")).signedIn === true, 10000, "signed in again");
  await prefs.page.reload();
  await prefs.page.evaluate(() => { location.hash = "account"; });
  await until(async () => (await prefs.text("#acct-name")) === "Demo", 10000, "the preferences name the account again");
});

test("Quit: the program and all it started end within 3 seconds, with 0", { skip }, async (t) => {
  const quit = await s.quit(prefs);
  t.diagnostic(`ended after ${quit.ms} ms; ${quit.started.length} processes`);
  assert.equal(quit.code, 0);
  assert.ok(quit.ms < 3000, `ended after ${quit.ms} ms`);
});
