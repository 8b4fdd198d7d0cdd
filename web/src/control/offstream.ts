/** A field's number as the off-stream form counts it: blank, invalid or negative is 0. */
function fieldNumber(text: string): number {
  if (text.trim() === "") return 0;
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** Seconds of the off-stream hours and minutes fields; fractions count. */
export function offstreamSecondsOf(hoursText: string, minutesText: string): number {
  return (fieldNumber(hoursText) * 60 + fieldNumber(minutesText)) * 60;
}
