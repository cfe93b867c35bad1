"""What the generators of simulated example patterns share: the XYDATA
file of a pattern with Poisson counts from a fixed seed, and writing it or
(with --check) comparing it with the committed file."""
import sys

import numpy as np


def xy_text(title, how, tth, y, seed):
    """The pattern y on the angles tth as counts drawn from a Poisson
    distribution (PCG64 of the seed), in the XYDATA layout: the title and
    how it was simulated on the header lines, no sigma column."""
    counts = np.random.Generator(np.random.PCG64(seed)).poisson(y)
    lines = ["XYDATA", title, how,
             "Flat background and Poisson counts from a fixed seed; not a measurement",
             "INTER  1.0  1.0  0  0.0",
             "! no sigma column: the variances are the counts"]
    lines += ["%.2f %d" % (t, c) for t, c in zip(tth, counts)]
    return "\n".join(lines) + "\n"


def write_or_check(out, text, y):
    """Writes the file, or with --check prints "identical" or the differing
    lines (exit status 1 on a difference)."""
    if "--check" not in sys.argv[1:]:
        out.write_text(text)
        print("max %.0f counts" % y.max())
        return 0
    old = out.read_text()
    if old == text:
        print(out.name + ": identical")
        return 0
    for i, (a, b) in enumerate(zip(old.splitlines(), text.splitlines())):
        if a != b:
            print("line %d: %r != %r" % (i + 1, a, b))
    return 1
