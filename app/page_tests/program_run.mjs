// Started processes and the waits every program test shares: a process read line by line, a
// condition polled until it holds, the address at the end of a printed line, and which processes
// are still there.
import { spawn } from "node:child_process";
import { existsSync, readFileSync, readdirSync } from "node:fs";

// A started program whose standard output is read line by line; line() waits for a matching one.
export function run(file, args, env) {
  const child = spawn(file, args, { env, stdio: ["ignore", "pipe", "pipe"] });
  const out = [];
  let err = "";
  let waiters = [];
  let buffered = "";
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    const parts = buffered.split("\n");
    buffered = parts.pop();
    out.push(...parts);
    waiters = waiters.filter((w) => !w());
  });
  child.stderr.on("data", (chunk) => { err += chunk; });
  const exited = new Promise((ok) => child.on("exit", (code) => ok(code)));
  return {
    child, exited, out, stderr: () => err,
    line(pattern, ms = 15000, from = 0) {
      return new Promise((ok, fail) => {
        const timer = setTimeout(() => fail(new Error(`no line ${pattern} in ${ms} ms; got ${JSON.stringify(out)} ${err}`)), ms);
        const look = () => {
          const found = out.slice(from).find((l) => pattern.test(l));
          if (found) { clearTimeout(timer); ok(found); return true; }
          return false;
        };
        if (!look()) waiters.push(look);
      });
    },
  };
}

// Waits for check() to give something truthy and gives it back, asking every `every` ms.
export async function until(check, ms, what, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms} ms`);
    await new Promise((ok) => setTimeout(ok, every));
  }
}

// The address a printed line ends with ("ui: setup window: <address>", "dev-service: <address>").
export const address = (line) => line.split(": ").pop();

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
