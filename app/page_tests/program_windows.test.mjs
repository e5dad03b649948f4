// The four windows against the real program and the development service: set-up from the first
// start to the first stamp, then the preferences, the status window and the popover of that same
// program. The browser plays the person: it follows the sign-in address the program asked to open.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, existsSync, readdirSync } from "node:fs";
import path from "node:path";
import { until, address } from "./program_run.mjs";
import { programAndService, signedInSetup, finishSetUp } from "./program_home.mjs";

const INJECTED = "<img src=x onerror=window.__hit=1>.pdf";
const held = programAndService();
const { skip } = held;

test("set-up to the first stamp, then preferences, status window and popover", { skip, timeout: 150000 },
  () => held.withProgram({ viewport: { width: 720, height: 640 } }, async ({ home, app, context }) => {
  // 1. Set-up: the browser sign-in, the folder, and the first stamp.
  const setupPage = await signedInSetup(context, app, home);

  const folder = path.join(home.home, "Stamped work");
  await finishSetUp(setupPage, home, folder);
  writeFileSync(path.join(folder, "report.pdf"), "%PDF-1.4 the first file\n");
  const first = await until(async () => {
    const text = await setupPage.textContent("#first");
    return text.includes("report.pdf: stamped") && text;
  }, 60000, "the first file is stamped");
  assert.match(first, /report\.pdf: stamped · \d\d-\d\d \d{1,2}:\d\d [AP]M C[SD]T/);

  // 2. Preferences, opened from the page as the gear menu would.
  let printed = app.out.length;
  await setupPage.evaluate(() => window.__HOST__.invoke("popover_action", { id: "preferences" }));
  const prefs = await context.newPage();
  await prefs.goto(address(await app.line(/^ui: prefs window: /, 10000, printed)));
  await prefs.waitForFunction(() => document.querySelector("#folder").textContent.length > 0);
  assert.equal(await prefs.textContent("#folder"), folder);
  assert.ok(await autostartName(home), "set-up wrote the autostart file");
  const sections = { start_with_windows: "folder", explorer_shell: "folder", pause_on_mass_delete: "folder",
    notify: "notifications", net_pause_metered: "network" };
  for (const [key, section] of Object.entries(sections)) {
    await prefs.evaluate((s) => { location.hash = s; }, section);
    const before = await prefs.getAttribute("#" + key, "aria-checked");
    await prefs.click("#" + key);
    await until(async () => (await prefs.getAttribute("#" + key, "aria-checked")) !== before, 3000, key + " flips");
  }
  await prefs.evaluate(() => { location.hash = "network"; });
  await prefs.selectOption("#net_upload_kbps", "512");
  await prefs.selectOption("#net_download_kbps", "5120");
  await until(async () => (await autostartName(home)) === null, 5000, "the autostart file goes");
  await new Promise((ok) => setTimeout(ok, 500));
  await prefs.reload();
  await prefs.waitForFunction(() => document.querySelector("#folder").textContent.length > 0);
  const switches = await prefs.$$eval(".sw", (s) => Object.fromEntries(s.map((e) => [e.id, e.getAttribute("aria-checked")])));
  assert.deepEqual(switches, { start_with_windows: "false", explorer_shell: "false", pause_on_mass_delete: "false",
    notify: "false", net_pause_metered: "true" });
  assert.equal(await prefs.inputValue("#net_upload_kbps"), "512");
  assert.equal(await prefs.inputValue("#net_download_kbps"), "5120");

  await prefs.evaluate(() => { location.hash = "folder"; });
  writeFileSync(home.pick, home.home + "\n");
  await prefs.click("#change");
  await until(async () => (await prefs.textContent("#folder-error")).includes("That folder belongs to the Tavlin app. Pick a folder of your own."),
    5000, "the home folder is refused");
  const moved = path.join(home.home, "New place");
  writeFileSync(home.pick, moved + "\n");
  await prefs.click("#change");
  await until(async () => (await prefs.textContent("#folder")) === moved && !(await prefs.$eval("#moved", (n) => n.hidden)),
    5000, "the new folder shows with the not-moved line");
  assert.equal(await prefs.textContent("#moved"), "Files already in the old folder were not moved.");

  // 3. The status window: three dropped files wait, then show as stamped today; Sync now ends.
  printed = app.out.length;
  await prefs.evaluate(() => window.__HOST__.invoke("popover_action", { id: "see-status" }));
  const status = await context.newPage();
  await status.goto(address(await app.line(/^ui: status window: /, 10000, printed)));
  for (const name of ["one.pdf", "two.pdf", INJECTED]) writeFileSync(path.join(moved, name), "content of " + name);
  await until(async () => {
    const body = await status.textContent("#body");
    return (body.includes("Waiting to stamp") || body.includes("Stamped today")) && body.includes(INJECTED);
  }, 30000, "the dropped files show");
  await until(async () => {
    const body = await status.textContent("#body");
    return body.includes("Stamped today") && body.includes("one.pdf") && body.includes("two.pdf") && !body.includes("Waiting to stamp");
  }, 60000, "the dropped files are stamped today");
  await status.click("#now");
  const ended = await until(async () => {
    const sub = await status.textContent("#sub");
    return (sub.startsWith("Sent. ") || sub.startsWith("Up to date. ")) && sub;
  }, 70000, "Sync now ends");
  assert.ok(ended);
  assert.equal(await status.evaluate(() => window.__hit), undefined);

  // 4. The popover of a later launch: pause and resume from the gear menu, See all.
  printed = app.out.length;
  app.launch();
  const popover = await context.newPage();
  await popover.goto(address(await app.line(/^ui: popover window: /, 10000, printed)));
  await popover.waitForFunction(() => document.querySelector("#head").textContent.length > 0);
  await popover.click("#gear");
  await popover.click('#menu button[data-id="pause"]');
  await until(async () => (await popover.textContent("#head")) === "Paused", 10000, "the paused card");
  await popover.click("#gear");
  await popover.click('#menu button[data-id="resume"]');
  await until(async () => (await popover.textContent("#head")) !== "Paused", 10000, "the card comes back");
  printed = app.out.length;
  await popover.click("#see-all");
  await app.line(/^ui: status window: /, 10000, printed);
  assert.equal(await popover.evaluate(() => window.__hit), undefined);
}));

async function autostartName(home) {
  if (!existsSync(home.autostart)) return null;
  const files = readdirSync(home.autostart).filter((f) => f.endsWith(".desktop"));
  return files[0] ?? null;
}
