"""What the source checks' self-tests share: write a table of small files, run
the check, compare what it reports per file with the table, and the exit codes."""
import os
import subprocess
import sys


def run(script, *args):
    done = subprocess.run([sys.executable, script, *args], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def write(tree, cases):
    for name, text, _, _ in cases:
        path = os.path.join(tree, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


def compare(cases, got, failures):
    for name, _, want, why in cases:
        if got.get(name, []) != want:
            failures.append(f"{name} ({why}): reported {got.get(name, [])}, expected {want}")


def missing_path(script, tree, failures):
    rc, _, err = run(script, os.path.join(tree, "missing"))
    if rc != 2 or "no such file" not in err:
        failures.append(f"a missing path: exit code {rc}, message {err!r}")


def finish(name, cases, failures):
    for f in failures:
        print("FAIL:", f)
    print(f"{name}: {len(cases)} cases, {len(failures)} failures")
    return 1 if failures else 0
