/** The earliest year taken as a start date while the field is still being typed in. */
export const earliestTypedYear = 1900;

/**
 * Whether a date field's value is a whole date worth storing while the streamer is still typing:
 * the browser gives a value for every year on the way to a four-digit one (0002, 0020, 0202), and
 * each of those would put a count of hundreds of thousands of days on the board.
 */
export function isWholeTypedDate(value: string): boolean {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  return match !== null && Number(match[1]) >= earliestTypedYear;
}
