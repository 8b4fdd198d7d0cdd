// The clock page's clock as a React 19 root renders it: the least any React page pays.
import { createElement, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";

function Clock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 1000);
    return () => clearInterval(timer);
  }, []);
  return createElement("div", { id: "clock" }, now.toLocaleTimeString());
}

createRoot(document.getElementById("root")).render(createElement(Clock));
