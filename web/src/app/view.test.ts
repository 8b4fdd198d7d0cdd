import { describe, expect, it } from "vitest";
import { isOverlayAddress } from "./view";

describe("isOverlayAddress", () => {
  it.each([
    ["/overlay", "", true],
    ["/overlay", "?foo=1", true],
    ["/", "?view=overlay", true],
    ["/", "?view=overlay&view=x", true],
    ["/anything", "?view=overlay", true],
    ["/", "", false],
    ["/overlay/", "", false],
    ["/Overlay", "", false],
    ["/", "?view=Overlay", false],
    ["/", "?view=x&view=overlay", false],
    ["/", "?views=overlay", false],
    ["/overlay.html", "", false],
  ])("%s%s gives the overlay: %s", (path, search, overlay) => {
    expect(isOverlayAddress(path, search)).toBe(overlay);
  });
});
