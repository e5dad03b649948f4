// A computer with no folder picker and no display: the sign-in address is printed as "open: <url>"
// beside the window addresses, and "Change" says why no picker opened.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { until } from "./program_run.mjs";
import { programAndService, signedInSetup } from "./program_home.mjs";

const held = programAndService();
const { skip } = held;

// The program's environment with no program on its PATH and no folder picker named.
function withNothingToRun(home) {
  const nothing = path.join(home.root, "no-programs");
  mkdirSync(nothing);
  const env = { ...home.env, PATH: nothing };
  delete env.TAVLIN_FOLDER_PICKER;
  return env;
}

test("no picker and no display: the address is printed and the window says why Change did nothing", { skip, timeout: 60000 },
  () => held.withProgram({ env: withNothingToRun }, async ({ home, app, context }) => {
  const page = await signedInSetup(context, app, home);
  const printed = (await app.line(/^open: /)).slice("open: ".length);
  assert.match(printed, /\/app\/garrowick\/connect\?/);
  await page.click("#change");
  await until(async () => !(await page.$eval("#folder-error", (n) => n.hidden)), 5000, "the folder note shows");
  assert.equal(await page.textContent("#folder-error"), "No folder picker is available on this computer (zenity or kdialog).");
}));
