// A watched folder on a running program whose badges were registered machine-wide: added from the
// preferences, a file dropped in shows the stamping badge, then the proven badge and the Stamped
// column once the service proves it; then the folder is renamed and removed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { sha256, skip, startSession, until, zoneWhereItIs } from "./e2e.mjs";

const STAMPING = "  OrvikFilesStamping";
const PROVEN = "  OrvikFilesStamped";

let s, prefs, watched, file;
before(async () => {
  if (skip) return;
  // A file in a watched folder is held until the last minute of the local day before it is sent: the
  // program runs where that minute has just begun, as for a person who drops a file at 23:59. The
  // service proves the record when the test says.
  s = await startSession({ registerBadges: true, proveOnRequest: true,
    env: { TZ: zoneWhereItIs(23 * 3600 + 59 * 60) } });
  watched = path.join(s.home.home, "Research notes");
  mkdirSync(watched);
  file = path.join(watched, "draft.txt");
});
after(async () => { if (s) await s.close(); });

const escaped = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// The value of the Details view's Stamped column for the file.
function stampedColumn() {
  const out = s.shellHost("columns", watched, file);
  return out.match(new RegExp(`^Stamped\n  ${escaped(file)}: (.*)$`, "m"))?.[1];
}
const rows = () => prefs.page.$$eval("#wlist .wrow", (r) => r.map((e) => ({
  name: e.querySelector(".nm").textContent, path: e.querySelector(".mono").textContent })));

test("a watched folder added from the preferences; a dropped file is stamping, then proven", { skip, timeout: 90000 }, async (t) => {
  const setup = await s.setUp(path.join(s.home.home, "Tavlin"));
  const from = s.mark();
  await setup.invoke("popover_action", { id: "preferences" });
  prefs = await s.window("prefs", from);
  s.pickFolder(watched);
  await prefs.page.click("#watch-add");
  await until(async () => (await rows()).some((r) => r.path === watched), 10000, "the folder is listed");

  writeFileSync(file, "first notes\n");
  const fingerprint = sha256("first notes\n");
  await until(() => s.shellHost("badges", file) === `${file}: ${STAMPING}\n`, 10000, "the stamping badge");
  assert.notEqual(stampedColumn(), "Stamped");
  await until(async () => (await s.service.state()).proofRecords.some((r) => r.sha256 === fingerprint),
    20000, "the record reaches the service");
  assert.equal(s.shellHost("badges", file), `${file}: ${STAMPING}\n`, "still stamping until the service proves it");

  await s.service.prove(fingerprint);
  const t0 = Date.now();
  await until(() => s.shellHost("badges", file) === `${file}: ${PROVEN}\n`, 40000, "the proven badge");
  t.diagnostic(`proven badge ${Date.now() - t0} ms after the service proved the record`);
  assert.equal(stampedColumn(), "Stamped");
  const shas = new Set((await s.service.state()).proofRecords.map((r) => r.sha256));
  assert.deepEqual([...shas], [fingerprint], "the service holds the file's record");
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
  await until(async () => !JSON.stringify((await s.service.state()).deviceFolders ?? "").includes("Field notes"), 15000,
    "the web hears the folder is gone");
  // The index keeps the folder's files, so what was stamped stays stamped.
  assert.equal(s.shellHost("badges", file), `${file}: ${PROVEN}\n`);
});
