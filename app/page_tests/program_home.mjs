// A private home for the real program, with an opener and a folder picker a test drives, and the
// small waits the program tests share.
import { before, after } from "node:test";
import { mkdtempSync, mkdirSync, chmodSync, writeFileSync, readFileSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { setup } from "./harness.mjs";
import { run } from "./program_run.mjs";

// A private home holding its XDG folders, as on a person's computer, with scripts for the opener
// (it records each address) and the folder picker (it prints the folder the test last chose).
export function privateHome(service) {
  const root = mkdtempSync(path.join(tmpdir(), "tavlin-windows-"));
  const home = path.join(root, "home");
  const dirs = { data: path.join(home, ".local", "share"), state: path.join(home, ".local", "state"),
    config: path.join(home, ".config"), runtime: path.join(root, "runtime") };
  for (const d of Object.values(dirs)) mkdirSync(d, { recursive: true });
  chmodSync(dirs.runtime, 0o700);
  const opened = path.join(root, "opened.txt");
  const pick = path.join(root, "pick.txt");
  writeFileSync(path.join(root, "opener"), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  writeFileSync(path.join(root, "picker"), `#!/bin/sh\ncat '${pick}'\n`, { mode: 0o755 });
  return {
    root, home, opened, pick, autostart: path.join(dirs.config, "autostart"),
    env: {
      ...process.env, HOME: home, XDG_DATA_HOME: dirs.data, XDG_STATE_HOME: dirs.state,
      XDG_CONFIG_HOME: dirs.config, XDG_RUNTIME_DIR: dirs.runtime, TAVLIN_UI: "print",
      TAVLIN_PLATFORM_ROOT: path.join(dirs.state, "tavlin-platform"),
      TAVLIN_WEB_BASE_URL: service, TAVLIN_OPENER: path.join(root, "opener"),
      TAVLIN_FOLDER_PICKER: path.join(root, "picker"),
    },
  };
}


export async function until(check, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(what + ` within ${ms} ms`);
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

export const address = (line) => line.split(": ").pop();

// The built programs, the development service and the browser, started once for a test file; the
// fields are filled before its first test. `skip` is set when ctest did not name the programs.
export function programAndService() {
  const held = { program: process.env.TAVLIN_PROGRAM, devService: process.env.TAVLIN_DEV_SERVICE };
  held.skip = !held.program || !held.devService
    ? "TAVLIN_PROGRAM and TAVLIN_DEV_SERVICE name the built programs (ctest sets them)" : false;
  before(async () => {
    if (held.skip) return;
    held.service = run(held.devService, [], process.env);
    held.serviceUrl = address(await held.service.line(/^dev-service: /));
    held.env = await setup();
  });
  after(async () => {
    if (held.skip) return;
    await held.env.close();
    held.service.child.kill();
  });
  return held;
}

// The set-up window of a first start, signed in as the browser would: it follows the address the
// program asked the opener to open, and the window moves on to the folder step.
export async function signedInSetup(context, app, home) {
  const page = await context.newPage();
  await page.goto(address(await app.line(/^ui: setup window: /)));
  await page.getByRole("heading", { name: "Sign in to Tavlin" }).waitFor();
  await page.click("#sign-in");
  const signIn = await until(() => existsSync(home.opened) && readFileSync(home.opened, "utf8").trim(), 10000, "the sign-in address opened");
  const back = await fetch(signIn, { redirect: "manual" });
  if (back.status < 300 || back.status >= 400) throw new Error("the service did not send the browser back: " + back.status);
  await fetch(back.headers.get("location"));
  await page.getByRole("heading", { name: "Your Tavlin folder" }).waitFor();
  return page;
}
