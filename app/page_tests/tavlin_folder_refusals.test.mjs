// The Tavlin folder's refusals through the real program: after set-up, the preferences window
// refuses a watched folder, one inside it and one holding it, and a folder where no file can be
// made, and says so under the folder; a missing folder to watch is refused too, and the text stays.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, existsSync, chmodSync } from "node:fs";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { until, address } from "./program_run.mjs";
import { programAndService, signedInSetup, finishSetUp } from "./program_home.mjs";

const WATCHED = "That folder is watched, or is in or holds a watched folder. Choose another folder.";
const NOT_WRITABLE = "Tavlin can't write in that folder. Choose another folder.";

// Root writes through permissions, so there the folder is made immutable; false when it cannot be.
function lockFolder(folder, locked) {
  if (process.getuid() !== 0) {
    chmodSync(folder, locked ? 0o500 : 0o700);
    return true;
  }
  try {
    execFileSync("chattr", [locked ? "+i" : "-i", folder], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}
const held = programAndService();
const { skip } = held;

test("watched, unwritable and missing choices are refused in the preferences, and the refusals stay", { skip, timeout: 90000 },
  () => held.withProgram({ viewport: { width: 720, height: 640 } }, async ({ home, app, context }) => {
  const setupPage = await signedInSetup(context, app, home);
  const tavlin = path.join(home.home, "Tavlin");
  await finishSetUp(setupPage, home, tavlin);

  const printed = app.out.length;
  await setupPage.evaluate(() => window.__HOST__.invoke("popover_action", { id: "preferences" }));
  const prefs = await context.newPage();
  await prefs.goto(address(await app.line(/^ui: prefs window: /, 10000, printed)));
  await prefs.waitForFunction(() => document.querySelector("#folder").textContent.length > 0);
  const watched = path.join(home.home, "Share");
  const deeper = path.join(home.home, "Projects", "Scans");
  for (const folder of [path.join(watched, "Inside"), deeper]) {
    mkdirSync(folder, { recursive: true });
    writeFileSync(home.pick, (folder === deeper ? deeper : watched) + "\n");
    const rows = await prefs.$$eval(".wrow", (r) => r.length);
    await prefs.click("#watch-add");
    await prefs.waitForFunction((n) => document.querySelectorAll(".wrow").length === n + 1, rows);
  }
  for (const chosen of [watched, path.join(watched, "Inside"), path.join(watched, "New"), path.join(home.home, "Projects")]) {
    writeFileSync(home.pick, chosen + "\n");
    await prefs.evaluate(() => { document.getElementById("folder-error").textContent = ""; });
    await prefs.click("#change");
    await until(async () => (await prefs.textContent("#folder-error")) === WATCHED, 5000, chosen + " is refused");
  }
  assert.equal(await prefs.textContent("#folder"), tavlin);
  assert.equal(existsSync(path.join(watched, "New")), false, "nothing was made in the watched folder");
  const locked = path.join(home.home, "Locked");
  mkdirSync(locked);
  if (lockFolder(locked, true)) {
    try {
      writeFileSync(home.pick, locked + "\n");
      await prefs.click("#change");
      await until(async () => (await prefs.textContent("#folder-error")) === NOT_WRITABLE, 5000, "the locked folder is refused");
    } finally {
      lockFolder(locked, false);
    }
  }
  // A missing folder chosen to watch is refused, and the refusal outlasts the list's refresh.
  writeFileSync(home.pick, path.join(home.home, "Gone") + "\n");
  await prefs.click("#watch-add");
  await until(async () => (await prefs.textContent("#watch-error")) === "Tavlin can't find or read that folder.", 5000, "the missing folder is refused");
  await new Promise((ok) => setTimeout(ok, 6000));
  assert.equal(await prefs.$eval("#watch-error", (n) => n.hidden), false, "still shown after the refresh");

  const lower = path.join(home.home, "share");
  writeFileSync(home.pick, lower + "\n");
  await prefs.click("#change");
  await until(async () => (await prefs.textContent("#folder")) === lower, 5000, "another folder on this system");
}));
