export * from "./calendar";
export * from "./engine";
export * from "./format";
export * from "./labels";
export * from "./transitions";
