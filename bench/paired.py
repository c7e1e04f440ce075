"""Timing in pairs, for the benchmark scripts: A and B run in turn (A B, then
B A, so neither always runs second), and each comparison is the median of
the pairs' ratios, so that a change of the machine's load during the run
hits both alike instead of moving one side's median. Each run's wall time and
CPU time (the child's and what it started, from wait4) come without a shell."""

import os
import statistics
import subprocess
import time


def load():
    return os.getloadavg()[0]


def timed(cmd, prepare=None):
    """(wall seconds, CPU seconds) of one run of `cmd` (a list), output dropped."""
    if prepare:
        prepare()
    null = os.open(os.devnull, os.O_RDWR)
    try:
        start = time.perf_counter()
        pid = os.posix_spawnp(cmd[0], cmd, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, null, 1),
                                            (os.POSIX_SPAWN_DUP2, null, 2)])
        _, _, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(null)
    return wall, usage.ru_utime + usage.ru_stime


class Pairs:
    """The runs of A and B, taken in turn."""

    def __init__(self, a, b, runs, prepare=None, warmup=1):
        self.a, self.b = [], []
        self.loads = [load()]
        for _ in range(warmup):
            timed(a, prepare), timed(b, prepare)
        for i in range(runs):
            if i % 2 == 0:
                self.a.append(timed(a, prepare))
                self.b.append(timed(b, prepare))
            else:
                self.b.append(timed(b, prepare))
                self.a.append(timed(a, prepare))
            if i % max(1, runs // 4) == 0:
                self.loads.append(load())
        self.loads.append(load())

    def median(self, side, cpu=False):
        runs = self.a if side == "a" else self.b
        return statistics.median(r[1 if cpu else 0] for r in runs)

    def ratio(self, cpu=False):
        """The median of A/B over the pairs."""
        k = 1 if cpu else 0
        return statistics.median(x[k] / y[k] for x, y in zip(self.a, self.b) if y[k] > 0)

    def spread(self, cpu=False):
        """The lower and upper quartiles of the pairs' ratios."""
        k = 1 if cpu else 0
        r = sorted(x[k] / y[k] for x, y in zip(self.a, self.b) if y[k] > 0)
        if len(r) < 4:
            return r[0], r[-1]
        q = statistics.quantiles(r, n=4)
        return q[0], q[2]

    def load_text(self):
        return "load %.0f..%.0f" % (min(self.loads), max(self.loads))


def check(name, value, ok):
    return (name, value, ok)


def print_checks(checks):
    print()
    print("Targets:")
    for name, value, ok in checks:
        print("  %-46s %16s  %s" % (name, value, "met" if ok else "MISSED"))
    return all(ok for _, _, ok in checks)
