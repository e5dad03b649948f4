// A private home for the real program, with an opener and a folder picker a test drives, and the
// small waits the program tests share.
import { mkdtempSync, mkdirSync, chmodSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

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

