import table from "../../../test-data/page-documents.json";
import { hostDefaultDocument } from "./hostDefaultDocument";

/**
 * One case of the table of documents the page can and cannot show. The host's tests read the same
 * file for its own check, so either side drifting fails a test.
 */
export interface PageDocumentCase {
  name: string;
  usable: boolean;
  replace?: unknown;
  drop?: string[];
  set?: Record<string, unknown>;
}

const knownMembers = new Set(["name", "usable", "replace", "drop", "set"]);

export const pageDocumentCases: PageDocumentCase[] = table.cases;

// Tests edit nested members freely.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Loose = Record<string, any>;

function parentAndKey(document: Loose, dotted: string): [Loose, string] {
  const names = dotted.split(".");
  const key = names.pop() as string;
  return [names.reduce((at, name) => at[name], document), key];
}

/** The case applied to a fresh copy of the host's default document. */
export function pageDocumentOf(testCase: PageDocumentCase): unknown {
  for (const member of Object.keys(testCase)) {
    if (!knownMembers.has(member)) throw new Error(`unknown member ${member} in ${testCase.name}`);
  }
  if ("replace" in testCase) return structuredClone(testCase.replace);
  const document = hostDefaultDocument();
  for (const path of testCase.drop ?? []) {
    const [parent, key] = parentAndKey(document, path);
    if (!(key in parent)) throw new Error(`nothing to drop at ${path} in ${testCase.name}`);
    delete parent[key];
  }
  for (const [path, value] of Object.entries(testCase.set ?? {})) {
    const [parent, key] = parentAndKey(document, path);
    parent[key] = structuredClone(value);
  }
  return document;
}
