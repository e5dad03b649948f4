// The pages against the real program: the program in print mode and the development service, each
// in a private home, with the printed addresses opened in Debian's Chromium.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, chmodSync, rmSync, writeFileSync, readdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setup } from "./harness.mjs";
import { run, until } from "./program_run.mjs";

const program = process.env.TAVLIN_PROGRAM;
const devService = process.env.TAVLIN_DEV_SERVICE;
const skip = !program || !devService ? "TAVLIN_PROGRAM and TAVLIN_DEV_SERVICE name the built programs (ctest sets them)" : false;

function privateEnv(service) {
  const root = mkdtempSync(path.join(tmpdir(), "tavlin-program-"));
  for (const d of ["home", "data", "state", "runtime"]) mkdirSync(path.join(root, d));
  chmodSync(path.join(root, "runtime"), 0o700);
  return {
    root,
    env: {
      ...process.env, HOME: path.join(root, "home"), XDG_DATA_HOME: path.join(root, "data"),
      XDG_STATE_HOME: path.join(root, "state"), XDG_RUNTIME_DIR: path.join(root, "runtime"),
      TAVLIN_PLATFORM_ROOT: path.join(root, "state", "platform"), TAVLIN_UI: "print",
      TAVLIN_WEB_BASE_URL: service, TAVLIN_OPENER: "/bin/true",
    },
  };
}


function within(promise, ms, what) {
  return Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(what + ` within ${ms} ms`)), ms))]);
}

let env, service, serviceUrl;
before(async () => {
  if (skip) return;
  service = run(devService, [], process.env);
  serviceUrl = (await service.line(/^dev-service: /)).slice("dev-service: ".length);
  env = await setup();
});
after(async () => {
  if (skip) return;
  await env.close();
  service.child.kill();
});

test("the set-up page loads from the printed address, and a later launch hands over", { skip }, async () => {
  const home = privateEnv(serviceUrl);
  const first = run(program, [], home.env);
  try {
    const address = (await first.line(/^ui: setup window: /)).split(": ").pop();
    const context = await env.browser.newContext({ viewport: { width: 400, height: 440 } });
    const page = await context.newPage();
    await page.goto(address);
    await page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
    const connect = await page.evaluate(() => window.__HOST__.invoke("connect_base_url", {}));
    assert.equal(connect, serviceUrl + "/app/garrowick/connect");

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
    const second = run(program, [], home.env);
    assert.equal(await within(second.exited, 2000, "the later launch ends"), 0);
    await first.line(/^ui: setup window: /, 5000, printed);
  } finally {
    first.child.kill("SIGKILL");
    rmSync(home.root, { recursive: true, force: true });
  }
});

test("--background opens no window", { skip }, async () => {
  const home = privateEnv(serviceUrl);
  const started = run(program, ["--background"], home.env);
  try {
    await new Promise((ok) => setTimeout(ok, 1500));
    assert.equal(started.child.exitCode, null, "still running");
    assert.deepEqual(started.out.filter((l) => l.startsWith("ui: ")), []);
  } finally {
    started.child.kill("SIGKILL");
    rmSync(home.root, { recursive: true, force: true });
  }
});

test("a folder standing where the index goes ends the start with 101", { skip }, async () => {
  const home = privateEnv(serviceUrl);
  try {
    mkdirSync(path.join(home.root, "data", "com.velquist.orvik.files.garrowick", "local-index.sqlite3"), { recursive: true });
    const started = run(program, [], home.env);
    assert.equal(await within(started.exited, 5000, "the start ends"), 101);
    assert.match(started.stderr(), /local index must open/);
  } finally {
    rmSync(home.root, { recursive: true, force: true });
  }
});

test("each registration switch reports and ends with 0", { skip }, async () => {
  const home = privateEnv(serviceUrl);
  try {
    const cases = [
      ["--remove-shell-integration", /^remove-shell-integration: /],
      ["--remove-badges", /^remove-badges: /],
      ["--register-badges", /^register-badges: /],
      ["--register-shell-integration", /^register-shell-integration: /],
    ];
    for (const [flag, pattern] of cases) {
      const started = run(program, [flag], home.env);
      assert.equal(await within(started.exited, 5000, flag + " ends"), 0, flag);
      assert.ok(started.out.length > 0 && started.out.every((l) => pattern.test(l)), flag + ": " + JSON.stringify(started.out));
    }
  } finally {
    rmSync(home.root, { recursive: true, force: true });
  }
});

test("every seam is connected, and a file recorded in a watched folder reaches the snapshot", { skip }, async () => {
  const home = privateEnv(serviceUrl);
  const started = run(program, [], home.env);
  try {
    const address = (await started.line(/^ui: setup window: /)).split(": ").pop();
    assert.doesNotMatch(started.stderr(), /is not connected/);
    const context = await env.browser.newContext();
    const page = await context.newPage();
    await page.goto(address);
    const watched = path.join(home.root, "home", "Notes");
    mkdirSync(watched);
    await page.evaluate((folder) => window.__HOST__.invoke("watched_folder_add", { folder }), watched);
    await context.close();
    const file = path.join(watched, "minutes-of-march.txt");
    writeFileSync(file, "agreed\n");

    const data = path.join(home.root, "data", "com.velquist.orvik.files.garrowick");
    const holds = () => readdirSync(data).some((name) => /^explorer-snap-\d+\.bin$/.test(name) &&
      readFileSync(path.join(data, name)).includes(file.toLowerCase()));
    await until(holds, 15000, "snapshot naming " + file);
  } finally {
    started.child.kill("SIGKILL");
    rmSync(home.root, { recursive: true, force: true });
  }
});
