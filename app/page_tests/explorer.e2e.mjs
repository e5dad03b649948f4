// The Explorer switch and the registration switches on a running program: badges gone with the switch
// off and back with it on; then, the program quit, --register-shell-integration, an elevated
// --register-badges and --remove-shell-integration leave both registry hives and the folders of the
// shell integration as they were before the program first ran.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { program, skip, sqlRows, startSession, until } from "./e2e.mjs";
import { run } from "./program_run.mjs";

const STAMPED = "  OrvikFilesStamped";

// Every key and value of a hive as text lines, sorted; none when its file is not there.
function hiveLines(platformRoot, hive) {
  const file = path.join(platformRoot, `registry-${hive}.sqlite3`);
  if (!existsSync(file)) return [];
  return sqlRows(file, `WITH RECURSIVE k(id, path) AS (
      SELECT id, name FROM keys WHERE parent = 1
      UNION ALL SELECT keys.id, k.path || '\\' || keys.name FROM keys JOIN k ON keys.parent = k.id)
    SELECT k.path AS key, v.name AS name, v.type AS type, hex(v.data) AS data
    FROM k LEFT JOIN vals v ON v.key = k.id`).map((r) => JSON.stringify([r.key, r.name, r.type, r.data])).sort();
}

// Every folder and file below the folder, as relative paths, sorted.
function tree(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .map((e) => path.relative(folder, path.join(e.path, e.name)) + (e.isDirectory() ? "/" : "")).sort();
}

let s, setup, file, watched;
const first = {};
before(async () => {
  if (skip) return;
  s = await startSession({
    registerBadges: true,
    beforeStart: (home) => {
      first.hkcu = hiveLines(home.platformRoot, "hkcu");
      first.hklm = hiveLines(home.platformRoot, "hklm");
      first.home = tree(home.home);
    },
  });
  setup = await s.setUp(path.join(s.home.home, "Tavlin"));
  watched = path.join(s.home.home, "Field notes");
  mkdirSync(watched);
  file = path.join(watched, "site visit.txt");
  await setup.invoke("watched_folder_add", { folder: watched });
  writeFileSync(file, "north wall\n");
  // Watched files wait for tonight; Sync now sends them at once.
  await until(async () => (await setup.invoke("status_view_cmd")).waitingCount === 1, 20000, "the file waits to be stamped");
  await setup.invoke("popover_action", { id: "sync-now" });
  await until(() => s.shellHost("badges", file).includes(STAMPED), 30000, "the proven badge");
});
after(async () => { if (s) await s.close(); });

const badges = () => s.shellHost("badges", file);

test("the Explorer switch off takes the badges away, on brings them back", { skip, timeout: 60000 }, async () => {
  assert.equal(await setup.invoke("prefs_set", { key: "explorer_shell", value: "0" }), null);
  await until(() => badges().includes("(none)"), 15000, "no badge with the switch off");
  assert.equal(await setup.invoke("prefs_set", { key: "explorer_shell", value: "1" }), null);
  await until(() => badges().includes(STAMPED), 15000, "the proven badge back with the switch on");
});

async function runSwitch(args, env) {
  const started = run(program, args, env);
  const code = await started.exited;
  assert.equal(code, 0, `${args.join(" ")}: ${started.out.join("\n")} ${started.stderr()}`);
  return started.out;
}

// What the removal left: the hives and the home, checked against what they held before the first start.
let left;
test("register, register the badges elevated, remove: no value, class or file of the integration is left", { skip, timeout: 90000 }, async (t) => {
  const quit = await s.quit(setup);
  assert.equal(quit.code, 0);
  const root = s.home.platformRoot;
  // A yes to the elevation question, so the removal can start the machine-wide removal.
  const env = { ...s.home.env, TAVLIN_ELEVATION_PROMPT: "/bin/true" };
  await runSwitch(["--register-shell-integration"], env);
  await runSwitch(["--register-badges"], { ...env, TAVLIN_PLATFORM_ELEVATED: "1" });
  const keys = (hive) => hiveLines(root, hive).map((l) => JSON.parse(l));
  assert.ok(keys("hklm").some(([key]) => key.endsWith("ShellIconOverlayIdentifiers\\  OrvikFilesStamped")), "badges registered");
  assert.ok(keys("hkcu").some(([, name]) => name === "IndexPath"), "the program's values are there");
  const removal = await runSwitch(["--remove-shell-integration"], env);
  t.diagnostic(removal.join("\n"));
  assert.ok(removal.includes("remove-shell-integration: badges: asked Windows for permission to remove them"));

  // Keys only, no value anywhere: the shared parents the stand-in made stay, as they are there on Windows.
  const values = (hive) => hiveLines(root, hive).filter((l) => JSON.parse(l)[1] !== null);
  // The machine-wide badges go in the elevated run the removal started.
  await until(() => values("hklm").length === 0, 20000, "no value left in the machine hive");
  assert.deepEqual(values("hkcu"), first.hkcu.filter((l) => JSON.parse(l)[1] !== null));
  const ours = /Velquist|OrvikFiles|Tavlin|7C6F6E96|2F4B8D3A|8E3D5C71|C4A91E27|473FE50C|5B0E7F21/i;
  left = {
    keys: ["hkcu", "hklm"].flatMap((hive) => hiveLines(root, hive).map((l) => `${hive}\\${JSON.parse(l)[0]}`)).filter((k) => ours.test(k)),
    paths: tree(s.home.home).filter((p) => !first.home.includes(p)),
  };
  // No class, identifier or handler of the program is left, only the program's and its maker's own key names.
  assert.deepEqual(left.keys.filter((k) => !/^hk(cu|lm)\\Software\\Velquist(\\OrvikFilesGarrowick)?$/.test(k)), []);

  // The files: the person's own, the program's data folder, the keyring and the stand-in's own records
  // stay; no file of the integration (navigation-pane links, folder looks, schema, start-up entry) does.
  const data = path.relative(s.home.home, s.home.dataFolder) + "/";
  const platform = path.relative(s.home.home, root) + "/";
  const kept = (p) => p.startsWith(data) || p.startsWith(".local/share/keyrings/") || p.endsWith("/") ||
    p === ".local/share/Orvik Files/register-shell.log" ||
    (p.startsWith(platform) && /^(registry-hk(cu|lm)\.sqlite3(-wal|-shm)?|[a-z-]+\.(log|txt))$/.test(p.slice(platform.length)));
  assert.deepEqual(left.paths.filter((p) => !kept(p)), ["Field notes/site visit.txt"]);
  assert.deepEqual(readdirSync(path.join(s.home.home, "Tavlin")), [], "the folder look is put back");
  const schemas = path.join(root, "property-schemas.txt");
  assert.ok(!existsSync(schemas) || !/OrvikFiles/.test(readFileSync(schemas, "utf8")), "the schema is unregistered");
});

test("nor an empty key of the program's own", { skip }, (t) => {
  t.diagnostic(JSON.stringify(left ?? "the test before did not get this far"));
  assert.deepEqual(left.keys, []);
});

// A folder left with nothing in it. The start-up entries' folder is the list every program shares,
// as the Run key is on Windows, so it stays as the shared registry parents do; the folder of
// register-shell.log is not emptied, since the log stays.
test("nor an emptied folder of the program's own", { skip }, () => {
  const emptied = left.paths.filter((p) => p.endsWith("/") && !left.paths.some((q) => q !== p && q.startsWith(p)));
  assert.deepEqual(emptied.filter((p) => /Orvik Files|autostart/.test(p)), [".config/autostart/"]);
});
