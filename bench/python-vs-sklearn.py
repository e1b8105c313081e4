#!/usr/bin/env python3
"""zansvm's Python estimators against scikit-learn's SVC, side by side in one run.

    .venv/bin/python bench/python-vs-sklearn.py [--reps N] [--cases a,b,...|all]

(scripts/run-python-tests.sh makes .venv.) Each timing alternates the
programs within a repetition and reports the median over the repetitions;
every figure is single-threaded wall time. Cases:

  n10000   10000 x 20 features uniform in [0, 1], 2 classes, a noisy function of the features
  digits3  scikit-learn's digits of the classes 0, 1 and 2 (537 x 64, pixel values / 16)
  sparse   5000 x 500, each feature non-zero with probability 0.02, 2 classes

and the same shapes from other generators and seeds (--cases all runs every case):

  blobs10000  10000 x 20, a Gaussian cloud per class around a random centre, clipped to [0, 1]
  ring10000   10000 x 20, the class is the noisy distance from the centre
  wine3       scikit-learn's wine (178 x 13, 3 classes), min-max scaled to [0, 1]
  iris3       scikit-learn's iris (150 x 4, 3 classes), min-max scaled to [0, 1]
  cancer2     scikit-learn's breast cancer (569 x 30, 2 classes), min-max scaled to [0, 1]
  sparse-b    5000 x 500 at 2 %, each class switching its own columns on more often

Both sides get the same numbers and parameters: RBF, gamma 0.5 (digits: 1/64,
wine: 1/13, cancer: 1/30), C 1, tolerance 0.001, zansvm with scaling=False (the data is in [0, 1]);
otherwise each side's defaults (zansvm: probabilities with 5 calibration
folds, no shrinking; scikit-learn: shrinking, 200 MB cache, probability=True
cross-validates its Platt fit 5-fold). A fit of a set below 1000 rows takes
a few milliseconds: each of its timings is the mean of a batch of 20 fits.
A fitted zansvm estimator reads its own document into the evaluator at its
first score: "fit + first proba" (sets below 1000 rows) is a fit and a
predict_proba of one row on a fresh model; the throughput is timed after
a first call.
"""
import argparse
import statistics
import sys
import time

import numpy as np
import scipy.sparse as sp
from sklearn import svm as sk_svm
from sklearn.datasets import load_breast_cancer, load_digits, load_iris, load_wine

import zansvm


def noisy_classes(rows, features, classes, density, seed):
    rng = np.random.RandomState(seed)
    X = rng.uniform(size=(rows, features))
    if density < 1:
        X = X * (rng.uniform(size=(rows, features)) < density)
    score = X @ rng.normal(size=features) + rng.normal(scale=0.5 * np.sqrt(features * density), size=rows)
    y = np.digitize(score, np.quantile(score, np.linspace(0, 1, classes + 1)[1:-1]))
    return X, y


def dataset(name):
    if name == "n10000":
        X, y = noisy_classes(20000, 20, 2, 1.0, 1)
        return X[:10000], y[:10000], X[10000:], 0.5
    if name == "digits3":
        digits = load_digits()
        keep = digits.target < 3
        X, y = digits.data[keep] / 16.0, digits.target[keep]
        return X, y, X, 1.0 / 64
    if name == "sparse":
        X, y = noisy_classes(10000, 500, 2, 0.02, 3)
        X = sp.csr_matrix(X)
        return X[:5000], y[:5000], X[5000:], 0.5
    if name == "blobs10000":
        rng = np.random.RandomState(11)
        y = rng.randint(0, 2, 20000)
        X = np.clip(rng.uniform(size=(2, 20))[y] + 0.35 * rng.normal(size=(20000, 20)), 0, 1)
        return X[:10000], y[:10000], X[10000:], 0.5
    if name == "ring10000":
        rng = np.random.RandomState(12)
        X = rng.uniform(size=(20000, 20))
        r = np.sqrt(((X - 0.5) ** 2).sum(axis=1)) + 0.08 * rng.normal(size=20000)
        y = (r > np.median(r)).astype(int)
        return X[:10000], y[:10000], X[10000:], 0.5
    if name == "wine3":
        wine = load_wine()
        lo, hi = wine.data.min(axis=0), wine.data.max(axis=0)
        X = (wine.data - lo) / (hi - lo)
        return X, wine.target, X, 1.0 / 13
    if name == "iris3":
        iris = load_iris()
        lo, hi = iris.data.min(axis=0), iris.data.max(axis=0)
        X = (iris.data - lo) / (hi - lo)
        return X, iris.target, X, 0.5
    if name == "cancer2":
        cancer = load_breast_cancer()
        lo, hi = cancer.data.min(axis=0), cancer.data.max(axis=0)
        X = (cancer.data - lo) / (hi - lo)
        return X, cancer.target, X, 1.0 / 30
    if name == "sparse-b":
        rng = np.random.RandomState(13)
        y = rng.randint(0, 2, 10000)
        often = rng.uniform(0.005, 0.035, size=(2, 500))
        X = rng.uniform(size=(10000, 500)) * (rng.uniform(size=(10000, 500)) < often[y])
        return sp.csr_matrix(X[:5000]), y[:5000], sp.csr_matrix(X[5000:]), 0.5
    raise SystemExit(f"unknown case {name}")


def timed(fn, batch=1):
    start = time.perf_counter()
    for _ in range(batch):
        fn()
    return (time.perf_counter() - start) / batch


def milliseconds(seconds):
    # Three significant digits, no exponent.
    ms = seconds * 1e3
    return f"{ms:.0f}" if ms >= 100 else f"{ms:.3g}"


def one_row_overhead(model, row, calls=2000):
    # The median over batches of the time of one predict call on one row.
    batches = []
    for _ in range(7):
        start = time.perf_counter()
        for _ in range(calls // 7):
            model.predict(row)
        batches.append((time.perf_counter() - start) / (calls // 7))
    return statistics.median(batches)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--cases", default="n10000,digits3,sparse")
    args = parser.parse_args()
    if args.cases == "all":
        args.cases = "n10000,blobs10000,ring10000,digits3,wine3,iris3,cancer2,sparse,sparse-b"

    print(f"zansvm {zansvm.__version__}, scikit-learn {sk_svm.SVC.__module__.split('.')[0]} "
          f"{__import__('sklearn').__version__}, {args.reps} repetitions, medians")
    header = ("case", "zansvm fit ms", "sk proba fit ms", "sk plain fit ms", "fit / sk proba", "fit / sk plain",
              "fit + first proba ms (zansvm, sk proba)", "zansvm proba rec/s", "sk proba rec/s", "proba throughput x",
              "one-row predict us (zansvm, sk)")
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for case in args.cases.split(","):
        X, y, X_new, gamma = dataset(case)
        ours = lambda: zansvm.SVC(gamma=gamma, scaling=False)
        theirs = lambda probability: sk_svm.SVC(gamma=gamma, probability=probability, random_state=0)
        fit = {"ours": [], "sk_proba": [], "sk_plain": []}
        first = {"ours": [], "sk_proba": []}
        score = {"ours": [], "sk_proba": []}
        models = {}
        batch = 20 if X.shape[0] < 1000 else 1
        for _ in range(args.reps):
            # Alternating: one of each per repetition.
            m = ours()
            fit["ours"].append(timed(lambda: m.fit(X, y), batch))
            models["ours"] = m
            m = theirs(True)
            fit["sk_proba"].append(timed(lambda: m.fit(X, y), batch))
            models["sk_proba"] = m
            m = theirs(False)
            fit["sk_plain"].append(timed(lambda: m.fit(X, y), batch))
            for key, make in (("ours", ours), ("sk_proba", lambda: theirs(True))) if batch > 1 else ():
                # A fresh model each time: its fit and first score of one row (small sets only).
                fresh = [make() for _ in range(batch)]
                first[key].append(timed(lambda: fresh.pop().fit(X, y).predict_proba(X_new[:1]), batch))
            for key in ("ours", "sk_proba"):
                models[key].predict_proba(X_new[:1])
                score[key].append(X_new.shape[0] / timed(lambda: models[key].predict_proba(X_new)))
        med = {k: statistics.median(v) for k, v in fit.items()}
        thr = {k: statistics.median(v) for k, v in score.items()}
        med_first = {k: milliseconds(statistics.median(v)) if v else "-" for k, v in first.items()}
        row = X_new[:1]
        overhead = (one_row_overhead(models["ours"], row) * 1e6, one_row_overhead(models["sk_proba"], row) * 1e6)
        print(f"| {case} | {milliseconds(med['ours'])} | {milliseconds(med['sk_proba'])} | "
              f"{milliseconds(med['sk_plain'])} | "
              f"{med['ours'] / med['sk_proba']:.2f} | {med['ours'] / med['sk_plain']:.2f} | "
              f"{med_first['ours']}, {med_first['sk_proba']} | "
              f"{thr['ours']:.0f} | {thr['sk_proba']:.0f} | {thr['ours'] / thr['sk_proba']:.2f} | "
              f"{overhead[0]:.1f}, {overhead[1]:.1f} |")
        sys.stdout.flush()

    # The call overhead alone: a model of a few support vectors.
    X, y = noisy_classes(200, 4, 2, 1.0, 5)
    small = (zansvm.SVC(gamma=0.5, scaling=False).fit(X, y), sk_svm.SVC(gamma=0.5).fit(X, y))
    print(f"\nOne predict call on one row, small model ({small[0].dual_coef_.shape[1]} support vectors): "
          f"zansvm {one_row_overhead(small[0], X[:1]) * 1e6:.1f} us, "
          f"scikit-learn {one_row_overhead(small[1], X[:1]) * 1e6:.1f} us")


if __name__ == "__main__":
    main()
