"""The findings of a check script: gathered as it goes, so that one run
reports all of them, then printed at the end with the exit status."""
import sys

failures = []


def fail(text):
    failures.append(text)


def expect(what, got, want):
    if got != want:
        fail(f"{what}: got {got!r}, want {want!r}")


def finish():
    """Prints every finding on stderr; exits 1 when there was any."""
    for failure in failures:
        print(failure, file=sys.stderr)
    sys.exit(1 if failures else 0)
