#!/usr/bin/env python3
"""Lists the includes that reach from one feature folder into another.

A feature (src/screens/<feature>/) holds its screen, its state and its own
small views. What two features share lives in src/ui or src/core, and a page
of another feature is opened through the shell's makers
(shell_screens::makers(), filled by src/screens/shell_screens.cpp, which is
the one file of the layer allowed to know every feature).

Usage: feature-boundaries.py [SRC]   (SRC is the folder holding screens/;
default: src beside this script's folder). Prints file:line for each such
include and exits with 1 when there is one, 0 when there is none, 2 on a bad
path.
"""
import os
import re
import sys

EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inc")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^">\n]+)[">]', re.M)


def blank_comments(text):
    """The text with comments blanked out (lines kept, so that numbers match).
    Strings are skipped whole, so that "//" or "/*" inside one starts nothing."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:j]))
            i = j
        elif text[i] == '"':
            j = i + 1
            while j < n and text[j] not in '"\n':
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def feature_of(path, screens):
    """The feature folder a path lies in, or None outside every feature."""
    rel = os.path.relpath(os.path.normpath(path), screens)
    parts = rel.split(os.sep)
    if rel.startswith("..") or len(parts) < 2:
        return None
    return parts[0]


def target_feature(include, quoted, source, src, screens):
    """The feature an include names: by its path from SRC ("screens/x/..."),
    or, for a quoted include, by its path from the including file."""
    parts = include.replace("\\", "/").split("/")
    if len(parts) >= 3 and parts[0] == "screens":
        return parts[1]
    if quoted:
        beside = os.path.join(os.path.dirname(source), include)
        if os.path.exists(beside) or ".." in parts:
            return feature_of(beside, screens)
    return None


def check(src):
    screens = os.path.join(src, "screens")
    found = []
    for root, dirs, files in os.walk(screens):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(EXTENSIONS):
                continue
            path = os.path.join(root, name)
            own = feature_of(path, screens)
            if own is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                text = blank_comments(f.read())
            for m in INCLUDE.finditer(text):
                other = target_feature(m.group(2).strip(), m.group(1) == '"', path, src, screens)
                if other is not None and other != own:
                    line = text.count("\n", 0, m.start()) + 1
                    found.append(f"{path}:{line}: screens/{own} includes screens/{other} "
                                 f"({m.group(2).strip()}): share it through ui or core, or open it "
                                 f"through the shell's makers")
    return found


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(here), "src")
    if not os.path.isdir(os.path.join(src, "screens")):
        print(f"feature-boundaries: no such file or directory: {os.path.join(src, 'screens')}", file=sys.stderr)
        return 2
    found = check(src)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
