#!/usr/bin/env python3
"""scripts/windows-sources.py on a small tree: which sources reach a Windows
branch, and which only look as if they did."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "windows-sources.py")

# (path under the tree, text, whether the path is printed, why). Headers are
# never printed; they are here for the sources that include them.
CASES = [
    ("src/core/own_branch.cpp", "#ifdef Q_OS_WIN\nint w;\n#endif\n", True,
     "a branch of its own"),
    ("src/core/elif_branch.cpp", "#if 0\n  #  elif defined(WIN32)\n#endif\n", True,
     "WIN32 in an indented #elif"),
    ("src/core/unix_else.cpp", "#ifdef Q_OS_UNIX\nint u;\n#else\nint w;\n#endif\n", True,
     "the #else of Q_OS_UNIX is Windows code"),
    ("src/core/continued.cpp", "#if QT_VERSION > 0 && \\\n    defined(_WIN32)\n#endif\n", True,
     "_WIN32 on the continued line of a condition"),
    ("src/core/win_header.cpp", "#include <Windows.h>\n", True,
     "windows.h in any case"),
    ("src/core/shell_header.cpp", "#include <shlobj.h>\n", True,
     "another Windows header"),
    ("src/core/plain.h", "#pragma once\n#include \"missing.h\"\nint plain();\n", None, ""),
    ("src/core/plain.cpp",
     "#include \"core/plain.h\"\n#include \"plain.moc\"\n#if QT_VERSION >= 0x060000\n#endif\n", False,
     "no platform condition; includes that are not in the tree are passed over"),
    # A .cpp that reaches _WIN32 through two headers: the first found in src/,
    # the second beside the first.
    ("src/core/outer.h", "#pragma once\n#include \"deep/inner.h\"\n", None, ""),
    ("src/core/deep/inner.h", "#pragma once\n#if defined(_WIN32)\n#endif\n", None, ""),
    ("src/ui/through_headers.cpp", "#include \"core/outer.h\"\n", True,
     "includes a header that includes one with a branch"),
    ("src/ui/cycle_a.h", "#pragma once\n#include \"cycle_b.h\"\n", None, ""),
    ("src/ui/cycle_b.h", "#pragma once\n#include \"cycle_a.h\"\n#ifdef Q_OS_WIN\n#endif\n", None, ""),
    ("src/ui/cycle.cpp", "#include \"cycle_a.h\"\n", True,
     "headers that include each other"),
    ("src/ui/table.inc", "#ifdef Q_OS_WIN\n#endif\n", None, ""),
    ("src/ui/uses_table.cpp", "#include \"table.inc\"\n", True,
     "includes a file of another kind that holds a branch"),
    # A quoted include is looked up beside the including file first.
    ("src/shared.h", "#pragma once\n#ifdef Q_OS_WIN\n#endif\n", None, ""),
    ("src/ui/shared.h", "#pragma once\nint shared();\n", None, ""),
    ("src/ui/beside.cpp", "#include \"shared.h\"\n", False,
     "its \"shared.h\" is the one beside it, without a branch"),
    ("src/core/platform/native.h", "#pragma once\nvoid native();\n", None, ""),
    ("src/core/platform/native.cpp", "#include \"core/platform/native.h\"\nvoid native() {}\n", True,
     "a source of the platform folder"),
    ("src/core/uses_native.cpp", "#include \"core/platform/native.h\"\n", False,
     "a platform header without a branch compiles the same everywhere"),
    # Text that mentions Windows macros without being a condition.
    ("src/core/comment.cpp", "// Windows wants WIN32_LEAN_AND_MEAN and Q_OS_WIN here\nint c;\n", False,
     "macros named in a line comment"),
    ("src/core/block_comment.cpp", "/* an old form:\n#ifdef Q_OS_WIN\n#endif\n*/\n", False,
     "a condition inside a block comment"),
    ("src/core/string.cpp", "const char* s = \"#ifdef _WIN32 WIN32_LEAN_AND_MEAN\";\n", False,
     "macros named in a string"),
    ("src/core/raw_string.cpp", "const char* s = R\"x(\n#ifdef Q_OS_WIN\n)x\";\n", False,
     "a condition inside a raw string"),
    ("src/core/digits.cpp", "int n = 1'000; /* it's\n#ifdef Q_OS_WIN\n*/\n", False,
     "a digit separator opens no character literal that would hide a comment"),
    ("src/core/lean_define.cpp", "#define WIN32_LEAN_AND_MEAN\n#ifdef WIN32_LEAN_AND_MEAN\n#endif\n", False,
     "WIN32_LEAN_AND_MEAN is not WIN32"),
    ("src/core/pragma.cpp", "#pragma message(\"built without WIN32\")\n", False,
     "WIN32 in a directive that is no condition"),
    ("src/core/win_in_code.cpp", "int WIN32 = 0;\nint f() { return WIN32; }\n", False,
     "WIN32 outside the preprocessor"),
    # Outside src/ nothing is looked at.
    ("tools/outside.cpp", "#ifdef Q_OS_WIN\n#endif\n", False, "not under src/"),
]


def main():
    with tempfile.TemporaryDirectory() as tree:
        for path, text, _, _ in CASES:
            full = os.path.join(tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        run = subprocess.run([sys.executable, SCRIPT, tree], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"windows-sources.py failed ({run.returncode}):\n{run.stderr}")
        return 1
    printed = set(run.stdout.splitlines())
    wrong = []
    for path, _, expected, why in CASES:
        got = path in printed
        if got != bool(expected):
            wrong.append(f"  {path}: {'printed' if got else 'left out'}, expected otherwise ({why})")
    extra = printed - {path for path, *_ in CASES}
    wrong += [f"  {path}: printed, not a source of the tree" for path in sorted(extra)]
    print(run.stdout, end="")
    if wrong:
        print("selection wrong:", *wrong, sep="\n")
        return 1
    print(f"selection: {len(CASES)} files as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
