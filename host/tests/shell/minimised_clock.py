"""Starts a tracked study on the host and watches, through its event stream, what the control
window makes of it: the phase ends it handles and the checkpoints it saves.

    minimised_clock.py SECONDS

Study lasts 31 s (two checkpoints) and a break 9 s, cycling: short phases, since a repeating
timer drifts on a starved machine, each tick a little later than the last. Every phase end must
reach the host within a second of its end, and during study a checkpoint must come every 15 s
(the first tick 15 s past the last), not a tick later. Prints what it saw; exits 1 on a late one, or when too few came to judge.
"""

import json
import sys
import time
import urllib.request

HOST = "http://127.0.0.1:47831"
STUDY_S, BREAK_S = 31, 9
# A one-second clock handles an end at its first tick, a moment after it; a throttled one up to a
# second or more later.
PHASE_END_LIMIT_MS = 1000
# A checkpoint 15 s past the last, at a tick of a one-second clock; one a tick later is 16 s.
CHECKPOINT_LIMIT_MS = 15_500


def now_ms():
    return int(time.time() * 1000)


def document(stamp):
    return {
        "version": 1,
        "updatedAt": stamp,
        "sessionUpdatedAt": stamp,
        "settings": {
            "language": "en",
            "background": "#000000",
            "textColor": "#ffffff",
            "messages": {"break": "b", "idle": "i", "paused": "p", "study": "s"},
            "streaks": [],
            "widgets": [],
            "studyDurationSeconds": STUDY_S,
            "studyMinutes": 1,
            "breakDurationSeconds": BREAK_S,
            "breakMinutes": 1,
            "autoCycleEnabled": True,
            "completionSoundEnabled": False,
        },
        "session": {
            "phase": "study",
            "tracking": True,
            "intervalCompleted": False,
            "phaseStartedAt": stamp,
            "phaseEndsAt": stamp + STUDY_S * 1000,
            "pausedRemainingSeconds": None,
            "pauseReason": None,
            "lastCheckpointAt": stamp,
            "sessionSeconds": 0,
        },
    }


def main(seconds):
    stream = urllib.request.urlopen(HOST + "/api/events", timeout=30)
    stamp = now_ms()
    put = urllib.request.Request(
        HOST + "/api/state",
        data=json.dumps(document(stamp)).encode(),
        method="PUT",
        headers={"Content-Type": "application/json"},
    )
    urllib.request.urlopen(put, timeout=30).read()
    until = time.time() + seconds
    seen = []  # (arrival ms, session) of documents at or after ours
    while time.time() < until:
        line = stream.readline()
        if not line:
            break
        if not line.startswith(b"data:"):
            continue
        arrived = now_ms()
        doc = json.loads(line[5:])
        if doc.get("updatedAt", 0) >= stamp:
            seen.append((arrived, doc["session"]))

    failures = []
    ends = checkpoints = 0
    for (_, before), (arrived, after) in zip(seen, seen[1:]):
        if after.get("phaseStartedAt") != before.get("phaseStartedAt"):
            end = before.get("phaseEndsAt")
            if end is None:
                continue
            ends += 1
            late = arrived - end
            handled = after.get("phaseStartedAt", end) - end
            print(
                f"{before['phase']} ended: handled {handled} ms after its end, "
                f"at the host {late} ms after it"
            )
            if late >= PHASE_END_LIMIT_MS:
                failures.append(f"a {before['phase']} end reached the host {late} ms late")
        elif after["phase"] == "study" and after["lastCheckpointAt"] != before["lastCheckpointAt"]:
            checkpoints += 1
            gap = after["lastCheckpointAt"] - before["lastCheckpointAt"]
            print(f"checkpoint {gap} ms after the last")
            if gap >= CHECKPOINT_LIMIT_MS:
                failures.append(f"a checkpoint came {gap} ms after the last")
    expected_ends = seconds // (STUDY_S + BREAK_S) * 2
    expected_checkpoints = seconds // (STUDY_S + BREAK_S) * (STUDY_S // 15)
    if ends < expected_ends or checkpoints < expected_checkpoints:
        failures.append(
            f"only {ends} phase ends and {checkpoints} checkpoints reached the host in {seconds}s"
        )
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
