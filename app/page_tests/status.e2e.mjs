// The status window of a running program with more files than the view sends rows for: 60 files
// the service refuses and 120 it stamps, in a watched folder. The counts beside the group titles and
// the "and N more" lines are the view's counts, not the 50 rows it sends.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { sha256, skip, startSession, until } from "./e2e.mjs";

const REFUSED = 60;
const STAMPED = 120;

let s, setup;
before(async () => {
  if (skip) return;
  s = await startSession();
  setup = await s.setUp(path.join(s.home.home, "Tavlin"));
});
after(async () => { if (s) await s.close(); });

const groups = (page) => page.$$eval(".grp", (gs) => gs.map((g) => ({
  title: g.querySelector("h2").firstChild.textContent,
  count: g.querySelector("h2 .n").textContent,
  rows: g.querySelectorAll(".row").length,
  more: g.querySelector(".more") ? g.querySelector(".more").textContent : null,
})));

test("60 refused and 120 stamped files: the groups count them all", { skip, timeout: 150000 }, async () => {
  const watched = path.join(s.home.home, "Scans");
  mkdirSync(watched);
  const refused = Array.from({ length: REFUSED }, (_, i) => `refused scan ${i}\n`);
  await s.service.send("POST", "/_test/refused-proofs", { sha256: refused.map(sha256), error: "This file could not be stamped." });
  await setup.invoke("watched_folder_add", { folder: watched });
  refused.forEach((text, i) => writeFileSync(path.join(watched, `refused-${String(i).padStart(3, "0")}.pdf`), text));
  for (let i = 0; i < STAMPED; ++i) writeFileSync(path.join(watched, `scan-${String(i).padStart(3, "0")}.pdf`), `scan ${i}\n`);

  // Watched files wait for tonight; Sync now sends them at once.
  const view = () => setup.invoke("status_view_cmd");
  await until(async () => (await view()).waitingCount === REFUSED + STAMPED, 60000, "all 180 files wait to be stamped");
  await setup.invoke("popover_action", { id: "sync-now" });
  const settled = await until(async () => {
    const v = await view();
    return v.failedCount === REFUSED && v.stampedCount === STAMPED && v;
  }, 60000, "60 refused and 120 stamped");
  assert.equal(settled.failed.length, 50, "the view sends 50 rows of each list");
  assert.equal(settled.stamped.length, 50);

  const from = s.mark();
  await setup.invoke("open_status_window");
  const status = await s.window("status", from);
  await until(async () => (await groups(status.page)).length === 2, 10000, "the status window draws its groups");
  assert.deepEqual(await groups(status.page), [
    { title: "Couldn't stamp", count: "60", rows: 8, more: "and 52 more" },
    { title: "Stamped today", count: "120", rows: 8, more: "and 112 more" },
  ]);
  assert.deepEqual(status.errors, []);
});
