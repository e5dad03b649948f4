// Pause with an upload in flight, on a running program: a 10 MB file under a 256 KB/s cap. The status
// window shows the file while its upload goes on and says "Paused" with nothing in flight only once
// it stopped, which the service confirms; Resume finishes the same upload from there.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { sha256, skip, startSession, until } from "./e2e.mjs";

const bytes = randomBytes(10 * 1000 * 1000);
const sha = sha256(bytes);

let s, status;
before(async () => {
  if (skip) return;
  s = await startSession();
  const setup = await s.setUp(path.join(s.home.home, "Tavlin"));
  await setup.invoke("prefs_set", { key: "net_upload_kbps", value: "256" });
  const from = s.mark();
  await setup.invoke("open_status_window");
  status = await s.window("status", from);
});
after(async () => { if (s) await s.close(); });

const upload = async () => (await s.service.state()).uploads.find((u) => u.sha256 === sha);
const inFlight = () => status.page.$$eval(".fly .nm", (names) => names.map((n) => n.textContent));
const pauseButton = () => status.text("#pause");

test("paused mid-upload: the window says paused only once nothing is sent; resume finishes the same upload", { skip, timeout: 150000 }, async () => {
  writeFileSync(path.join(s.home.home, "Tavlin", "survey.bin"), bytes);
  await until(async () => (await inFlight()).includes("survey.bin") && (await upload()), 30000, "the upload is under way");
  const started = Date.now();

  await status.page.click("#pause");
  await until(async () => (await pauseButton()) === "Resume", 10000, "the window takes the pause");
  await until(async () => (await inFlight()).length === 0, 15000, "the window shows nothing in flight once the upload stopped");
  assert.equal(await status.page.evaluate(() => document.body.dataset.state), "paused");
  // Had the upload gone on, its first part (8 MiB) would reach the web about 32 s after it began.
  await until(async () => Date.now() - started > 36000 || (await upload()).partsReceived > 0, 45000, "the time a part needs");
  assert.equal((await upload()).partsReceived, 0, "nothing reaches the web while the window says paused");
  assert.deepEqual(await inFlight(), []);

  // Resumed without the cap, the same upload goes on from what the web holds.
  await status.invoke("prefs_set", { key: "net_upload_kbps", value: "" });
  await status.page.click("#pause");
  await until(async () => (await upload()).status === "complete", 60000, "the upload completes after Resume");
  const state = await s.service.state();
  assert.deepEqual(state.uploads.filter((u) => u.sha256 === sha).map((u) => u.partPuts), [[1, 2]],
    "one upload, each part sent once");
  assert.deepEqual(state.files.filter((f) => f.sha256 === sha).map((f) => [f.title, f.size]), [["survey.bin", bytes.length]]);
  await until(async () => (await status.text("#pause")) === "Pause", 10000, "the window shows the pause lifted");
});
