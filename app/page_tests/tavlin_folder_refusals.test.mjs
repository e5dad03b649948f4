// The Tavlin folder's refusals through the real program: after set-up, the preferences window
// refuses a watched folder, one inside it and one holding it, and says so under the folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync, existsSync } from "node:fs";
import path from "node:path";
import { run } from "./program_run.mjs";
import { privateHome, until, address, programAndService, signedInSetup } from "./program_home.mjs";

const WATCHED = "That folder is watched, or is in or holds a watched folder. Choose another folder.";
const held = programAndService();
const { skip, program } = held;

test("a watched folder, one inside it and one holding it are refused as the Tavlin folder", { skip, timeout: 90000 }, async () => {
  const home = privateHome(held.serviceUrl);
  const app = run(program, [], home.env);
  const context = await held.env.browser.newContext({ viewport: { width: 720, height: 640 } });
  try {
    const setupPage = await signedInSetup(context, app, home);
    const tavlin = path.join(home.home, "Tavlin");
    writeFileSync(home.pick, tavlin + "\n");
    await setupPage.click("#change");
    await until(async () => (await setupPage.textContent("#folder")) === tavlin, 5000, "the picked folder shows");
    await setupPage.click("#next");
    await setupPage.getByRole("heading", { name: "You're set" }).waitFor();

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
    const lower = path.join(home.home, "share");
    writeFileSync(home.pick, lower + "\n");
    await prefs.click("#change");
    await until(async () => (await prefs.textContent("#folder")) === lower, 5000, "another folder on this system");
  } finally {
    await context.close();
    app.child.kill("SIGKILL");
    rmSync(home.root, { recursive: true, force: true });
  }
});
