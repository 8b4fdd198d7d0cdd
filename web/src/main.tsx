import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/fonts.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <main>Quenlark</main>
  </StrictMode>,
);
