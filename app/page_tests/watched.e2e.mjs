// A watched folder on a running program whose badges were registered machine-wide: added from the
// preferences, a file dropped in shows the stamping badge, then the proven badge and the Stamped
// column once the service proves it; then the folder is renamed and removed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { skip, startSession, until } from "./e2e.mjs";

const STAMPING = "  OrvikFilesStamping";
const PROVEN = "OrvikFilesProven";

let s, prefs, watched, file;
before(async () => {
  if (skip) return;
  s = await startSession({ registerBadges: true });
  watched = path.join(s.home.home, "Research notes");
  mkdirSync(watched);
  file = path.join(watched, "draft.txt");
});
after(async () => { if (s) await s.close(); });

const rows = () => prefs.page.$$eval("#wlist .wrow", (r) => r.map((e) => ({
  name: e.querySelector(".nm").textContent, path: e.querySelector(".mono").textContent })));

// Until the program publishes the Explorer snapshot after its walks, no badge changes.
const todo = "the snapshot is published only by set-up and the Explorer switch";

test("a watched folder added from the preferences; a dropped file is stamping, then proven", { skip, todo, timeout: 90000 }, async () => {
  const setup = await s.setUp(path.join(s.home.home, "Tavlin"));
  const from = s.mark();
  await setup.invoke("popover_action", { id: "preferences" });
  prefs = await s.window("prefs", from);
  s.pickFolder(watched);
  await prefs.page.click("#watch-add");
  await until(async () => (await rows()).some((r) => r.path === watched), 10000, "the folder is listed");

  writeFileSync(file, "first notes\n");
  await until(() => s.shellHost("badges", file) === `${file}: ${STAMPING}\n`, 10000, "the stamping badge");

  await until(() => s.shellHost("badges", file).includes(PROVEN), 60000, "the proven badge");
  const columns = s.shellHost("columns", watched, file);
  const stamped = columns.split("\n").findIndex((l) => l === "Stamped");
  assert.ok(stamped >= 0, columns);
  assert.match(columns.split("\n")[stamped + 1], new RegExp(`^  ${file.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}: \\S`));
  const proofs = (await s.service.state()).proofRecords;
  assert.equal(proofs.length >= 1, true, "the service holds the record");
});

test("the watched folder renamed, then removed", { skip }, async () => {
  await prefs.page.click('#wlist .wrow button[data-do="rename"]');
  const input = prefs.page.locator("#wlist .wrow input");
  await input.fill("Field notes");
  await input.press("Enter");
  await until(async () => (await rows()).some((r) => r.name === "Field notes" && r.path === watched), 10000, "the new name is listed");
  await until(async () => JSON.stringify((await s.service.state()).deviceFolders ?? "").includes("Field notes"), 15000,
    "the web hears the new name");

  await prefs.page.click('#wlist .wrow button[data-do="remove"]');
  await until(async () => (await rows()).length === 0, 10000, "the list is empty");
  await until(() => s.shellHost("badges", file).includes("(none)"), 15000, "the file's badge is gone");
});
