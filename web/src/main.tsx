import "./startFirstStateRead";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts.css";
import { App, loadControlWindow } from "./app/AppRoot";
import { isOverlayView } from "./app/view";

document.documentElement.classList.toggle("overlay-page", isOverlayView);
// The control window's code comes while the first document is on its way.
if (!isOverlayView) void loadControlWindow();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
