// Fakes of the host's state API and of the browser's event source for store tests.
import { vi } from "vitest";
import { hostDefaultDocument } from "./hostDefaultDocument";

export type Json = Record<string, unknown>;

export interface Put {
  body: Json;
  keepalive: boolean | undefined;
  contentType: string | undefined;
}

// A host that keeps one document and applies the stamp rule of the real one. A test can hold
// PUT answers back to look at the store while a save is on its way.
export class FakeHost {
  stored: Json;
  puts: Put[] = [];
  gets = 0;
  reachable = true;
  failPuts = false;
  private held: (() => void)[] = [];
  holdPuts = false;

  constructor(document: Json = hostDefaultDocument()) {
    this.stored = document;
  }

  private stamp(doc: Json): number {
    const s = doc.updatedAt;
    return typeof s === "number" && Number.isInteger(s) && s >= 0 ? s : 0;
  }

  async fetch(url: string, init: RequestInit = {}): Promise<unknown> {
    if (!this.reachable) throw new TypeError("connection refused");
    const method = init.method ?? "GET";
    if (url !== "/api/state") return reply(404, null);
    if (method === "GET") {
      this.gets += 1;
      return reply(200, structuredClone(this.stored));
    }
    const body = JSON.parse(init.body as string) as Json;
    this.puts.push({
      body,
      keepalive: init.keepalive,
      contentType: (init.headers as Record<string, string>)["Content-Type"],
    });
    if (this.holdPuts) await new Promise<void>((done) => this.held.push(done));
    if (this.failPuts) return reply(500, null);
    const current = this.stamp(this.stored);
    const incoming = body.updatedAt;
    if (
      current !== 0 &&
      !(typeof incoming === "number" && Number.isInteger(incoming) && incoming > current)
    ) {
      return reply(409, null);
    }
    this.stored = body;
    return reply(200, structuredClone(body));
  }

  release(): void {
    this.holdPuts = false;
    for (const done of this.held.splice(0)) done();
  }
}

export function reply(status: number, body: unknown) {
  return {
    ok: status >= 200 && status < 300,
    status,
    json: async () => {
      if (body === null) throw new SyntaxError("empty body");
      return body;
    },
  };
}

export class FakeEventSource {
  static all: FakeEventSource[] = [];
  onmessage: ((event: MessageEvent<string>) => void) | null = null;
  onerror: (() => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    FakeEventSource.all.push(this);
  }
  close() {
    this.closed = true;
  }
  send(document: unknown) {
    this.onmessage?.({ data: JSON.stringify(document) } as MessageEvent<string>);
  }
}

/**
 * A new fake host behind the page's fetch and EventSource, with an empty local storage;
 * undo with vi.unstubAllGlobals().
 */
export function installFakeHost(): FakeHost {
  const host = new FakeHost();
  FakeEventSource.all = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init?: RequestInit) => host.fetch(url, init)),
  );
  vi.stubGlobal("EventSource", FakeEventSource);
  window.localStorage.clear();
  return host;
}
