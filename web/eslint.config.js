import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Folders of src/ from the bottom up: a folder may import only the folders listed for it. The
// shared layers come first; the features build on them and never on each other, except that the
// shell composes the control window's pages and the app composes the shell and the board.
const layers = {
  config: [],
  i18n: [],
  document: ["config"],
  session: ["config", "document"],
  sound: ["config", "document"],
  store: ["config", "document", "session", "sound"],
  ui: ["config", "document", "i18n"],
  board: ["config", "document", "session", "ui"],
  control: ["config", "document", "session", "store", "ui"],
  editor: ["config", "document", "session", "store", "ui"],
  tour: ["config", "ui"],
  shell: ["config", "document", "session", "store", "ui", "board", "control", "editor", "tour"],
  app: ["config", "document", "store", "ui", "board", "shell"],
};

const folderOf = (name) => (name === "config" ? "./src/config.ts" : `./src/${name}`);

// Tests may reach any layer, since nothing imports them; test support is for tests alone.
const layerZones = [
  ...Object.entries(layers).map(([name, allowed]) => ({
    target: folderOf(name),
    from: "./src",
    except: [name, ...allowed].map((layer) => folderOf(layer).replace("/src", "")),
    message: `${name} may import only ${allowed.join(", ") || "nothing else in src"}.`,
  })),
  { target: "./src", from: "./src/testing", message: "Test support is for test files only." },
];

export default tseslint.config(
  { ignores: ["node_modules", "../dist"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx,js,mjs}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks },
    rules: { ...reactHooks.configs.recommended.rules },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [
        createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] }),
      ],
    },
    rules: { "import-x/no-cycle": ["error", { ignoreExternal: true }] },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/**/*.test.{ts,tsx}", "src/testing/**"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { basePath: import.meta.dirname, zones: layerZones },
      ],
    },
  },
);
