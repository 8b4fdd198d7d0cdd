import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { hostDefaultDocument } from "../../src/testing/hostDefaultDocument";
import { getDocument } from "./support/documents";
import { startHost, type RunningHost } from "./support/host";

// The page's unit tests stand on a copy of the host's default document written out by hand; the
// real host with no state file must serve exactly that copy, so the two cannot drift apart.
let host: RunningHost;
beforeAll(async () => {
  host = await startHost();
});
afterAll(async () => {
  await host?.stop();
});

describe("the host's default document", () => {
  it("is what the page's tests take it to be", async () => {
    expect(await getDocument()).toEqual(hostDefaultDocument());
  });
});
