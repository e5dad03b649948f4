// Requests from the person's other devices, through the development service, on a running program:
// a keep rule makes a kept copy of the one file it names, a file request is served with the file's
// own bytes, and a folder request adds the folder to watch.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { sha256, skip, startSession, until } from "./e2e.mjs";

let s, setup, deals;
const kept = randomBytes(20000);
const asked = randomBytes(30000);

// Queued as another device would; Sync now has the program ask at once, not at its next pass.
async function request(route, body) {
  await s.service.send("POST", route, body);
  await setup.invoke("popover_action", { id: "sync-now" });
}

// The index's id of a file, once the program has indexed it.
const fileKey = (file) => until(() => s.index("SELECT device_local_file_id AS id FROM files WHERE COALESCE(display_path, path) = :path",
  { path: file })[0]?.id, 20000, `${file} is indexed`);

before(async () => {
  if (skip) return;
  s = await startSession();
  // The keep rules are there before the first pass asks for them: a service without them is not
  // asked again for half an hour.
  await s.service.send("PUT", "/_test/keep-rules", { global: false, rules: [{ scope: "file", path: "Deals/keep.pdf", keep: true }] });
  deals = path.join(s.home.home, "Deals");
  mkdirSync(deals);
  writeFileSync(path.join(deals, "keep.pdf"), kept);
  writeFileSync(path.join(deals, "asked.pdf"), asked);
  // The folder is watched and its files indexed before the sign-in starts the request passes.
  setup = await s.window("setup");
  await setup.page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  await setup.invoke("watched_folder_add", { folder: deals });
  await fileKey(path.join(deals, "keep.pdf"));
  await fileKey(path.join(deals, "asked.pdf"));
  await s.setUp(path.join(s.home.home, "Tavlin"), { setupWindow: setup });
});
after(async () => { if (s) await s.close(); });

const webCopy = (files, entityId) => files.find((f) => f.entityId === entityId && !f.trashed);

test("a keep rule: the file it names is copied to the web and reported, the other is not", { skip, timeout: 60000 }, async () => {
  const id = await fileKey(path.join(deals, "keep.pdf"));
  const state = await until(async () => {
    const st = await s.service.state();
    return st.keptReports.some((r) => r.fileKey === id) && st;
  }, 45000, "the kept copy is reported");
  const report = state.keptReports.find((r) => r.fileKey === id);
  assert.equal(report.sha256, sha256(kept));
  const copy = webCopy(state.files, report.entityId);
  assert.ok(copy, "the reported web file is there");
  assert.deepEqual([copy.sha256, copy.size], [sha256(kept), kept.length]);
  assert.deepEqual(copy.path.slice(-1), ["Just added"]);
  assert.equal(state.keptReports.length, 1, "only the file the rule names is kept");
  assert.ok(!state.files.some((f) => f.sha256 === sha256(asked)), "the other file stays here");
});

test("a file request is served with the file's bytes", { skip, timeout: 60000 }, async () => {
  const id = await fileKey(path.join(deals, "asked.pdf"));
  await request("/_test/file-requests", { id: "req-1", fileKey: id });
  const state = await until(async () => {
    const st = await s.service.state();
    return st.fileAnswers["req-1"] && st;
  }, 45000, "the file request is answered");
  const answer = state.fileAnswers["req-1"];
  assert.equal(answer.state, "read", JSON.stringify(answer));
  assert.equal(answer.sha256, sha256(asked));
  const copy = webCopy(state.files, answer.entityId);
  assert.ok(copy, "the answered web file is there");
  assert.deepEqual([copy.sha256, copy.size], [sha256(asked), asked.length]);
});

test("a folder request adds the folder to watch", { skip, timeout: 60000 }, async () => {
  const receipts = path.join(s.home.home, "Receipts");
  mkdirSync(receipts);
  writeFileSync(path.join(receipts, "march.pdf"), "receipt\n");
  await request("/_test/folder-requests", { id: "fr-1", path: receipts, showsIn: "Receipts" });
  const answer = await until(async () => (await s.service.state()).folderAnswers["fr-1"], 45000, "the folder request is answered");
  assert.deepEqual(answer, { state: "added" });
  const listed = await setup.invoke("watched_folders_list");
  assert.ok(JSON.stringify(listed).includes(JSON.stringify(receipts)), JSON.stringify(listed));
  await fileKey(path.join(receipts, "march.pdf"));
});
