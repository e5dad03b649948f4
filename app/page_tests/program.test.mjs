// The pages against the real program: the program in print mode and the development service, each
// in a private home, with the printed addresses opened in Debian's Chromium.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { until, address } from "./program_run.mjs";
import { privateHome, startProgram, programAndService } from "./program_home.mjs";

const held = programAndService();
const { skip } = held;

function within(promise, ms, what) {
  return Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(what + ` within ${ms} ms`)), ms))]);
}

test("the set-up page loads from the printed address, and a later launch hands over", { skip },
  () => held.withProgram({ viewport: { width: 400, height: 440 } }, async ({ app: first, context }) => {
  const setupAddress = address(await first.line(/^ui: setup window: /));
  const page = await context.newPage();
  await page.goto(setupAddress);
  await page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  const connect = await page.evaluate(() => window.__HOST__.invoke("connect_base_url", {}));
  assert.equal(connect, held.serviceUrl + "/app/garrowick/connect");

  // Without the cookie, or with a foreign Origin, nothing is served and nothing runs.
  const pageUrl = page.url();
  assert.equal((await fetch(pageUrl)).status, 403);
  const cookies = await context.cookies();
  const cookie = cookies.map((c) => `${c.name}=${c.value}`).join("; ");
  const ipc = new URL("_ipc", pageUrl).href;
  const foreign = await fetch(ipc, {
    method: "POST", headers: { cookie, origin: "http://evil.example", "x-tavlin-ipc": "1", "content-type": "application/json" },
    body: JSON.stringify({ id: 1, command: "connect_base_url", args: {} }),
  });
  assert.equal(foreign.status, 403);
  await context.close();

  const printed = first.out.length;
  const second = first.launch();
  assert.equal(await within(second.exited, 2000, "the later launch ends"), 0);
  await first.line(/^ui: setup window: /, 5000, printed);
}));

test("--background opens no window", { skip },
  () => held.withProgram({ args: ["--background"] }, async ({ app: started }) => {
  await new Promise((ok) => setTimeout(ok, 1500));
  assert.equal(started.child.exitCode, null, "still running");
  assert.deepEqual(started.out.filter((l) => l.startsWith("ui: ")), []);
}));

test("an index that cannot open ends the start with 101, the line on standard error and a notice", { skip }, async () => {
  // Run as root, a folder without write permission is still written; a file where the data folder
  // goes cannot be written to all the same.
  const cases = [
    ["a folder standing where the index goes", (data) => mkdirSync(path.join(data, "local-index.sqlite3"), { recursive: true })],
    ["a damaged index", (data) => {
      mkdirSync(data, { recursive: true });
      writeFileSync(path.join(data, "local-index.sqlite3"), "this is not a database, only its name".repeat(40));
    }],
    ["a data folder that cannot be made", (data) => writeFileSync(data, "a file, not a folder")],
  ];
  for (const [name, damage] of cases) {
    const home = privateHome(held.serviceUrl);
    try {
      damage(home.dataFolder);
      const started = await startProgram(home);
      assert.equal(await within(started.exited, 5000, name + ": the start ends"), 101, name);
      assert.match(started.stderr(), /local index must open/, name);
      // The print host shows the notice on standard output; the desktop's record holds it too.
      const notice = await started.line(/^notice: /, 2000);
      assert.match(notice, /^notice: Tavlin could not start \/ local index must open: /, name);
      const recorded = readFileSync(path.join(home.platformRoot, "desktop-notices.log"), "utf8");
      assert.match(recorded, /Tavlin could not start/, name);
    } finally {
      home.remove();
    }
  }
});

test("each registration switch reports and ends with 0", { skip }, async () => {
  const home = privateHome(held.serviceUrl);
  try {
    const cases = [
      ["--remove-shell-integration", /^remove-shell-integration: /],
      ["--remove-badges", /^remove-badges: /],
      ["--register-badges", /^register-badges: /],
      ["--register-shell-integration", /^register-shell-integration: /],
    ];
    for (const [flag, pattern] of cases) {
      const started = await startProgram(home, [flag]);
      assert.equal(await within(started.exited, 5000, flag + " ends"), 0, flag);
      assert.ok(started.out.length > 0 && started.out.every((l) => pattern.test(l)), flag + ": " + JSON.stringify(started.out));
    }
  } finally {
    home.remove();
  }
});

test("every seam is connected, and a file recorded in a watched folder reaches the snapshot", { skip },
  () => held.withProgram({}, async ({ home, app: started, context }) => {
  const setupAddress = address(await started.line(/^ui: setup window: /));
  assert.doesNotMatch(started.stderr(), /is not connected/);
  const page = await context.newPage();
  await page.goto(setupAddress);
  const watched = path.join(home.home, "Notes");
  mkdirSync(watched);
  await page.evaluate((folder) => window.__HOST__.invoke("watched_folder_add", { folder }), watched);
  await context.close();
  const file = path.join(watched, "minutes-of-march.txt");
  writeFileSync(file, "agreed\n");

  const data = home.dataFolder;
  const holds = () => readdirSync(data).some((name) => /^explorer-snap-\d+\.bin$/.test(name) &&
    readFileSync(path.join(data, name)).includes(file.toLowerCase()));
  await until(holds, 15000, "snapshot naming " + file);
}));
