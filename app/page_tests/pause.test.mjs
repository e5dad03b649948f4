// Pause through the real program under an upload limit: a pause given at once after set-up holds,
// a pause given while a file is in flight stops it before it is sent, and resume sends it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync, readFileSync, existsSync } from "node:fs";
import path from "node:path";
import { until } from "./program_run.mjs";
import { programAndService, signedInSetup, finishSetUp } from "./program_home.mjs";

const held = programAndService();
const { skip } = held;

test("pause holds from set-up on, stops a file in flight, and resume sends it", { skip, timeout: 120000 },
  () => held.withProgram({}, async ({ home, app, context }) => {
  const data = home.dataFolder;
  const syncLog = () => (existsSync(path.join(data, "sync.log")) ? readFileSync(path.join(data, "sync.log"), "utf8") : "");
  const status = () => {
    try { return JSON.parse(readFileSync(path.join(data, "sync-status.json"), "utf8")); } catch { return {}; }
  };
  const page = await signedInSetup(context, app, home);
  const tavlin = path.join(home.home, "Tavlin");
  await finishSetUp(page, home, tavlin);
  const invoke = (command, args) => page.evaluate(([c, a]) => window.__HOST__.invoke(c, a), [command, args]);
  await invoke("popover_action", { id: "pause" });
  await invoke("prefs_set", { key: "net_upload_kbps", value: "256" });

  // 1. Paused at once after set-up: a new file is not sent.
  writeFileSync(path.join(tavlin, "early.bin"), Buffer.alloc(1000, 1));
  await new Promise((ok) => setTimeout(ok, 8000));
  assert.doesNotMatch(syncLog(), /uploaded: early\.bin/);

  // 2. Resumed, a file of 1.5 MB takes six seconds at 256 KB/s; paused in flight it stops.
  await invoke("popover_action", { id: "resume" });
  await until(() => /uploaded: early\.bin/.test(syncLog()), 30000, "early.bin is sent after resume");
  writeFileSync(path.join(tavlin, "film.bin"), Buffer.alloc(1_500_000, 7));
  const flight = await until(() => { const s = status(); return s.current && s.current.name === "film.bin" && s.current.sent > 0 && s; },
    30000, "film.bin in flight");
  assert.ok(flight.current.sent < flight.current.total, "progress follows the limiter, not the whole file at once");
  await invoke("popover_action", { id: "pause" });
  await until(() => /paused: film\.bin stopped/.test(syncLog()), 5000, "the upload stops");
  await new Promise((ok) => setTimeout(ok, 7000));
  assert.doesNotMatch(syncLog(), /uploaded: film\.bin/);
  assert.equal(status().state, "paused");

  await invoke("popover_action", { id: "resume" });
  await until(() => /uploaded: film\.bin/.test(syncLog()), 30000, "film.bin is sent after resume");
}));
