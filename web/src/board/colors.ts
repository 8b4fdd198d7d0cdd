// Colour texts come from the document as the streamer typed them, so a malformed value must
// still give a usable colour: the leading run of hexadecimal digits counts, none reads as black.
export function hexToRgba(color: string, opacity: number): string {
  let digits = String(color).replace("#", "");
  if (digits.length === 3) digits = digits.replace(/./g, (c) => c + c);
  const run = /^[0-9a-fA-F]*/.exec(digits)![0];
  // BigInt keeps long runs exact, so the low 24 bits are the ones written.
  const value = run === "" ? 0n : BigInt("0x" + run);
  const red = Number((value >> 16n) & 0xffn);
  const green = Number((value >> 8n) & 0xffn);
  const blue = Number(value & 0xffn);
  const alpha = Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 1;
  return `rgba(${red}, ${green}, ${blue}, ${alpha})`;
}
