import { describe, expect, it } from "vitest";
import { hostDefaultDocument, hostDefaultDocumentJson } from "../testing/hostDefaultDocument";
import { pageDocumentCases, pageDocumentOf } from "../testing/pageDocuments";
import { defaultMessages, widgetOrder } from "./constants";
import { DocumentShapeError, normalizeDocument } from "./normalize";

const now = Date.UTC(2026, 6, 20, 12, 0, 0);

function normalizedWith(changes: (doc: ReturnType<typeof hostDefaultDocument>) => void) {
  const doc = hostDefaultDocument();
  changes(doc);
  return normalizeDocument(doc, now);
}

describe("normalizeDocument on the host's default document", () => {
  const result = normalizeDocument(JSON.parse(hostDefaultDocumentJson), now);
  const original = hostDefaultDocument();

  it("moves the secondary text to the new default but keeps the 0.62 background", () => {
    expect(result.settings).toMatchObject({
      secondaryTextColor: "#a3a3a3",
      secondaryTextOpacity: 1,
      background: "#000000",
      backgroundOpacity: 0.62,
      textColor: "#ffffff",
      textOpacity: 1,
      secondaryTextDefaultVersion: 4,
      boardAppearanceDefaultVersion: 3,
      defaultStreakVersion: 2,
      studyMinutes: 30,
      breakMinutes: 10,
      colorPreset: "dark",
    });
  });

  it("keeps widgets, metric kinds, messages and the workout item as they were", () => {
    expect(result.settings.widgets).toEqual(original.settings.widgets);
    expect(result.settings.metricKinds).toEqual(original.settings.metricKinds);
    expect(result.settings.messages).toEqual(defaultMessages.ja);
    expect(result.settings.streaks).toEqual(original.settings.streaks);
  });

  it("reads the absent stamps as 0 and leaves the session idle", () => {
    expect(result.settingsUpdatedAt).toBe(0);
    expect(result.sessionUpdatedAt).toBe(0);
    expect(result.session).toEqual(original.session);
  });

  it("gives the same document when run again", () => {
    expect(normalizeDocument(result, now)).toEqual(result);
  });

  it("does not change its input", () => {
    const input = hostDefaultDocument();
    normalizeDocument(input, now);
    expect(input).toEqual(hostDefaultDocument());
  });
});

describe("appearance migrations", () => {
  const cases: Array<{
    name: string;
    settings: Record<string, unknown>;
    secondary: [string, number];
    backgroundOpacity: number;
  }> = [
    {
      name: "secondary written in capitals at 1 on a 0.62 board moves the background only",
      settings: { secondaryTextColor: "#A3A3A3", secondaryTextOpacity: 1 },
      secondary: ["#A3A3A3", 1],
      backgroundOpacity: 0.78,
    },
    {
      name: "#dedede at 1 on a 0.62 board takes both migrations",
      settings: { secondaryTextColor: "#dedede", secondaryTextOpacity: 1 },
      secondary: ["#a3a3a3", 1],
      backgroundOpacity: 0.78,
    },
    {
      name: "0.9 board with white secondary at 0.62 and no markers takes both",
      settings: {
        backgroundOpacity: 0.9,
        secondaryTextOpacity: 0.62,
        secondaryTextDefaultVersion: undefined,
        boardAppearanceDefaultVersion: undefined,
        defaultStreakVersion: undefined,
      },
      secondary: ["#a3a3a3", 1],
      backgroundOpacity: 0.78,
    },
    {
      name: "absent secondary colour reads the text colour and its case",
      settings: {
        textColor: "#FFFFFF",
        secondaryTextColor: null,
        secondaryTextOpacity: 0.5,
      },
      secondary: ["#FFFFFF", 0.5],
      backgroundOpacity: 0.62,
    },
    {
      name: "current markers leave every old default alone",
      settings: {
        backgroundOpacity: 0.9,
        secondaryTextOpacity: 0.62,
        secondaryTextDefaultVersion: 4,
        boardAppearanceDefaultVersion: 3,
      },
      secondary: ["#ffffff", 0.62],
      backgroundOpacity: 0.9,
    },
    {
      name: "a light background is never an old default board",
      settings: { background: "#ffffff", backgroundOpacity: 0.9, secondaryTextOpacity: 1 },
      secondary: ["#ffffff", 1],
      backgroundOpacity: 0.9,
    },
    {
      name: "a dimmed main text is never an old default board",
      settings: { backgroundOpacity: 0.9, textOpacity: 0.8 },
      secondary: ["#a3a3a3", 1],
      backgroundOpacity: 0.9,
    },
    {
      name: "a secondary look that was never a default stays",
      settings: { secondaryTextColor: "#ff0000", secondaryTextOpacity: 0.78 },
      secondary: ["#ff0000", 0.78],
      backgroundOpacity: 0.62,
    },
  ];

  it.each(cases)("$name", ({ settings, secondary, backgroundOpacity }) => {
    const result = normalizedWith((doc) => Object.assign(doc.settings, settings));
    expect([result.settings.secondaryTextColor, result.settings.secondaryTextOpacity]).toEqual(
      secondary,
    );
    expect(result.settings.backgroundOpacity).toBe(backgroundOpacity);
    expect(result.settings.secondaryTextDefaultVersion).toBe(4);
    expect(result.settings.boardAppearanceDefaultVersion).toBe(3);
  });
});

describe("default-item migration", () => {
  const formerItem = {
    id: "smoke-free",
    name: "禁煙",
    startedOn: "2026-07-13",
    visible: false,
    extra: "dropped with the item",
  };

  it("replaces the former default item whole, keeping only its visibility", () => {
    const result = normalizedWith((doc) => {
      doc.settings.defaultStreakVersion = 1;
      doc.settings.streaks = [formerItem, { id: "own", name: "Reading", visible: true }];
    });
    expect(result.settings.streaks).toEqual([
      { id: "workout", name: "筋トレ", kind: "count", count: 0, unit: "回", visible: false },
      { id: "own", name: "Reading", visible: true },
    ]);
  });

  it.each([
    ["a changed start date", { ...formerItem, startedOn: "2026-07-14" }],
    ["the kind count", { ...formerItem, kind: "count" }],
    ["a renamed item", { ...formerItem, name: "No smoking" }],
  ])("keeps an item with %s", (_name, item) => {
    const result = normalizedWith((doc) => {
      delete doc.settings.defaultStreakVersion;
      doc.settings.streaks = [item];
    });
    expect(result.settings.streaks).toEqual([item]);
  });

  it("does not run again once the marker stands at 2", () => {
    const result = normalizedWith((doc) => {
      doc.settings.streaks = [formerItem];
    });
    expect(result.settings.streaks).toEqual([formerItem]);
  });
});

describe("settings repairs", () => {
  it.each([
    [{ studyDurationSeconds: 90.7 }, 90, 2],
    [{ studyDurationSeconds: 0 }, 1, 1],
    [{ studyDurationSeconds: 100000 }, 86400, 1440],
    [{ studyDurationSeconds: undefined, studyMinutes: 25 }, 1500, 25],
    [{ studyDurationSeconds: "1800", studyMinutes: 0.5 }, 30, 1],
    [{ studyDurationSeconds: null, studyMinutes: null }, 1800, 30],
  ])("study length from %o is %i s, %i min", (settings, seconds, minutes) => {
    const result = normalizedWith((doc) => Object.assign(doc.settings, settings));
    expect(result.settings.studyDurationSeconds).toBe(seconds);
    expect(result.settings.studyMinutes).toBe(minutes);
  });

  it.each([
    [0.5, 1],
    [2.5, 2.5],
    [11, 10],
    ["3", 2],
    [undefined, 2],
  ])("voice delay %o reads as %o", (value, expected) => {
    const result = normalizedWith((doc) => (doc.settings.autoPauseVoiceSeconds = value));
    expect(result.settings.autoPauseVoiceSeconds).toBe(expected);
  });

  it("fills absent switches and reads unknown choices as their defaults", () => {
    const result = normalizedWith((doc) => {
      for (const key of [
        "autoCycleEnabled",
        "completionSoundEnabled",
        "autoPauseVoiceEnabled",
        "showMetricSeconds",
        "note",
      ])
        delete doc.settings[key];
      Object.assign(doc.settings, {
        completionSound: "gong",
        speechLanguage: "EN",
        boardFont: "serif",
      });
    });
    expect(result.settings).toMatchObject({
      autoCycleEnabled: true,
      completionSoundEnabled: true,
      autoPauseVoiceEnabled: false,
      showMetricSeconds: false,
      note: "",
      completionSound: "chime",
      speechLanguage: "ja",
      boardFont: "modern",
    });
  });

  it("collapses white space in the note and cuts messages to 60 code units", () => {
    const result = normalizedWith((doc) => {
      doc.settings.note = "  \u3000Read\t\tchat \n\n later\u00a0 ";
      doc.settings.messages.study = "x".repeat(70);
      doc.settings.messages.extra = "dropped";
    });
    expect(result.settings.note).toBe("Read chat later");
    expect(result.settings.messages.study).toBe("x".repeat(60));
    expect(Object.keys(result.settings.messages).sort()).toEqual([
      "break",
      "idle",
      "paused",
      "study",
    ]);
  });

  it("repairs a metric map that shows one kind twice", () => {
    const result = normalizedWith((doc) => {
      doc.settings.metricKinds = { today: "week", unknownSlot: "total" };
    });
    expect(result.settings.metricKinds).toEqual({
      session: "session",
      today: "week",
      streaks: "streaks",
      metric4: "today",
      metric5: "month",
      metric6: "year",
      metric7: "total",
    });
  });

  it("reads a viewer language other than Japanese or English as Japanese", () => {
    for (const language of ["fr", null, 3]) {
      const result = normalizedWith((doc) => (doc.settings.language = language));
      expect(result.settings.language).toBe("ja");
    }
    expect(normalizedWith((doc) => (doc.settings.language = "en")).settings.language).toBe("en");
  });
});

describe("lists of widgets and custom items", () => {
  it("keeps the entries it finds in their order and appends the missing ids", () => {
    const result = normalizedWith((doc) => {
      doc.settings.widgets = [{ id: "timer", visible: false, pinned: true }];
    });
    expect(result.settings.widgets).toEqual([
      { id: "timer", visible: false, pinned: true },
      ...widgetOrder
        .filter((id) => id !== "timer")
        .map((id) => ({ id, visible: !["metric4", "metric5", "metric6", "metric7"].includes(id) })),
    ]);
  });

  it("leaves a duplicate entry as it is", () => {
    const result = normalizedWith((doc) =>
      doc.settings.widgets.push({ id: "note", visible: false }),
    );
    expect(result.settings.widgets).toHaveLength(13);
  });

  it("drops entries that are not objects from both lists", () => {
    const result = normalizedWith((doc) => {
      doc.settings.widgets.splice(1, 1, null, 7, ["x"]);
      doc.settings.streaks.push(null, "item");
    });
    expect(result.settings.widgets.map((entry) => entry.id)).toEqual([
      "state",
      ...widgetOrder.slice(2),
      "timer",
    ]);
    expect(result.settings.streaks).toEqual(hostDefaultDocument().settings.streaks);
  });

  it("reads a missing list of custom items as empty once migrated", () => {
    expect(normalizedWith((doc) => delete doc.settings.streaks).settings.streaks).toEqual([]);
    expect(normalizedWith((doc) => (doc.settings.streaks = {})).settings.streaks).toEqual([]);
  });
});

describe("session repairs", () => {
  it("turns an older paused study into a pause with the seconds left rounded up", () => {
    const result = normalizedWith((doc) =>
      Object.assign(doc.session, {
        phase: "study",
        tracking: false,
        phaseStartedAt: now - 60_000,
        phaseEndsAt: now + 90_500,
        lastCheckpointAt: now - 1_000,
      }),
    );
    expect(result.session).toMatchObject({
      phase: "study",
      tracking: false,
      intervalCompleted: false,
      phaseEndsAt: null,
      pausedRemainingSeconds: 91,
      pauseReason: "manual",
    });
  });

  it("gives 0 seconds left when the older pause's end has passed", () => {
    const result = normalizedWith((doc) =>
      Object.assign(doc.session, { phase: "study", tracking: false, phaseEndsAt: now - 5_000 }),
    );
    expect(result.session.pausedRemainingSeconds).toBe(0);
  });

  it.each([
    [{ pausedRemainingSeconds: 30, pauseReason: undefined }, "manual"],
    [{ pausedRemainingSeconds: 30, pauseReason: "voice" }, "voice"],
    [{ pausedRemainingSeconds: null, pauseReason: "voice" }, null],
  ])("pause reason of %o is %o", (session, reason) => {
    const result = normalizedWith((doc) =>
      Object.assign(doc.session, { phase: "break", ...session }),
    );
    expect(result.session.pauseReason).toBe(reason);
  });

  it("fills an absent completion flag", () => {
    expect(normalizedWith((doc) => delete doc.session.intervalCompleted).session).toMatchObject({
      intervalCompleted: false,
    });
  });
});

describe("unknown members", () => {
  it("survive at the top level, in session, settings, widget entries and custom items", () => {
    const result = normalizedWith((doc) => {
      doc.extraTop = { a: 1 };
      doc.session.extraSession = [1, 2];
      doc.settings.extraSettings = "kept";
      doc.settings.widgets[0].extraWidget = true;
      doc.settings.streaks[0].extraItem = 5;
      doc.settings.metricKinds.extraKind = "total";
    });
    expect(result.extraTop).toEqual({ a: 1 });
    expect(result.session.extraSession).toEqual([1, 2]);
    expect(result.settings.extraSettings).toBe("kept");
    expect(result.settings.widgets[0].extraWidget).toBe(true);
    expect(result.settings.streaks[0].extraItem).toBe(5);
    expect(result.settings.metricKinds).not.toHaveProperty("extraKind");
  });
});

describe("documents the page can and cannot use", () => {
  it.each(pageDocumentCases.map((c) => [c.name, c] as const))("%s", (_name, testCase) => {
    const input = pageDocumentOf(testCase);
    if (testCase.usable) expect(() => normalizeDocument(input, now)).not.toThrow();
    else expect(() => normalizeDocument(input, now)).toThrow(DocumentShapeError);
  });

  it("accepts a text colour that is not text on a light background with its own secondary", () => {
    const result = normalizedWith((doc) => {
      doc.settings.background = "#ffffff";
      doc.settings.textColor = null;
    });
    expect(result.settings.textColor).toBeNull();
  });
});
