import { useEffect, useRef, useState } from "react";
import { Button, joinClassNames, useI18n } from "../ui";
import { needsScrollIntoView, placeTourCard, type TourRect } from "./placement";
import { controlTourSteps, editorTourSteps } from "./steps";
import "./tour.css";

const locateRetries = 30;

/** Moves the focus to the card's next (or previous) button, round from the last to the first. */
function moveFocusRound(card: HTMLElement, backwards: boolean) {
  const buttons = [...card.querySelectorAll<HTMLElement>("button:not(:disabled)")];
  if (buttons.length === 0) return;
  const at = buttons.indexOf(document.activeElement as HTMLElement);
  const step = backwards ? -1 : 1;
  const next = at < 0 ? (backwards ? buttons.length - 1 : 0) : at + step;
  buttons[(next + buttons.length) % buttons.length].focus();
}

export interface GuidedTourProps {
  page: string;
  onClose: () => void;
}

function rectOf(element: Element): TourRect {
  const { left, top, width, height, bottom } = element.getBoundingClientRect();
  return { left, top, width, height, bottom };
}

export function GuidedTour({ page, onClose }: GuidedTourProps) {
  const { t } = useI18n();
  const steps = page === "editor" ? editorTourSteps : controlTourSteps;
  const [stepIndex, setStepIndex] = useState(0);
  const [rect, setRect] = useState<TourRect | null>(null);
  // Set when a step's target never appeared: the tour then stays invisible and leaves the page usable.
  const [lostSelector, setLostSelector] = useState<string | null>(null);
  const cardRef = useRef<HTMLElement>(null);
  const step = steps[Math.min(stepIndex, steps.length - 1)];
  const selector = step.selector;
  const lost = lostSelector === selector;

  useEffect(() => {
    let frame = 0;
    let attempts = 0;
    let target: Element | null = null;
    let listening = false;
    let active = true;
    let sizeWatch: ResizeObserver | null = null;
    // jsdom has neither a font set nor a resize observer.
    const fonts = typeof document.fonts === "undefined" ? null : document.fonts;
    // A waiting measurement is replaced, so bursts of events cost one per frame.
    const remeasure = () => {
      if (!active) return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        frame = 0;
        if (target) setRect(rectOf(target));
      });
    };
    const locate = () => {
      target = document.querySelector(selector);
      if (!target) {
        if (attempts < locateRetries) {
          attempts += 1;
          frame = requestAnimationFrame(locate);
        } else if (active) {
          setLostSelector(selector);
        }
        return;
      }
      if (needsScrollIntoView(rectOf(target), window.innerHeight)) {
        target.scrollIntoView({ block: "center", behavior: "instant" });
      }
      remeasure();
      window.addEventListener("resize", remeasure);
      window.addEventListener("scroll", remeasure, true);
      // Web fonts that apply after the first measurement move the target without any resize or
      // scroll (a replay finds them loaded, a first start does not).
      fonts?.addEventListener("loadingdone", remeasure);
      void fonts?.ready.then(remeasure);
      if (typeof ResizeObserver !== "undefined") {
        sizeWatch = new ResizeObserver(remeasure);
        sizeWatch.observe(target, { box: "border-box" });
      }
      listening = true;
    };
    locate();
    return () => {
      active = false;
      cancelAnimationFrame(frame);
      sizeWatch?.disconnect();
      if (listening) {
        window.removeEventListener("resize", remeasure);
        window.removeEventListener("scroll", remeasure, true);
        fonts?.removeEventListener("loadingdone", remeasure);
      }
    };
  }, [selector]);

  // The tour is modal: keys go to its card alone, and Tab and Shift+Tab go round the card's
  // buttons. Listening on the window in the capture phase sees every key before the page does.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        if (event.type === "keydown") onClose();
        return;
      }
      if (lost) return;
      // No handler of the page sees the key; the card's buttons still get their default action
      // (Enter and Space click them).
      event.stopPropagation();
      const card = cardRef.current;
      const inCard = card !== null && event.target instanceof Node && card.contains(event.target);
      if (event.key === "Tab") {
        event.preventDefault();
        if (event.type === "keydown" && card) moveFocusRound(card, event.shiftKey);
      } else if (!inCard) {
        event.preventDefault();
      }
    };
    for (const type of ["keydown", "keypress", "keyup"] as const) {
      window.addEventListener(type, onKey, true);
    }
    return () => {
      for (const type of ["keydown", "keypress", "keyup"] as const) {
        window.removeEventListener(type, onKey, true);
      }
    };
  }, [onClose, lost]);

  // Each shown step takes the focus to its card, away from whatever the page had focused.
  const shownStep = rect ? stepIndex : -1;
  useEffect(() => {
    if (shownStep < 0) return;
    cardRef.current?.querySelector<HTMLElement>(".guided-tour-next")?.focus();
  }, [shownStep]);

  if (!rect) return null;

  const last = stepIndex >= steps.length - 1;
  const next = () => {
    if (last) {
      onClose();
      return;
    }
    setRect(null);
    setStepIndex(stepIndex + 1);
  };
  // The root's client width leaves out a classic scroll bar, which the inner width counts.
  const card = placeTourCard(rect, document.documentElement.clientWidth, window.innerHeight);
  const shown = stepIndex + 1;
  const progressLabel = t("{total}件中{shown}件目", { total: steps.length, shown });

  return (
    <div
      className="guided-tour"
      role="dialog"
      aria-modal="true"
      aria-labelledby="guided-tour-title"
    >
      <div className="guided-tour-blocker" aria-hidden="true" />
      <div
        className="guided-tour-highlight"
        style={{
          left: rect.left - 5,
          top: rect.top - 5,
          width: rect.width + 10,
          height: rect.height + 10,
        }}
      />
      <section className="guided-tour-card" style={card} ref={cardRef}>
        <div className="guided-tour-progress" aria-label={progressLabel}>
          {steps.map((entry, index) => (
            <span
              key={entry.selector}
              className={joinClassNames(index === stepIndex && "active")}
            />
          ))}
        </div>
        <h2 id="guided-tour-title">{t(step.title)}</h2>
        <p>{t(step.description)}</p>
        <div className="guided-tour-actions">
          <Button variant="ghost" size="sm" className="guided-tour-skip" onClick={onClose}>
            {t("スキップ")}
          </Button>
          <Button variant="primary" size="sm" className="guided-tour-next" onClick={next}>
            {t(last ? "完了" : "次へ")}
          </Button>
        </div>
      </section>
    </div>
  );
}
