// The client's name of a session, as the program shows it: the main
// worksheet screen holds it on row 18, columns 15 to 44 (the first 30
// characters of the worksheet's name), after the label "◄8► Name(s):". The
// server reads it from its copy of the screen, so that the officer can tell
// sessions and printed reports apart; only a screen that is the main one,
// with the label in place and no name being typed, says anything.

/**
 * The name on the screen: the client's (empty when the worksheet has none),
 * or undefined when the screen does not show it now.
 * @param {(y: number) => string} line row Y (0 the top) as text, 80 cells
 * @returns {string | undefined}
 */
export function clientOnScreen(line) {
  const title = line(0);
  const row = line(17);
  const prompt = line(22);
  if (title.slice(29, 51).trim() !== "I  KAVORIN") return undefined;
  if (row.slice(5, 13) !== "Name(s):") return undefined;
  // Item 8 under way: the field holds what is being typed.
  if (prompt.includes("Enter Client's Name")) return undefined;
  return row.slice(14, 44).trim();
}
