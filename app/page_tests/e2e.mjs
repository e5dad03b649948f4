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
// The home, the bus and the keyring the program gets are program_home.mjs's. Machine-wide badges
// need the program's elevated registration first (registerBadges: true runs `--register-badges`
// with TAVLIN_PLATFORM_ELEVATED=1 in the same platform root).
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, writeFileSync } from "node:fs";
import path from "node:path";
import { setup } from "./harness.mjs";
import { run, until, address, descendants, alive } from "./program_run.mjs";
import { program, devService, APP_ID, startService, privateHome, startProgram, signIn, signInOnSetup, chooseFolder, finishSetUp }
  from "./program_home.mjs";

export { program, devService, APP_ID, startService, privateHome, until, address, descendants, alive };
export const shellHostProgram = process.env.TAVLIN_SHELL_HOST;
export const skip = !program || !devService || !shellHostProgram
  ? "TAVLIN_PROGRAM, TAVLIN_DEV_SERVICE and TAVLIN_SHELL_HOST name the built programs (ctest sets them)" : false;

export const APP_KEY = "Software\\Velquist\\OrvikFilesGarrowick";

// The hex SHA-256 of bytes or a text, as the service names files and records by it.
export const sha256 = (data) => createHash("sha256").update(data).digest("hex");

// Sqlite3's JSON rows for a query whose :names are bound from `params` (texts, numbers). The program
// may be writing the file as the file manager's side reads it, so a locked file is waited for.
export function sqlRows(file, query, params = {}) {
  const binds = Object.entries(params).map(([name, value]) => {
    const literal = typeof value === "number" ? String(value)
      : `CAST(x'${Buffer.from(String(value), "utf8").toString("hex")}' AS TEXT)`;
    return ["-cmd", `.parameter set :${name} "${literal}"`];
  }).flat();
  const out = execFileSync("sqlite3", ["-readonly", "-json", "-cmd", ".timeout 5000", ...binds, file, query], { encoding: "utf8" });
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
  const app = await startProgram(home, options.args || []);
  const { pid, bus } = app;
  const browser = await setup();
  const context = await browser.browser.newContext({ viewport: { width: 760, height: 640 } });
  let windowsSeen = 0;
  const session = {
    service, home, app, pid, bus, context,
    // The environment of the program, for its later launches and for the shell host.
    env: app.env,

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
    opened: home.openedAddresses,
    pickFolder(folder) { writeFileSync(home.pick, folder + "\n"); },

    // The set-up page's sign-in as a person does it: the button, then the browser following the
    // service's sign-in page back to the program. Returns the page the browser got.
    signIn: (setupWindow) => signIn(setupWindow.page, home),

    // Set-up on its page from the start: sign in, pick `folder`, finish. Returns the set-up window,
    // showing "You're set". `setupWindow`: the set-up window when the test opened it already.
    async setUp(folder, { startWithWindows = false, setupWindow: opened } = {}) {
      const setupWindow = opened ?? await session.window("setup");
      await signInOnSetup(setupWindow.page, home);
      await finishSetUp(setupWindow.page, home, folder, startWithWindows);
      return setupWindow;
    },
    // The page's Change button with the picker answering `folder`.
    chooseFolder: (setupWindow, folder) => chooseFolder(setupWindow.page, home, folder),

    shellHost(...args) {
      return execFileSync(shellHostProgram, args, { env: session.env, encoding: "utf8", timeout: 10000 });
    },
    registry: (hive, keyPath, name) => registryText(home.platformRoot, hive, keyPath, name),
    index: (query, params) => sqlRows(home.index, query, params),
    // A later start of the program in the same home and bus (it hands over to the running one).
    launch: app.launch,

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
      await app.stop();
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
    text: (selector) => page.textContent(selector),
    shown: (selector) => page.$eval(selector, (e) => !e.hidden && !e.closest("[hidden]")),
  };
}
