import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

export const hostOrigin = "http://127.0.0.1:47831";

export interface RunningHost {
  home: string;
  dataFolder: string;
  stop(): Promise<void>;
}

function serverBinary(): string {
  return (
    process.env.QUENLARK_SERVER_BIN ??
    resolve(import.meta.dirname, "../../../../build/src/shell/quenlark-server")
  );
}

function portOpen(): Promise<boolean> {
  return new Promise((done) => {
    const socket = connect(47831, "127.0.0.1");
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });
}

// Starts the headless host with its own empty per-user folders; `prepare` may seed the data folder.
export async function startHost(prepare?: (dataFolder: string) => void): Promise<RunningHost> {
  if (await portOpen()) throw new Error("port 47831 is already in use: another host is running");
  const home = mkdtempSync(join(tmpdir(), "quenlark-browser-"));
  const dataFolder = join(home, "data", "app.quenlark.desktop");
  prepare?.(dataFolder);
  const child: ChildProcess = spawn(serverBinary(), [], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
    },
    stdio: ["ignore", "inherit", "inherit"],
  });
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  // Generous: a host starved of its core takes seconds, and one that never listens fails all the same.
  const deadline = Date.now() + 30_000;
  while (!(await portOpen())) {
    if (child.exitCode !== null)
      throw new Error(`host exited with ${child.exitCode} before listening`);
    if (Date.now() > deadline) throw new Error("host did not listen on 47831 within 30 s");
    await new Promise((r) => setTimeout(r, 50));
  }
  return {
    home,
    dataFolder,
    async stop() {
      if (child.exitCode === null) child.kill("SIGKILL");
      await exited;
      rmSync(home, { recursive: true, force: true });
    },
  };
}
