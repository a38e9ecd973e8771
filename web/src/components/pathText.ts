/**
 * A path as people read it: the user's home folder as "~" (the usual homes
 * of macOS and Linux; any other path stays as it is), and the places it may
 * break: after each "/".
 */
export function displayPath(path: string): string {
  const home = /^(\/Users\/[^/]+|\/home\/[^/]+|\/root)(?=\/|$)/.exec(path);
  return home ? `~${path.slice(home[0].length)}` : path;
}

/** The path cut after each "/", so a line breaks only there. */
export function pathPieces(path: string): string[] {
  return path.split(/(?<=\/)/).filter((piece) => piece !== '');
}
