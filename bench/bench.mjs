// Side-by-side figures of the headless host against references on the same machine, in one run:
// nginx (one worker, keep-alive, the same bytes from files) for the GETs and the clock-only page,
// the C floor server (the same wire form and save) for the PUT and event rows. A and B alternate
// round by round and each side reports its median. The overlay rows run in chromium with no
// DevTools agent on (chromium_pipe.mjs), and the same clock rendered by React shows what React
// alone costs. Prints measure | Quenlark | reference | ratio, ratio = Quenlark / reference.
// Usage: node bench.mjs BUILD_DIR [--short]. Expects its own network namespace (run.sh makes one).
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, copyFileSync } from "node:fs";
import { request } from "node:http";
import { createRequire } from "node:module";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { basename, join, resolve } from "node:path";
import { launchChromium } from "./chromium_pipe.mjs";

const here = import.meta.dirname;
const repo = resolve(here, "..");
const buildDir = resolve(process.argv[2] ?? "build");
const short = process.argv.includes("--short") || process.env.QUENLARK_BENCH_SHORT === "1";
const server = join(buildDir, "src/shell/quenlark-server");
const dist = join(repo, "dist");
const bin = join(buildDir, "bench");

const ports = { host: 47831, nginx: 47832, floor: 47833 };
const origin = (port) => `http://127.0.0.1:${port}`;

// Short mode only proves that every row runs: a fraction of a second per side.
const plan = short
  ? {
      rounds: 1,
      wrkSeconds: 1,
      putSeconds: 0.3,
      eventSeconds: 0.3,
      stalled: 100,
      stallPuts: 2,
      paints: 2,
      cpuRounds: 1,
      settleMs: 200,
      cpuSeconds: 0.5,
    }
  : {
      rounds: 3,
      wrkSeconds: 3,
      putSeconds: 2,
      eventSeconds: 2,
      stalled: 1000,
      stallPuts: 5,
      paints: 10,
      cpuRounds: 2,
      settleMs: 1000,
      cpuSeconds: 5,
    };

const work = mkdtempSync(join(tmpdir(), "quenlark-bench-"));
const children = [];
process.on("exit", () => {
  for (const child of children) if (child.exitCode === null) child.kill("SIGKILL");
  rmSync(work, { recursive: true, force: true });
});
for (const signal of ["SIGINT", "SIGTERM"]) process.on(signal, () => process.exit(1));

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ["ignore", "ignore", "pipe"], ...options });
  let stderr = "";
  child.stderr?.on("data", (chunk) => (stderr += chunk));
  child.stderrText = () => stderr;
  children.push(child);
  return child;
}

function portOpen(port) {
  return new Promise((done) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });
}

async function waitForPort(port, child, what) {
  for (let i = 0; i < 200; i++) {
    if (await portOpen(port)) return;
    if (child.exitCode !== null) break;
    await sleep(50);
  }
  throw new Error(`${what} did not listen on ${port}: ${child.stderrText()}`);
}

// Runs a program to its end and returns its key=value lines.
function run(command, args) {
  const text = execFileSync(command, args, { encoding: "utf8", maxBuffer: 1 << 24 });
  return Object.fromEntries(
    text
      .split("\n")
      .filter((line) => line.includes("="))
      .map((line) => line.split("=", 2))
      .map(([k, v]) => [k, Number(v)]),
  );
}

// Object members in byte order at every level, as the host writes them.
function sorted(value) {
  if (Array.isArray(value)) return value.map(sorted);
  if (value && typeof value === "object") {
    return Object.fromEntries(
      Object.keys(value)
        .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)))
        .map((k) => [k, sorted(value[k])]),
    );
  }
  return value;
}

// The host's default document grown to about `bytes` with custom items, a realistic bulk.
function documentOfSize(base, bytes) {
  const doc = structuredClone(base);
  doc.updatedAt = 1e15; // the clients write each PUT's stamp over these 16 digits
  const item = doc.settings.streaks?.[0] ?? { id: "x", name: "item", kind: "count", count: 0 };
  const streaks = [...(doc.settings.streaks ?? [])];
  doc.settings.streaks = streaks;
  let size = Buffer.byteLength(JSON.stringify(doc));
  for (let i = 0; size < bytes; i++) {
    const next = { ...item, id: `bench-${i}`, name: `Bench item ${i}`, count: i, visible: false };
    streaks.push(next);
    size += Buffer.byteLength(JSON.stringify(next)) + 1;
  }
  return JSON.stringify(sorted(doc));
}

// A connection of its own each time: wrk runs synchronously, so a kept-alive connection can sit
// past the host's idle limit without this process seeing the close, and then fail on reuse.
function fetchText(url, { method = "GET", headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const sent = request(url, { method, headers, agent: false }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("error", reject);
      response.on("end", () => {
        const status = response.statusCode ?? 0;
        if (status < 200 || status > 299) reject(new Error(`${url} answered ${status}`));
        else resolve(Buffer.concat(chunks).toString("utf8"));
      });
    });
    sent.on("error", reject);
    sent.end(body);
  });
}

// Stores `text` on the host (stamped), and returns the bytes it now serves.
async function storeOnHost(text) {
  const body = text.replace('"updatedAt":1000000000000000', `"updatedAt":${Date.now() * 1000}`);
  await fetchText(`${origin(ports.host)}/api/state`, {
    method: "PUT",
    headers: { "content-type": "application/json" },
    body,
  });
  return fetchText(`${origin(ports.host)}/api/state`);
}

function wrk(url) {
  const out = execFileSync("wrk", ["-t2", "-c50", `-d${plan.wrkSeconds}s`, "--latency", url], {
    encoding: "utf8",
  });
  const rate = Number(/Requests\/sec:\s+([\d.]+)/.exec(out)?.[1]);
  const [, value, unit] = /\s50%\s+([\d.]+)(us|ms|s)/.exec(out) ?? [];
  const p50 = Number(value) * { us: 1e-3, ms: 1, s: 1e3 }[unit];
  const errors = /Non-2xx or 3xx responses: (\d+)/.exec(out);
  if (errors) throw new Error(`${url}: ${errors[1]} failed answers`);
  return { rate, p50 };
}

// Alternates the two sides `rounds` times (A B, B A, ...) and returns each side's medians.
async function sideBySide(measureA, measureB, rounds = plan.rounds) {
  const a = [];
  const b = [];
  for (let i = 0; i < rounds; i++) {
    if (i % 2 === 0) {
      a.push(await measureA());
      b.push(await measureB());
    } else {
      b.push(await measureB());
      a.push(await measureA());
    }
  }
  const pick = (runs) =>
    Object.fromEntries(Object.keys(runs[0]).map((k) => [k, median(runs.map((r) => r[k]))]));
  return [pick(a), pick(b)];
}

const rows = [];
const fmt = (v, digits = 0) =>
  v.toLocaleString("en-US", { minimumFractionDigits: digits, maximumFractionDigits: digits });
function row(measure, quenlark, reference, ratio) {
  rows.push([measure, quenlark, reference, Number.isFinite(ratio) ? ratio.toFixed(2) : "-"]);
  console.error(`  ${measure}: ${quenlark} | ${reference}`);
}
const kb = (text) => {
  const bytes = typeof text === "number" ? text : Buffer.byteLength(text);
  return `${(bytes / 1000).toFixed(bytes < 10_000 ? 1 : 0)} KB`;
};

// --- start the three servers ---
const home = join(work, "host");
const host = start(server, [], {
  env: {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
  },
});
await waitForPort(ports.host, host, "the host");

const base = JSON.parse(await fetchText(`${origin(ports.host)}/api/state`));
const docs = {
  small: documentOfSize(base, 0),
  k100: documentOfSize(base, 100_000),
  k500: documentOfSize(base, 500_000),
  m1: documentOfSize(base, 1_000_000),
};
const docFiles = {};
for (const [name, text] of Object.entries(docs)) {
  docFiles[name] = join(work, `${name}.json`);
  writeFileSync(docFiles[name], text);
}

const www = join(work, "www");
mkdirSync(join(www, "assets"), { recursive: true });
const page = readFileSync(join(dist, "index.html"), "utf8");
const scriptPath = /src="\/(assets\/[^"]+\.js)"/.exec(page)[1];
copyFileSync(join(dist, scriptPath), join(www, scriptPath));
writeFileSync(join(www, "state-small.json"), await fetchText(`${origin(ports.host)}/api/state`));
writeFileSync(
  join(www, "clock.html"),
  '<!doctype html><html><head><meta charset="UTF-8"><title>Clock</title>' +
    '<script src="/clock.js" defer></script></head><body><div id="clock"></div></body></html>',
);
writeFileSync(
  join(www, "clock.js"),
  "const clock = document.getElementById('clock');\n" +
    "const tick = () => { clock.textContent = new Date().toLocaleTimeString(); };\n" +
    "tick();\nsetInterval(tick, 1000);\n",
);

// The same clock rendered by React, built the way the page is: the floor of any React page.
{
  const web = join(repo, "web");
  const { build } = await import(createRequire(join(web, "package.json")).resolve("vite"));
  await build({
    configFile: false,
    logLevel: "warn",
    root: join(here, "react_clock"),
    base: "/react/",
    resolve: {
      alias: {
        react: join(web, "node_modules/react"),
        "react-dom": join(web, "node_modules/react-dom"),
      },
    },
    build: { outDir: join(www, "react"), emptyOutDir: true },
  });
}

const nginxDir = join(work, "nginx");
mkdirSync(nginxDir);
writeFileSync(
  join(nginxDir, "nginx.conf"),
  `worker_processes 1;
daemon off;
user root;
pid ${nginxDir}/nginx.pid;
error_log ${nginxDir}/error.log;
events { worker_connections 8192; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 100000000;
  keepalive_timeout 65s;
  types { text/html html; text/javascript js; application/json json; }
  client_body_temp_path ${nginxDir}/body;
  proxy_temp_path ${nginxDir}/proxy;
  fastcgi_temp_path ${nginxDir}/fastcgi;
  uwsgi_temp_path ${nginxDir}/uwsgi;
  scgi_temp_path ${nginxDir}/scgi;
  server {
    listen 127.0.0.1:${ports.nginx};
    root ${www};
    add_header cache-control no-cache;
  }
}
`,
);
const nginx = start("nginx", ["-p", nginxDir, "-c", join(nginxDir, "nginx.conf"), "-e", "stderr"]);
await waitForPort(ports.nginx, nginx, "nginx");

const floorData = join(work, "floor");
mkdirSync(floorData);
const floor = start(join(bin, "floor_server"), [String(ports.floor), floorData, docFiles.small]);
await waitForPort(ports.floor, floor, "the floor server");

const client = join(bin, "bench_client");
console.error(short ? "bench (short mode):" : "bench:");

// --- GET rows ---
{
  const size = readFileSync(join(www, "state-small.json")).length;
  const [q, n] = await sideBySide(
    () => wrk(`${origin(ports.host)}/api/state`),
    () => wrk(`${origin(ports.nginx)}/state-small.json`),
  );
  row(
    `GET /api/state, ${kb(size)}, 50 connections`,
    `${fmt(q.rate)} req/s`,
    `${fmt(n.rate)} req/s`,
    q.rate / n.rate,
  );
}
{
  const size = readFileSync(join(www, scriptPath)).length;
  const [q, n] = await sideBySide(
    () => wrk(`${origin(ports.host)}/${scriptPath}`),
    () => wrk(`${origin(ports.nginx)}/${scriptPath}`),
  );
  row(
    `GET of the page script, ${kb(size)}, 50 connections`,
    `${fmt(q.rate)} req/s, p50 ${fmt(q.p50, 2)} ms`,
    `${fmt(n.rate)} req/s, p50 ${fmt(n.p50, 2)} ms`,
    q.rate / n.rate,
  );
}
{
  const served = await storeOnHost(docs.k100);
  writeFileSync(join(www, "state-100k.json"), served);
  const [q, n] = await sideBySide(
    () => wrk(`${origin(ports.host)}/api/state`),
    () => wrk(`${origin(ports.nginx)}/state-100k.json`),
  );
  const mb = (rate) => ((rate * Buffer.byteLength(served)) / 1e6).toFixed(0);
  row(
    `GET /api/state of a ${kb(served)} document, 50 connections`,
    `${fmt(q.rate)} req/s (${mb(q.rate)} MB/s)`,
    `${fmt(n.rate)} req/s`,
    q.rate / n.rate,
  );
}

// --- PUT and event rows ---
const put = (port, file) => () => run(client, ["put", String(port), file, String(plan.putSeconds)]);
for (const [name, label] of [
  ["m1", "PUT of a 1 MB document, one client"],
  ["small", `PUT of a ${kb(docs.small)} document, one client`],
]) {
  const [q, f] = await sideBySide(
    put(ports.host, docFiles[name]),
    put(ports.floor, docFiles[name]),
  );
  row(
    label,
    `${fmt(q.saves_per_s, 1)} saves/s, p50 ${fmt(q.p50_ms, 2)} ms`,
    `${fmt(f.saves_per_s, 1)} saves/s, p50 ${fmt(f.p50_ms, 2)} ms (write + fsync + rename + fsync folder)`,
    q.saves_per_s / f.saves_per_s,
  );
}
const events = (port, streams, file) => () =>
  run(client, ["events", String(port), String(streams), file, String(plan.eventSeconds), "200"]);
for (const [streams, name, label, key] of [
  [1000, "small", "PUT → event, 1,000 streams, p50", "p50_ms"],
  [100, "small", "PUT → event, 100 streams, p99", "p99_ms"],
  [100, "m1", "PUT → event, 1 MB document, 100 streams, p50", "p50_ms"],
]) {
  const [q, f] = await sideBySide(
    events(ports.host, streams, docFiles[name]),
    events(ports.floor, streams, docFiles[name]),
  );
  row(
    label,
    `${fmt(q[key], 2)} ms (all streams ${fmt(q.all_streams_p50_ms, 2)} ms)`,
    `${fmt(f[key], 2)} ms (all streams ${fmt(f.all_streams_p50_ms, 2)} ms, C fan-out with the same save)`,
    q[key] / f[key],
  );
}
{
  // Stalled streams: one round, the host's memory does not give back what it took.
  const stall = (port, pid) =>
    run(client, [
      "stall",
      String(port),
      String(plan.stalled),
      docFiles.k500,
      String(plan.stallPuts),
      String(pid),
    ]);
  const f = stall(ports.floor, floor.pid);
  const q = stall(ports.host, host.pid);
  const mib = (kib) => `${fmt(kib / 1024, 1)} MB`;
  row(
    `resident memory, ${fmt(plan.stalled)} stalled streams, ${plan.stallPuts} PUT${plan.stallPuts > 1 ? "s" : ""} of 500 KB`,
    `peak ${mib(q.peak_rss_kib)}, ${mib(q.after_close_rss_kib)} after close, slowest PUT ${fmt(q.put_max_ms)} ms`,
    `peak ${mib(f.peak_rss_kib)}, ${mib(f.after_close_rss_kib)} after close, slowest PUT ${fmt(f.put_max_ms)} ms`,
    q.peak_rss_kib / f.peak_rss_kib,
  );
}

// --- overlay rows, in chromium ---
{
  const browser = await launchChromium({
    executable: process.env.CHROMIUM_BIN ?? "/usr/bin/chromium",
    flags: JSON.parse(readFileSync(join(repo, "web/tests/browser/support/chromium-flags.json"))),
    locale: "ja-JP",
  });
  // A study runs: the overlay ticks every second, as the clock page does.
  const studying = structuredClone(base);
  const now = Date.now();
  studying.updatedAt = 1e15;
  Object.assign(studying.session, {
    phase: "study",
    tracking: true,
    intervalCompleted: false,
    phaseStartedAt: now,
    phaseEndsAt: now + 60 * 60_000,
    pausedRemainingSeconds: null,
    pauseReason: null,
    lastCheckpointAt: now,
  });
  await storeOnHost(JSON.stringify(sorted(studying)));

  const overlay = { url: `${origin(ports.host)}/overlay`, ready: ".overlay-root .board" };
  const clock = { url: `${origin(ports.nginx)}/clock.html`, ready: "#clock:not(:empty)" };
  const reactClock = { url: `${origin(ports.nginx)}/react/`, ready: "#clock:not(:empty)" };

  // Resolves `window.__firstPaint` with the time from the start of navigation to the end of the
  // first frame that shows `ready`: that frame is painted before a task posted from its
  // animation callback.
  const firstPaintScript = (ready) => `
    window.__firstPaint = new Promise((resolve) => {
      const painted = () => requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve(performance.now());
        channel.port2.postMessage(0);
      });
      const observer = new MutationObserver(() => {
        if (document.querySelector(${JSON.stringify(ready)})) {
          observer.disconnect();
          painted();
        }
      });
      observer.observe(document, { childList: true, subtree: true, characterData: true });
    });`;
  const newContext = (target) =>
    browser.newContext({ width: 600, height: 400, initScript: firstPaintScript(target.ready) });

  // Opens the page in a fresh profile (empty cache) and resolves with its first paint.
  async function open(target) {
    const context = await newContext(target);
    const tab = await context.newPage(target.url);
    const ms = await tab.evaluate("window.__firstPaint");
    return { context, tab, ms };
  }
  const firstPaint = (target) => async () => {
    const { context, ms } = await open(target);
    await context.close();
    return { ms };
  };
  const [qPaint, cPaint] = await sideBySide(firstPaint(overlay), firstPaint(clock), plan.paints);
  row(
    "overlay, first board paint on a cold start",
    `${fmt(qPaint.ms)} ms`,
    `${fmt(cPaint.ms)} ms (a page that only shows a clock)`,
    qPaint.ms / cPaint.ms,
  );

  // Warm: OBS re-creates the source at a scene switch in a browser whose cache holds the page's
  // files already. Each side keeps one context (its cache) and each paint opens a new tab in it.
  const warm = {};
  for (const [name, target] of [
    ["overlay", overlay],
    ["clock", clock],
  ]) {
    const { context, tab } = await open(target);
    await tab.evaluate("document.fonts.ready.then(() => true)");
    await tab.close();
    warm[name] = context;
  }
  const warmPaint = (name, target) => async () => {
    const tab = await warm[name].newPage(target.url);
    const ms = await tab.evaluate("window.__firstPaint");
    await tab.close();
    return { ms };
  };
  const [qWarm, cWarm] = await sideBySide(
    warmPaint("overlay", overlay),
    warmPaint("clock", clock),
    plan.paints,
  );
  for (const context of Object.values(warm)) await context.close();
  row(
    "overlay, first board paint, warm cache",
    `${fmt(qWarm.ms)} ms`,
    `${fmt(cWarm.ms)} ms (the clock page)`,
    qWarm.ms / cWarm.ms,
  );

  // CPU time of the renderer's main thread over a window, from the page's performance counters.
  const cpu = (target) => async () => {
    const { context, tab } = await open(target);
    await tab.evaluate("document.fonts.ready.then(() => true)");
    await sleep(plan.settleMs);
    await tab.send("Performance.enable");
    const read = async () => {
      const { metrics } = await tab.send("Performance.getMetrics");
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const before = await read();
    await sleep(plan.cpuSeconds * 1000);
    const after = await read();
    // What the page keeps: the live heap after a full collection, once it has run a while.
    await tab.send("HeapProfiler.collectGarbage");
    const { usedSize } = await tab.send("Runtime.getHeapUsage");
    await context.close();
    const wall = after.Timestamp - before.Timestamp;
    return {
      msPerS: ((after.ThreadTime - before.ThreadTime) * 1000) / wall,
      heapKiB: usedSize / 1024,
    };
  };
  const [qCpu, cCpu] = await sideBySide(cpu(overlay), cpu(clock), plan.cpuRounds);
  row(
    "overlay renderer CPU while a study runs (main thread)",
    `${fmt(qCpu.msPerS, 2)} ms/s`,
    `${fmt(cCpu.msPerS, 2)} ms/s`,
    qCpu.msPerS / cCpu.msPerS,
  );
  row(
    "overlay JS heap after a collection, study running",
    `${fmt(qCpu.heapKiB)} KiB`,
    `${fmt(cCpu.heapKiB)} KiB`,
    qCpu.heapKiB / cCpu.heapKiB,
  );

  // What React alone costs on this machine, against the same clock page.
  const [rPaint, rcPaint] = await sideBySide(
    firstPaint(reactClock),
    firstPaint(clock),
    plan.paints,
  );
  row(
    "React page that only shows a clock, first paint on a cold start",
    `${fmt(rPaint.ms)} ms`,
    `${fmt(rcPaint.ms)} ms (the clock page)`,
    rPaint.ms / rcPaint.ms,
  );
  const [rCpu, rcCpu] = await sideBySide(cpu(reactClock), cpu(clock), plan.cpuRounds);
  row(
    "React page that only shows a clock, renderer CPU (main thread)",
    `${fmt(rCpu.msPerS, 2)} ms/s`,
    `${fmt(rcCpu.msPerS, 2)} ms/s (the clock page)`,
    rCpu.msPerS / rcCpu.msPerS,
  );
  row(
    "React page that only shows a clock, JS heap after a collection",
    `${fmt(rCpu.heapKiB)} KiB`,
    `${fmt(rcCpu.heapKiB)} KiB (the clock page)`,
    rCpu.heapKiB / rcCpu.heapKiB,
  );
  await browser.close();
}

// --- the table ---
const header = ["measure", "Quenlark", "reference", "ratio"];
const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
const line = (cells) => `| ${cells.map((c, i) => c.padEnd(widths[i])).join(" | ")} |`;
console.log(line(header));
console.log(`|${widths.map((w) => "-".repeat(w + 2)).join("|")}|`);
for (const r of rows) console.log(line(r));
for (const child of [host, nginx, floor]) {
  if (child.exitCode !== null)
    throw new Error(`${basename(child.spawnfile)} ended during the bench`);
}
process.exit(0);
