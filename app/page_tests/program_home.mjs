// The real program (TAVLIN_PROGRAM) and its development service (TAVLIN_DEV_SERVICE) started for a
// test, the program in a private home of its own.
//
// What the program needs around it, and where each comes from:
// - A home of its own: HOME, every XDG folder (data, config, state, cache) inside it, and a short
//   runtime folder of its own (0700, made with mkdtemp in the system's temporary folder: the
//   single-instance socket lives there and a Unix socket path must stay under 107 bytes).
// - TAVLIN_PLATFORM_ROOT (the registry hives, the shell notices) inside that home; TAVLIN_UI=print,
//   so each window is a printed address ("ui: <label> window: <address>") that the test opens in
//   Chromium; TAVLIN_WEB_BASE_URL naming the development service.
// - TAVLIN_OPENER: a script that appends each address the program opens to a file (the sign-in
//   address among them); TAVLIN_FOLDER_PICKER: a script that prints the folder the test chose
//   (written to home.pick), as a person would pick it.
// - A D-Bus session bus with an unlocked Secret Service, where the program keeps its key. The keyring
//   entry is named after the application alone, so two programs on one bus would share it (one's
//   sign-out would sign the other out at its next start): each program here gets a bus and a keyring
//   of its own, from dbus-run-session and gnome-keyring-daemon, as the test runner itself does.
//   Notices go to that bus too and find no notification server there, which the program takes.
import { before, after } from "node:test";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setup } from "./harness.mjs";
import { run, until, address, alive } from "./program_run.mjs";

export const program = process.env.TAVLIN_PROGRAM;
export const devService = process.env.TAVLIN_DEV_SERVICE;
export const skip = !program || !devService
  ? "TAVLIN_PROGRAM and TAVLIN_DEV_SERVICE name the built programs (ctest sets them)" : false;

export const APP_ID = "com.velquist.orvik.files.garrowick";

// The development service, on its own port. With proveOnRequest its records are proven only when
// the test calls prove(sha256).
export async function startService({ proveOnRequest = false } = {}) {
  const started = run(devService, proveOnRequest ? ["--prove-on-request"] : [], process.env);
  const url = address(await started.line(/^dev-service: /));
  return {
    url,
    async state() {
      const reply = await fetch(url + "/_dev/state");
      if (!reply.ok) throw new Error(`the service's state: HTTP ${reply.status}`);
      return reply.json();
    },
    // A test route (/_test/...) sent its JSON body, as another device or the test would; its
    // reply, which must be 200.
    async send(method, route, body) {
      const reply = await fetch(url + route, { method, body: JSON.stringify(body) });
      if (reply.status !== 200) throw new Error(`${method} ${route}: HTTP ${reply.status}`);
      return reply;
    },
    async prove(sha256) {
      return (await (await this.send("POST", "/_test/prove", { sha256 })).json()).recordId;
    },
    // Stops the service's process where it is, as a service that takes long to answer; resume() goes on.
    hold() { started.child.kill("SIGSTOP"); },
    resume() { started.child.kill("SIGCONT"); },
    stop() { started.child.kill(); return started.exited; },
  };
}

// A private home as on a person's computer, with the opener and folder-picker scripts.
export function privateHome(serviceUrl) {
  const root = mkdtempSync(path.join(tmpdir(), "tavlin-home-"));
  const runtime = mkdtempSync(path.join(tmpdir(), "tvr-"));
  chmodSync(runtime, 0o700);
  const home = path.join(root, "home");
  const dirs = { data: path.join(home, ".local", "share"), state: path.join(home, ".local", "state"),
    config: path.join(home, ".config"), cache: path.join(home, ".cache") };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  const opened = path.join(root, "opened.txt");
  const pick = path.join(root, "pick.txt");
  writeFileSync(opened, "");
  writeFileSync(pick, "");
  writeFileSync(path.join(root, "opener"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(path.join(root, "picker"), `#!/bin/sh\ncat '${pick}'\n`, { mode: 0o755 });
  const platformRoot = path.join(dirs.state, "tavlin-platform");
  const dataFolder = path.join(dirs.data, APP_ID);
  return {
    root, home, runtime, opened, pick, platformRoot, dataFolder, ...dirs, autostart: path.join(dirs.config, "autostart"),
    index: path.join(dataFolder, "local-index.sqlite3"),
    env: {
      ...process.env, HOME: home, XDG_DATA_HOME: dirs.data, XDG_STATE_HOME: dirs.state,
      XDG_CONFIG_HOME: dirs.config, XDG_CACHE_HOME: dirs.cache, XDG_RUNTIME_DIR: runtime,
      TAVLIN_PLATFORM_ROOT: platformRoot, TAVLIN_UI: "print", TAVLIN_WEB_BASE_URL: serviceUrl,
      TAVLIN_OPENER: path.join(root, "opener"), TAVLIN_FOLDER_PICKER: path.join(root, "picker"),
    },
    // Addresses the program asked the opener to open so far.
    openedAddresses: () => readFileSync(opened, "utf8").split("\n").filter(Boolean),
    // The keyring daemon of the program's bus, and the helpers of a browser the program started, can
    // still be writing as the session ends (the waits grow by 100 ms a try: about 20 s in all).
    remove() {
      rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
      rmSync(runtime, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

// The bus address and the program's own process id are written to the start's folder before the
// program takes over the shell's process; the program's own PATH is set only then, so that a test
// may start it with a PATH that holds nothing.
const IN_OWN_BUS = `set -e
echo -n tavlin-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null
printf '%s\\n' "$DBUS_SESSION_BUS_ADDRESS" > "$TAVLIN_START_DIR/bus"
printf '%s\\n' "$$" > "$TAVLIN_START_DIR/pid"
PATH=$TAVLIN_PROGRAM_PATH
exec "$0" "$@"`;

// The program started in `home` in a D-Bus session and keyring of its own, once its process id is
// known: the run (out, line(), exited, stderr()), pid, bus, env (the program's environment with its
// bus, for later launches and the shell host), launch(args) for a later start that hands over to
// this one, and stop() to end it at once. `env`: the program's environment when not home.env.
export async function startProgram(home, args = [], env = home.env) {
  const dir = mkdtempSync(path.join(home.root, "start-"));
  const launcher = { ...env, PATH: process.env.PATH, TAVLIN_PROGRAM_PATH: env.PATH ?? "", TAVLIN_START_DIR: dir };
  delete launcher.DBUS_SESSION_BUS_ADDRESS;
  const started = run("dbus-run-session", ["--", "sh", "-c", IN_OWN_BUS, program, ...args], launcher);
  const pidFile = path.join(dir, "pid");
  const pid = Number(await until(() => existsSync(pidFile) && readFileSync(pidFile, "utf8").trim(), 10000, "the program starts"));
  const bus = readFileSync(path.join(dir, "bus"), "utf8").trim();
  const programEnv = { ...env, DBUS_SESSION_BUS_ADDRESS: bus };
  return {
    ...started, pid, bus, env: programEnv,
    launch: (more = []) => run(program, more, programEnv),
    async stop() {
      if (started.child.exitCode === null) {
        if (alive(pid)) process.kill(pid, "SIGKILL");
        await started.exited;
      }
    },
  };
}

// The set-up page's sign-in as a person does it: the button, then the browser following the
// service's sign-in page back to the program. Returns the page the browser got.
export async function signIn(page, home) {
  const before = home.openedAddresses().length;
  await page.click("#sign-in");
  const signInAddress = await until(() => home.openedAddresses()[before], 10000, "the sign-in address is opened");
  const back = await fetch(signInAddress, { redirect: "manual" });
  if (back.status < 300 || back.status >= 400) throw new Error(`the sign-in page answered ${back.status}`);
  return (await fetch(back.headers.get("location"))).text();
}

// The set-up page from its first step to the folder step: signed in as the browser would.
export async function signInOnSetup(page, home) {
  await page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  await signIn(page, home);
  await page.getByRole("heading", { name: "Your Tavlin folder" }).waitFor();
}

// The set-up window of a first start, signed in, at the folder step.
export async function signedInSetup(context, app, home) {
  const page = await context.newPage();
  await page.goto(address(await app.line(/^ui: setup window: /)));
  await signInOnSetup(page, home);
  return page;
}

// The page's Change button with the picker answering `folder`.
export async function chooseFolder(page, home, folder) {
  writeFileSync(home.pick, folder + "\n");
  await page.click("#change");
  await until(async () => (await page.textContent("#folder")) === folder, 10000, "the picked folder shows");
}

// The set-up page from the folder step to "You're set" with `folder` chosen; the start-with-Windows
// switch set to `startWithWindows` when given, else left as the page offers it.
export async function finishSetUp(page, home, folder, startWithWindows) {
  await chooseFolder(page, home, folder);
  if (startWithWindows !== undefined && (await page.getAttribute("#sww", "aria-checked")) !== String(startWithWindows)) {
    await page.click("#sww");
  }
  await page.click("#next");
  await page.getByRole("heading", { name: "You're set" }).waitFor();
}

// The development service and the browser, started once for a test file whose tests each start a
// program of their own (withProgram); the fields are filled before its first test.
export function programAndService() {
  const held = { program, skip };
  before(async () => {
    if (skip) return;
    held.service = await startService();
    held.serviceUrl = held.service.url;
    held.env = await setup();
  });
  after(async () => {
    if (skip) return;
    await held.env.close();
    await held.service.stop();
  });
  // Runs body({ home, app, context }) with a program of its own, started in a private home, and a
  // browser context of its own; then closes the context, ends the program and removes the home.
  // Options: args (the program's), env(home) (the program's environment when not home.env),
  // viewport (the context's).
  held.withProgram = async ({ args = [], env, viewport } = {}, body) => {
    const home = privateHome(held.serviceUrl);
    let app, context;
    try {
      app = await startProgram(home, args, env ? env(home) : home.env);
      context = await held.env.browser.newContext(viewport ? { viewport } : {});
      await body({ home, app, context });
    } finally {
      await context?.close();
      await app?.stop();
      home.remove();
    }
  };
  return held;
}
