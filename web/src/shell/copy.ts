import { hostApi, overlayUrl } from "../config";
import type { CopyState } from "../ui/icons";

export type SizeField = "width" | "height";

export interface SizeCopyState {
  field: SizeField | null;
  state: CopyState;
}

async function copyThroughHost(path: string, init: RequestInit): Promise<boolean> {
  try {
    const response = await fetch(path, { method: "POST", ...init });
    return response.ok;
  } catch {
    return false;
  }
}

async function copyThroughClipboardApi(text: string): Promise<boolean> {
  const writer = navigator.clipboard?.writeText;
  if (typeof writer !== "function") return false;
  try {
    await writer.call(navigator.clipboard, text);
    return true;
  } catch {
    return false;
  }
}

function copyThroughTextArea(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.style.position = "fixed";
  area.style.opacity = "0";
  // An open modal dialog makes the rest of the page inert, and a copy from an inert text area
  // reports success with nothing copied.
  (document.querySelector("dialog[open]") ?? document.body).appendChild(area);
  try {
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

// The host's clipboard comes first; the browser's own ways cover a host that can't reach one.
async function copyWithFallbacks(path: string, init: RequestInit, text: string): Promise<boolean> {
  if (await copyThroughHost(path, init)) return true;
  if (await copyThroughClipboardApi(text)) return true;
  return copyThroughTextArea(text);
}

export function copyOverlayAddress(): Promise<boolean> {
  return copyWithFallbacks(hostApi.copyObsUrl, {}, overlayUrl);
}

export function copySizeValue(value: number): Promise<boolean> {
  return copyWithFallbacks(
    hostApi.copyObsSize,
    { headers: { "content-type": "application/json" }, body: JSON.stringify({ value }) },
    String(value),
  );
}
