import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { setup, open, ok, settle, shotDir, WINDOWS } from "./harness.mjs";

let env;
before(async () => { env = await setup(); });
after(async () => { await env.close(); });

const LONG = "Quarterly_report_final_final_version_with_every_appendix_and_all_the_scans_2026.pdf";
const file = (name, o = {}) => ({ name, folder: "Tavlin/Clients/Lind & Co", size: "2.4 MB", icon: "pdf", ...o });
const REPLIES = {
  popover: {
    popover_view_cmd: ok({ head: "Syncing 3 files", sub: "Stamping as they arrive", state: "massDelete",
      alert: { tone: "warn", lines: ["You deleted 24 files from your Tavlin folder, so sync is paused.", "Nothing is deleted on the web until you say so."],
        mono: null, buttons: [{ id: "restore", label: "Put them back", primary: true }, { id: "see-deleted", label: "See files", primary: false }, { id: "dismiss", label: "Delete on the web", primary: false }] },
      files: [], inflight: { name: LONG, detail: "Uploading · 1.2 of 4.8 MB" },
      footer: [{ id: "open-folder", label: "Open folder", primary: false }, { id: "open-web", label: "Open on the web", primary: false }] }),
  },
  status: {
    status_view_cmd: ok({ state: "syncing", head: "Syncing 3 files", sub: "Stamping as they arrive", paused: false,
      inflight: { name: LONG, detail: "Uploading · 1.2 of 4.8 MB", percent: 25, icon: "pdf" },
      failed: [file("locked-drawing.dwg", { icon: "dwg", why: "Another program has the file open" })],
      waiting: [file("budget-2026.xlsx", { icon: "sheet" }), file("site-photo.jpg", { icon: "img", size: "5.1 MB" })],
      stamped: [file("contract-signed.pdf"), file("minutes.docx", { icon: "doc", size: "48 KB" }), file(LONG, { size: "12 MB" })] }),
  },
  setup: { setup_state: ok({ signedIn: false, folder: "/home/ana/Tavlin", startWithWindows: true, explorerMarks: true, name: "", firstFile: null }) },
  prefs: {
    prefs_get: ok({ folder: "/home/ana/Tavlin", startWithWindows: true, explorerMarks: true, pauseOnMassDelete: true, noticesOn: true,
      pauseMetered: false, uploadLimitKbps: null, downloadLimitKbps: 1024, signedIn: true, accountName: "Ana Lind" }),
    watched_folders_list: ok([{ folderKey: "k1", label: "Invoices", path: "/home/ana/Documents/Invoices", status: "214 files" },
      { folderKey: "k2", label: "Scans", path: "/home/ana/" + LONG, status: "Counting…" }]),
    own_key_view: ok({ state: "none", title: "Sign your stamps as you", line: "Your stamps carry only Tavlin's seal.", button: "Set up" }),
    credits_view: ok({ state: "low", label: "Credits", amount: "120", small: "About 2 weeks of stamping", note: "Add credits to keep stamping." }),
  },
};
const SHOTS = [
  ["popover", WINDOWS.popover, ""], ["setup", WINDOWS.setup, ""], ["setup", WINDOWS.setup, "#2"],
  ["status", WINDOWS.status, ""], ["status", { width: 480, height: 680 }, ""], ["prefs", WINDOWS.prefs, ""], ["prefs", WINDOWS.prefs, "#account"],
];

const look = (p) => p.evaluate(async () => {
  await document.fonts.ready;
  const wide = [...document.querySelectorAll("*")].filter((e) => {
    const s = getComputedStyle(e);
    return (s.overflowX === "auto" || s.overflowX === "scroll") && e.scrollWidth > e.clientWidth;
  }).map((e) => e.id || e.className);
  return { scrollWidth: document.documentElement.scrollWidth, innerWidth, wide,
    inter: document.fonts.check("14px Inter"), bg: getComputedStyle(document.body).backgroundColor,
    family: getComputedStyle(document.body).fontFamily.split(",")[0] };
});

test("each page in light and dark at its window size: nothing wider than the window, Inter loaded", async () => {
  const dir = shotDir();
  for (const theme of ["light", "dark"]) {
    for (const [name, size, hash] of SHOTS) {
      const w = await open(env, name, { theme, viewport: size, hash, replies: REPLIES[name] });
      await settle(w.page);
      const got = await look(w.page);
      const label = `${name}${hash} ${size.width}x${size.height} ${theme}`;
      assert.ok(got.scrollWidth <= got.innerWidth, `${label}: ${got.scrollWidth} > ${got.innerWidth}`);
      assert.deepEqual(got.wide, [], label);
      assert.equal(got.inter, true, label);
      assert.equal(got.family, "Inter", label);
      assert.equal(got.bg, theme === "dark" ? "rgb(30, 31, 32)" : "rgb(255, 255, 255)", label);
      const file = `${name}${hash.replace("#", "-")}-${size.width}x${size.height}-${theme}.png`;
      await w.page.screenshot({ path: path.join(dir, file) });
      assert.deepEqual(w.errors, [], label);
      await w.close();
    }
  }
});

test("data-theme on the root forces a theme over the system's", async () => {
  for (const [system, forced, bg, acc] of [["light", "dark", "rgb(30, 31, 32)", "#A8C7FA"], ["dark", "light", "rgb(255, 255, 255)", "#0B57D0"]]) {
    const w = await open(env, "prefs", { theme: system, replies: REPLIES.prefs });
    const got = await w.page.evaluate((t) => {
      document.documentElement.dataset.theme = t;
      const probe = document.body.appendChild(document.createElement("div"));
      probe.style.color = "var(--acc)";
      return [getComputedStyle(document.body).backgroundColor, getComputedStyle(probe).color, getComputedStyle(document.documentElement).colorScheme];
    }, forced);
    const hex = (c) => "#" + c.match(/\d+/g).slice(0, 3).map((n) => (+n).toString(16).padStart(2, "0").toUpperCase()).join("");
    assert.deepEqual([got[0], hex(got[1]), got[2]], [bg, acc, forced]);
    await w.close();
  }
});
