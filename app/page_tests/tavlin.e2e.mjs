// The Tavlin folder on a running program: a file dropped in reaches the web once; 25 files deleted at
// once give the mass-delete question on the card, "Put them back here" brings all 25 back byte for
// byte, and "Move them to Trash on the web" trashes them on the web.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import path from "node:path";
import { sha256, skip, startSession, until } from "./e2e.mjs";

let s, folder, setup, card;
const batch = new Map();  // name -> bytes of the 25 files deleted together
before(async () => {
  if (skip) return;
  s = await startSession();
  folder = path.join(s.home.home, "Tavlin");
  setup = await s.setUp(folder);
  for (let i = 0; i < 25; ++i) batch.set(`batch-${String(i).padStart(2, "0")}.bin`, randomBytes(3000 + i));
});
after(async () => { if (s) await s.close(); });

const webFiles = async () => (await s.service.state()).files;
const live = (files, title) => files.filter((f) => f.title === title && !f.trashed);
// Every sync pass begins by reading the change feed.
const feedReads = async () => (await s.service.state()).requests
  .filter((r) => r.method === "GET" && r.path === "/api/orvik-files/phone/sync/changes").length;

// The card as a later start opens it, redrawn by the program's own status events.
async function openCard() {
  const from = s.mark();
  s.launch();
  card = await s.window("popover", from);
  return card;
}

test("a file dropped in is uploaded once", { skip, timeout: 60000 }, async () => {
  const bytes = randomBytes(40000);
  writeFileSync(path.join(folder, "report.pdf"), bytes);
  await until(async () => live(await webFiles(), "report.pdf").length > 0, 30000, "the file reaches the web");
  // A whole pass after it, over the unchanged folder, sends nothing more: the one after that has begun.
  const passes = await feedReads();
  for (const more of [1, 2]) {
    await setup.invoke("popover_action", { id: "sync-now" });
    await until(async () => (await feedReads()) >= passes + more, 30000, "another pass reads the change feed");
  }
  const state = await s.service.state();
  assert.deepEqual(state.files.filter((f) => f.sha256 === sha256(bytes)).map((f) => [f.title, f.size, f.trashed]),
    [["report.pdf", bytes.length, false]]);
  assert.ok(state.uploads.filter((u) => u.sha256 === sha256(bytes)).length <= 1, "no second upload in parts");
});

async function deleteBatch() {
  for (const [name, bytes] of batch) writeFileSync(path.join(folder, name), bytes);
  await until(async () => {
    const files = await webFiles();
    return [...batch].every(([name, bytes]) => live(files, name).some((f) => f.sha256 === sha256(bytes)));
  }, 60000, "the 25 files reach the web");
  for (const name of batch.keys()) rmSync(path.join(folder, name));
}

const cardText = async () => (await card.shown("#alert")) ? (await card.text("#alert")).replace(/\s+/g, " ") : "";
const cardState = () => card.page.evaluate(() => document.body.dataset.state);

test("25 files deleted give the mass-delete question; put back restores them byte for byte", { skip, timeout: 120000 }, async () => {
  await deleteBatch();
  await openCard();
  await until(async () => (await cardText()).includes("You deleted 25 files from your Tavlin folder."), 30000,
    "the card asks about the 25 deleted files");
  assert.ok((await cardText()).includes("Sync has paused, so nothing has changed on the web yet."));
  assert.equal(live(await webFiles(), "batch-00.bin").length, 1, "nothing is trashed on the web while the question waits");

  await card.page.click('#alert button[data-id="mass-delete-restore"]');
  await until(() => [...batch.keys()].every((name) => existsSync(path.join(folder, name))), 30000, "the 25 files are back");
  for (const [name, bytes] of batch) assert.ok(readFileSync(path.join(folder, name)).equals(bytes), name);
  await until(async () => (await cardState()) === "upToDate", 30000, "the card shows the folder up to date");
  const files = await webFiles();
  assert.ok([...batch.keys()].every((name) => live(files, name).length === 1), "each is still on the web, once");
});

test("deleted again, go ahead trashes the 25 on the web", { skip, timeout: 120000 }, async () => {
  for (const name of batch.keys()) rmSync(path.join(folder, name));
  await until(async () => (await cardText()).includes("You deleted 25 files from your Tavlin folder."), 30000,
    "the card asks again");
  await card.page.click('#alert button[data-id="mass-delete-trash"]');
  await until(async () => {
    const files = await webFiles();
    return [...batch.keys()].every((name) => files.some((f) => f.title === name && f.trashed) && !live(files, name).length);
  }, 30000, "the 25 are in the Trash on the web");
  assert.ok([...batch.keys()].every((name) => !existsSync(path.join(folder, name))), "nothing came back here");
  assert.equal(live(await webFiles(), "report.pdf").length, 1, "the other file stays");
});

// The pass that Sync now sets off is held at the service until the card has drawn it, then ends at
// once, most likely between two of the program's status looks: the card must not stay on it.
test("Sync now from the card: the card ends on the program's status, not the pass it set off", { skip, timeout: 60000 }, async () => {
  await until(async () => (await cardState()) === "upToDate", 30000, "the card shows the folder up to date");
  for (let round = 0; round < 3; ++round) {
    s.service.hold();
    try {
      await card.page.click('#foot button[data-id="sync-now"]');
      await until(async () => (await cardState()) !== "upToDate", 10000, "the card draws the pass");
    } finally { s.service.resume(); }
    await until(async () => (await cardState()) === "upToDate", 10000, "the card is back on up to date");
  }
});
