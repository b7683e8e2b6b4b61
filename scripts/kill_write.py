#!/usr/bin/env python3
"""Kills `mat write` the moment its temporary appears and counts what is left.

    scripts/kill_write.py [binary] [runs]

Each run plays `mat rnd 6000` and then writes the table (about 1.6 MB) to
t.txt; as soon as t.txt.tmp... shows in the folder, the engine gets SIGINT,
SIGQUIT, SIGTERM or SIGHUP in turn. It must end by that signal and leave no
temporary. A run in which the write ended before the temporary was seen
proves nothing and is counted apart. Exits non-zero when any run left
something wrong.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGHUP)


def terminal_start():
    # As from a terminal: the four signals at their defaults, and no core
    # dump of the engine for SIGQUIT.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    for number in SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    binary = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "brakken"))
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    work = tempfile.mkdtemp()
    faults = unseen = 0
    try:
        for run in range(runs):
            number = SIGNALS[run % len(SIGNALS)]
            for name in os.listdir(work):
                os.unlink(os.path.join(work, name))
            engine = subprocess.Popen([binary], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, preexec_fn=terminal_start)
            engine.stdin.write(b"uci\nmat rnd 6000\nmat write t.txt\n")
            engine.stdin.flush()
            seen = False
            while engine.poll() is None:
                names = os.listdir(work)
                if any(name.startswith("t.txt.tmp") for name in names):
                    engine.send_signal(number)
                    seen = True
                    break
                if "t.txt" in names:
                    break
            if not seen:
                engine.kill()
            status = engine.wait()
            engine.stdin.close()
            if not seen:
                unseen += 1
                continue
            left = [name for name in os.listdir(work) if name.startswith("t.txt.tmp")]
            problem = ""
            if status != -number:
                problem += f" ended with {status}, not by the signal"
            if left:
                problem += f" {len(left)} temporaries left"
            if problem:
                faults += 1
                print(f"run {run + 1} ({signal.Signals(number).name}):{problem}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"kill_write.py: {faults} of {runs - unseen} runs left something wrong"
          f" ({unseen} runs ended their write before the temporary was seen)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
