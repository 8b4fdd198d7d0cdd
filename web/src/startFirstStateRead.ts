// Imported first by the entry: modules run in the order they are imported, so the state read goes
// out before React and the app have even evaluated, and the first store takes its answer.
import { sendFirstStateRead } from "./store/firstStateRead";

sendFirstStateRead();
