import { useEffect, useState } from "react";
import { Button, joinClassNames, useI18n } from "../ui";
import { needsScrollIntoView, placeTourCard, type TourRect } from "./placement";
import { controlTourSteps, editorTourSteps } from "./steps";
import "./tour.css";

const locateRetries = 30;

export interface GuidedTourProps {
  page: string;
  onClose: () => void;
}

function rectOf(element: Element): TourRect {
  const { left, top, width, height, bottom } = element.getBoundingClientRect();
  return { left, top, width, height, bottom };
}

export function GuidedTour({ page, onClose }: GuidedTourProps) {
  const { language, t } = useI18n();
  const steps = page === "editor" ? editorTourSteps : controlTourSteps;
  const [stepIndex, setStepIndex] = useState(0);
  const [rect, setRect] = useState<TourRect | null>(null);
  const step = steps[Math.min(stepIndex, steps.length - 1)];
  const selector = step.selector;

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

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [onClose]);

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
  const card = placeTourCard(rect, window.innerWidth, window.innerHeight);
  const shown = stepIndex + 1;
  const progressLabel =
    language === "en" ? `Step ${shown} of ${steps.length}` : `${steps.length}件中${shown}件目`;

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
      <section className="guided-tour-card" style={card}>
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
