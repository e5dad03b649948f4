import { startSession, until, zoneWhereItIs } from "./e2e.mjs";
import { mkdirSync, writeFileSync, readdirSync } from "node:fs";
import path from "node:path";
const s = await startSession({ registerBadges: true, env: { TZ: zoneWhereItIs(23 * 3600 + 59 * 60) } });
try {
  const setup = await s.setUp(path.join(s.home.home, "Tavlin"));
  const watched = path.join(s.home.home, "W"); mkdirSync(watched);
  const r = await setup.settle("watched_folder_add", { folder: watched });
  const file = path.join(watched, "a.txt"); writeFileSync(file, "x\n");
  for (let i = 0; i < 6; i++) {
    await new Promise((ok) => setTimeout(ok, 5000));
    const st = await s.service.state();
    console.log(i, s.shellHost("badges", file).trim(), st.proofRecords.length, JSON.stringify(st.proofStatusCalls), st.requests.filter(q=>q.path.includes("proofs")).map(q=>q.path).join(","));
    console.log(JSON.stringify(s.index("SELECT status, submitted_unix, hold_day, retry_at, attempts FROM versions")));
  }
  console.log(s.app.out.join("\n")); console.log(s.app.stderr());
} finally { await s.close(); }
