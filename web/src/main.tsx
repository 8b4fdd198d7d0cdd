import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts.css";
import { App } from "./app/AppRoot";
import { isOverlayView } from "./app/view";

document.documentElement.classList.toggle("overlay-page", isOverlayView);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
