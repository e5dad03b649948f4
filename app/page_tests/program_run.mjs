import { spawn } from "node:child_process";

// A started program whose standard output is read line by line; lines() waits for a matching one.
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

// Polls a condition until it holds, failing with what was awaited after ms.
export async function until(holds, ms, what) {
  const end = Date.now() + ms;
  while (!(await holds())) {
    if (Date.now() > end) throw new Error(`no ${what} within ${ms} ms`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}
