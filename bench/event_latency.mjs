// Time from a PUT of /api/state to its event on many open /api/events streams.
// Usage: node event_latency.mjs [streams] [puts]. Node built-in modules only.
import http from "node:http";

const streams = Number(process.argv[2] ?? 100);
const puts = Number(process.argv[3] ?? 50);
const host = "127.0.0.1";
const port = 47831;

function openStream(onEvent) {
  return new Promise((resolve, reject) => {
    const req = http.get(
      { host, port, path: "/api/events", agent: false },
      (res) => {
        if (res.statusCode !== 200)
          reject(new Error(`events answered ${res.statusCode}`));
        let pending = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => {
          pending += chunk;
          let end;
          while ((end = pending.indexOf("\n\n")) >= 0) {
            const event = pending.slice(0, end);
            pending = pending.slice(end + 2);
            if (event.startsWith("data: ")) onEvent(event.slice(6));
          }
        });
        resolve(req);
      },
    );
    req.on("error", reject);
  });
}

function put(body, agent) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host,
        port,
        path: "/api/state",
        method: "PUT",
        agent,
        headers: {
          "content-type": "application/json",
          "content-length": Buffer.byteLength(body),
        },
      },
      (res) => {
        res.resume();
        res.on("end", () => resolve(res.statusCode));
      },
    );
    req.on("error", reject);
    req.end(body);
  });
}

const current = await new Promise((resolve, reject) => {
  http
    .get({ host, port, path: "/api/state", agent: false }, (res) => {
      let text = "";
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve(JSON.parse(text)));
    })
    .on("error", reject);
});
let stamp = Math.max(Date.now(), (current.updatedAt ?? 0) + 1);

const waiting = new Map(); // stamp -> { start, remaining, done, resolve }
const latencies = [];
const allArrived = [];
const requests = [];
for (let i = 0; i < streams; i++) {
  requests.push(
    await openStream((data) => {
      const n = JSON.parse(data).updatedAt;
      const w = waiting.get(n);
      if (!w) return;
      latencies.push(performance.now() - w.start);
      if (--w.remaining === 0) {
        allArrived.push(performance.now() - w.start);
        waiting.delete(n);
        w.resolve();
      }
    }),
  );
}
await new Promise((r) => setTimeout(r, 300)); // first events of every stream

const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
const document = { ...current };
for (let i = 0; i < puts; i++) {
  stamp += 1;
  document.updatedAt = stamp;
  const body = JSON.stringify(document);
  const arrived = new Promise((resolve) =>
    waiting.set(stamp, {
      start: performance.now(),
      remaining: streams,
      resolve,
    }),
  );
  const status = await put(body, agent);
  if (status !== 200) throw new Error(`PUT answered ${status}`);
  await Promise.race([
    arrived,
    new Promise((_, no) =>
      setTimeout(() => no(new Error("event time-out")), 5000),
    ),
  ]);
}

const pct = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[
    Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))
  ];
};
const ms = (v) => v.toFixed(2) + " ms";
console.log(
  `event latency, ${streams} streams, ${puts} PUTs (from PUT sent to event read):`,
);
console.log(
  `  per stream  p50 ${ms(pct(latencies, 50))}  p99 ${ms(pct(latencies, 99))}  max ${ms(Math.max(...latencies))}`,
);
console.log(
  `  all streams p50 ${ms(pct(allArrived, 50))}  p99 ${ms(pct(allArrived, 99))}`,
);
for (const r of requests) r.destroy();
agent.destroy();
