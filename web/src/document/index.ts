export * from "./constants";
export * from "./localize";
export * from "./normalize";
export * from "./normalizers";
export * from "./stamps";
export type * from "./types";
export * from "./customItemNames";
