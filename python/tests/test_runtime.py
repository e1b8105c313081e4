"""The GIL is released while the library works, and Ctrl-C stops a long build."""
import subprocess
import sys
import threading

import numpy as np

import zansvm


def _hard_problem(n, seed=0):
    # Labels independent of the features: every row a support vector, a long solve.
    rng = np.random.RandomState(seed)
    return rng.uniform(size=(n, 10)), rng.randint(0, 2, n)


def test_python_threads_run_while_a_fit_runs():
    X, y = _hard_problem(1500)
    ticks = []
    done = threading.Event()

    def fit():
        zansvm.SVC(C=100, gamma=5).fit(X, y)
        done.set()

    worker = threading.Thread(target=fit)
    worker.start()
    while not done.is_set():
        ticks.append(sum(range(1000)))
    worker.join()
    # Holding the GIL through the build would leave this thread a handful of turns at most.
    assert len(ticks) > 200


_INTERRUPTED = """
import os, signal, threading, time
import numpy as np
import zansvm
rng = np.random.RandomState(0)
X, y = rng.uniform(size=(10000, 10)), rng.randint(0, 2, 10000)
model = zansvm.SVC(C=1000, gamma=20)
threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT)).start()
start = time.monotonic()
try:
    model.fit(X, y)
    print("finished")
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - start, hasattr(model, "pmml_"), hasattr(model, "n_features_in_"))
"""


def test_ctrl_c_stops_a_long_fit_and_leaves_the_estimator_unfitted():
    out = subprocess.run([sys.executable, "-c", _INTERRUPTED], check=True, capture_output=True, text=True,
                         timeout=300).stdout.split()
    assert out[0] == "interrupted", out
    assert out[2:] == ["False", "False"]
    # Prompt: the whole build takes some 9 s on a fast machine.
    assert float(out[1]) < 4, out
