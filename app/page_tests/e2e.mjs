// The running program end to end: the real program (TAVLIN_PROGRAM) against its own development
// service (TAVLIN_DEV_SERVICE), each test file with one start of each, driven through the program's
// own pages in Debian's Chromium and checked where a person or the file manager looks: the pages,
// the shell host (TAVLIN_SHELL_HOST), the registry hive files and the index (read with the sqlite3
// tool), the files on disk and the service's state (GET /_dev/state).
//
//   const s = await startSession({ registerBadges: true });   // in before(); s.close() in after()
//   const setup = await s.window("setup");                     // the window the first start opens
//   await s.signIn(setup);                                     // as the browser would
//   await setup.invoke("setup_finish", { folder, startWithWindows: false, explorerMarks: true });
//   s.shellHost("badges", file);  s.registry("hkcu", KEY, "IndexPath");  await s.service.state();
//   const { code, ms } = await s.quit();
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
//   (s.pickFolder), as a person would pick it.
// - A D-Bus session bus with an unlocked Secret Service, where the program keeps its key. The keyring
//   entry is named after the application alone, so two programs on one bus would share it (one's
//   sign-out would sign the other out at its next start): each program here gets a bus and a keyring
//   of its own, from dbus-run-session and gnome-keyring-daemon, as the test runner itself does.
//   Notices go to that bus too and find no notification server there, which the program takes.
// - Machine-wide badges need the program's elevated registration first (registerBadges: true runs
//   `--register-badges` with TAVLIN_PLATFORM_ELEVATED=1 in the same platform root).
import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setup } from "./harness.mjs";
import { run } from "./program_run.mjs";

export const program = process.env.TAVLIN_PROGRAM;
export const devService = process.env.TAVLIN_DEV_SERVICE;
export const shellHostProgram = process.env.TAVLIN_SHELL_HOST;
export const skip = !program || !devService || !shellHostProgram
  ? "TAVLIN_PROGRAM, TAVLIN_DEV_SERVICE and TAVLIN_SHELL_HOST name the built programs (ctest sets them)" : false;

export const APP_ID = "com.velquist.orvik.files.garrowick";
export const APP_KEY = "Software\\Velquist\\OrvikFilesGarrowick";

// Waits for check() to give something truthy, asking every `every` ms.
export async function until(check, ms, what, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms} ms`);
    await new Promise((ok) => setTimeout(ok, every));
  }
}

export const address = (line) => line.split(": ").pop();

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
    async prove(sha256) {
      const reply = await fetch(url + "/_test/prove", { method: "POST", body: JSON.stringify({ sha256 }) });
      if (!reply.ok) throw new Error(`proving ${sha256}: HTTP ${reply.status}`);
      return (await reply.json()).recordId;
    },
    stop() { started.child.kill(); return started.exited; },
  };
}

// A private home as on a person's computer, with the opener and folder-picker scripts.
export function privateHome(serviceUrl) {
  const root = mkdtempSync(path.join(tmpdir(), "tavlin-e2e-"));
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
    remove() {
      rmSync(root, { recursive: true, force: true });
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}

// The program started in a D-Bus session and keyring of its own; the bus address and the program's
// own process id are written beside the home before the program takes over the shell's process.
const IN_OWN_BUS = `set -e
echo -n tavlin-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null
printf '%s\\n' "$DBUS_SESSION_BUS_ADDRESS" > "$TAVLIN_E2E_DIR/bus"
printf '%s\\n' "$$" > "$TAVLIN_E2E_DIR/pid"
exec "$0" "$@"`;

function startInOwnBus(home, args) {
  const env = { ...home.env, TAVLIN_E2E_DIR: home.root };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return run("dbus-run-session", ["--", "sh", "-c", IN_OWN_BUS, program, ...args], env);
}

// Sqlite3's JSON rows for a query whose :names are bound from `params` (texts, numbers).
export function sqlRows(file, query, params = {}) {
  const binds = Object.entries(params).map(([name, value]) => {
    const literal = typeof value === "number" ? String(value)
      : `CAST(x'${Buffer.from(String(value), "utf8").toString("hex")}' AS TEXT)`;
    return ["-cmd", `.parameter set :${name} "${literal}"`];
  }).flat();
  const out = execFileSync("sqlite3", ["-readonly", "-json", ...binds, file, query], { encoding: "utf8" });
  return out.trim() ? JSON.parse(out) : [];
}

// A text value of the registry stand-in, read from its hive file: none when the key or value is not there.
export function registryText(platformRoot, hive, keyPath, name) {
  const file = path.join(platformRoot, `registry-${hive}.sqlite3`);
  if (!existsSync(file)) return null;
  let key = 1;
  for (const part of keyPath.split("\\")) {
    const found = sqlRows(file, "SELECT id FROM keys WHERE parent = :parent AND lower(name) = lower(:name)",
      { parent: key, name: part });
    if (!found.length) return null;
    key = found[0].id;
  }
  const value = sqlRows(file, "SELECT hex(data) AS data FROM vals WHERE key = :key AND lower(name) = lower(:name)",
    { key, name });
  if (!value.length) return null;
  return Buffer.from(value[0].data, "hex").toString("utf8").replace(/\0+$/, "");
}

// Every process whose parent chain leads to `pid`.
export function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch { /* gone meanwhile */ }
  }
  const found = [];
  let level = [pid];
  while (level.length) {
    level = [...parents].filter(([, parent]) => level.includes(parent)).map(([child]) => child);
    found.push(...level);
  }
  return found;
}

export const alive = (pid) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");

// A time zone (POSIX form) whose wall clock reads `seconds` after local midnight now.
export function zoneWhereItIs(seconds) {
  const west = ((Math.floor(Date.now() / 1000) - seconds) % 86400 + 86400) % 86400;
  const two = (n) => String(n).padStart(2, "0");
  return `<E2E>+${two(Math.floor(west / 3600))}:${two(Math.floor(west / 60) % 60)}:${two(west % 60)}`;
}

// One program and its service for a test file. Options: beforeStart (called with the fresh home
// before anything runs in it), registerBadges (the elevated registration first), args (the
// program's own), env (more of the program's environment), proveOnRequest (the service's).
export async function startSession(options = {}) {
  const service = await startService({ proveOnRequest: options.proveOnRequest });
  const home = privateHome(service.url);
  Object.assign(home.env, options.env || {});
  if (options.beforeStart) options.beforeStart(home);
  if (options.registerBadges) {
    const registered = run(program, ["--register-badges"], { ...home.env, TAVLIN_PLATFORM_ELEVATED: "1" });
    const code = await registered.exited;
    if (code !== 0) throw new Error(`--register-badges ended with ${code}: ${registered.out.join("\n")} ${registered.stderr()}`);
  }
  const app = startInOwnBus(home, options.args || []);
  const pid = Number(await until(() => existsSync(path.join(home.root, "pid")) && readFileSync(path.join(home.root, "pid"), "utf8").trim(),
    10000, "the program starts"));
  const bus = readFileSync(path.join(home.root, "bus"), "utf8").trim();
  const browser = await setup();
  const context = await browser.browser.newContext({ viewport: { width: 760, height: 640 } });
  let windowsSeen = 0;
  const session = {
    service, home, app, pid, bus, context,
    // The environment of the program, for its later launches and for the shell host.
    env: { ...home.env, DBUS_SESSION_BUS_ADDRESS: bus },

    // The next window of that label the program prints (setup, prefs, status, popover), opened in
    // Chromium. `from`: the number of output lines before the action that opens it.
    async window(label, from = windowsSeen, ms = 15000) {
      const line = await app.line(new RegExp(`^ui: ${label} window: `), ms, from);
      windowsSeen = app.out.indexOf(line) + 1;
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (e) => errors.push(e));
      await page.goto(address(line));
      return hostWindow(page, errors);
    },
    mark: () => app.out.length,

    // Addresses the program asked the opener to open so far.
    opened: () => readFileSync(home.opened, "utf8").split("\n").filter(Boolean),
    pickFolder(folder) { writeFileSync(home.pick, folder + "\n"); },

    // The set-up page's sign-in as a person does it: the button, then the browser following the
    // service's sign-in page back to the program. Returns the page the browser got.
    async signIn(setupWindow) {
      const before = session.opened().length;
      await setupWindow.page.click("#sign-in");
      const signInAddress = await until(() => session.opened()[before], 10000, "the sign-in address is opened");
      const back = await fetch(signInAddress, { redirect: "manual" });
      if (back.status < 300 || back.status >= 400) throw new Error(`the sign-in page answered ${back.status}`);
      return (await fetch(back.headers.get("location"))).text();
    },

    // Set-up on its page from the start: sign in, pick `folder`, finish. Returns the set-up window,
    // showing "You're set". `setupWindow`: the set-up window when the test opened it already.
    async setUp(folder, { startWithWindows = false, setupWindow: opened } = {}) {
      const setupWindow = opened ?? await session.window("setup");
      await setupWindow.page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
      await session.signIn(setupWindow);
      await setupWindow.page.getByRole("heading", { name: "Your Tavlin folder" }).waitFor();
      await session.chooseFolder(setupWindow, folder);
      if ((await setupWindow.page.getAttribute("#sww", "aria-checked")) !== String(startWithWindows)) {
        await setupWindow.page.click("#sww");
      }
      await setupWindow.page.click("#next");
      await setupWindow.page.getByRole("heading", { name: "You're set" }).waitFor();
      return setupWindow;
    },
    // The page's Change button with the picker answering `folder`.
    async chooseFolder(setupWindow, folder) {
      session.pickFolder(folder);
      await setupWindow.page.click("#change");
      await until(async () => (await setupWindow.text("#folder")) === folder, 10000, "the picked folder shows");
    },

    shellHost(...args) {
      return execFileSync(shellHostProgram, args, { env: session.env, encoding: "utf8", timeout: 10000 });
    },
    registry: (hive, keyPath, name) => registryText(home.platformRoot, hive, keyPath, name),
    index: (query, params) => sqlRows(home.index, query, params),
    // A later start of the program in the same home and bus (it hands over to the running one).
    launch: (args = []) => run(program, args, session.env),

    // Quit from the menu, as a person would; the exit code and how long until every process the
    // program started was gone too.
    async quit(fromWindow) {
      const started = [pid, ...descendants(pid)];
      const t0 = Date.now();
      // The program may end before it answers, so the call is not waited for.
      await fromWindow.page.evaluate(() => { window.__HOST__.invoke("popover_action", { id: "quit" }).catch(() => {}); });
      const code = await app.exited;
      await until(() => started.every((p) => !alive(p)), 10000, "everything the program started ends", 20);
      return { code, ms: Date.now() - t0, started };
    },

    async close() {
      await context.close().catch(() => {});
      await browser.close();
      if (app.child.exitCode === null) {
        if (alive(pid)) process.kill(pid, "SIGKILL");
        await app.exited;
      }
      await service.stop();
      home.remove();
    },
  };
  return session;
}

// A window of the program in Chromium: its page and the host's own calls made inside it.
function hostWindow(page, errors) {
  return {
    page, errors,
    invoke: (cmd, args = {}) => page.evaluate(([c, a]) => window.__HOST__.invoke(c, a), [cmd, args]),
    // The call's answer as { ok, value }, a refusal included.
    settle: (cmd, args = {}) => page.evaluate(([c, a]) => window.__HOST__.invoke(c, a)
      .then((value) => ({ ok: true, value }), (value) => ({ ok: false, value })), [cmd, args]),
    text: (selector) => page.textContent(selector),
    shown: (selector) => page.$eval(selector, (e) => !e.hidden && !e.closest("[hidden]")),
  };
}
