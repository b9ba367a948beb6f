#!/usr/bin/env python3
"""Prints the sources of a tree that compile differently on Windows.

    scripts/windows-sources.py [TREE]

TREE (the repository by default) holds a src/ folder. A file holds a Windows
branch when it is in a platform folder (src/.../platform/), when it includes
a Windows header (windows.h, shlobj.h, ...), or when a preprocessor condition
of it names Q_OS_WIN, _WIN32, WIN32 or another macro that a Windows build
sets otherwise than this Linux one (the #else of Q_OS_UNIX is Windows code).
A source (.cpp) is printed, as a path relative to TREE, when it holds one
itself or includes a project header that holds one, directly or through
other project headers; "..." includes are looked up beside the including
file, then in src/.

Only preprocessor lines count: a comment or a string that mentions WIN32 is
the same text on every platform. A platform folder's header without such a
line spreads nothing to its includers, which compile the same everywhere:
its own sources are what the folder holds for the platforms.
"""
import os
import re
import sys

SOURCE_EXTS = (".cpp", ".cc", ".cxx")
HEADER_EXTS = (".h", ".hh", ".hpp", ".hxx", ".inl", ".ipp")

WINDOWS_CONDITION = re.compile(
    r"\b(Q_OS_WIN\w*|_WIN32|_WIN64|WIN32|__MINGW\w*|_MSC_VER|Q_CC_MINGW|Q_CC_MSVC"
    r"|Q_OS_UNIX|Q_OS_LINUX|__unix__|__linux__"
    # What check-windows.sh leaves out of the Linux flags.
    r"|ZELMORA_HAVE_DBUS|QT_DBUS_LIB)\b")
# The Windows SDK headers the code may use; any case, MinGW's are lower case
# but MSVC code often writes <Windows.h>.
WINDOWS_HEADERS = {
    "windows.h", "shlobj.h", "shlobj_core.h", "shellapi.h", "shobjidl.h",
    "shobjidl_core.h", "knownfolders.h", "objbase.h", "combaseapi.h",
    "dpapi.h", "wincrypt.h", "winreg.h", "winuser.h", "winbase.h", "dwmapi.h",
    "uxtheme.h", "propkey.h", "propvarutil.h", "winsock2.h", "ws2tcpip.h",
    "qt_windows.h",
}
DIRECTIVE = re.compile(r"^\s*#\s*(\w+)\s*(.*)$")
INCLUDE = re.compile(r'^(?:"([^"]+)"|<([^>]+)>)')
CONDITIONS = {"if", "ifdef", "ifndef", "elif", "elifdef", "elifndef"}


# Comments, raw strings, ordinary literals (whose quotes must not open a
# comment), numbers (60'000 holds no character literal) and identifiers (so
# that a prefix is read with its literal), in the order a compiler reads them.
TOKEN = re.compile(r"""
    (?P<comment> //(?:\\\n|[^\n])* | /\*.*?(?:\*/|\Z) )
  | (?P<raw> (?:u8|[uUL])?R"(?P<delim>[^()\\\s]{0,16})\(.*?(?:\)(?P=delim)"|\Z) )
  | "(?:\\.|[^"\\\n])*"? | '(?:\\.|[^'\\\n])*'?
  | \.?\d(?:[eEpP][+-]|'?[\w.])*
  | [A-Za-z_]\w*
""", re.S | re.X)


def code_lines(text):
    """The text's logical lines without comments or raw string bodies."""
    def keep(m):
        if m.group("comment") or m.group("raw"):
            return ('""' if m.group("raw") else " ") + "\n" * m.group(0).count("\n")
        return m.group(0)
    return TOKEN.sub(keep, text).replace("\\\n", "").split("\n")


def scan(path):
    """(holds a Windows condition or header, the "..." includes it names)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = code_lines(f.read())
    branch, includes = False, []
    for line in lines:
        m = DIRECTIVE.match(line)
        if not m:
            continue
        name, rest = m.groups()
        if name in CONDITIONS and WINDOWS_CONDITION.search(rest):
            branch = True
        elif name == "include" and (inc := INCLUDE.match(rest)):
            quoted, angled = inc.groups()
            header = quoted or angled
            if os.path.basename(header).lower() in WINDOWS_HEADERS:
                branch = True
            elif quoted:
                includes.append(quoted)
    return branch, includes


def select(tree):
    src = os.path.normpath(os.path.join(tree, "src"))
    # The C++ files, and whatever else they include.
    todo = sorted(os.path.join(d, name) for d, _, names in os.walk(src)
                  for name in names if name.endswith(SOURCE_EXTS + HEADER_EXTS))
    seen, holds, included_by = set(todo), {}, {}
    while todo:
        f = todo.pop()
        branch, includes = scan(f)
        rel_dirs = os.path.relpath(os.path.dirname(f), src).split(os.sep)
        holds[f] = branch or ("platform" in rel_dirs and f.endswith(SOURCE_EXTS))
        for inc in includes:
            for base in (os.path.dirname(f), src):
                target = os.path.normpath(os.path.join(base, inc))
                if os.path.isfile(target):
                    if target.startswith(src + os.sep):
                        included_by.setdefault(target, set()).add(f)
                        if target not in seen:
                            seen.add(target)
                            todo.append(target)
                    break
    # Whatever includes a file that holds a branch compiles that branch too.
    reached = {f for f, b in holds.items() if b}
    todo = list(reached)
    while todo:
        for user in included_by.get(todo.pop(), ()):
            if user not in reached:
                reached.add(user)
                todo.append(user)
    return sorted(os.path.relpath(f, tree) for f in reached if f.endswith(SOURCE_EXTS))


if __name__ == "__main__":
    tree = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    if not os.path.isdir(os.path.join(tree, "src")):
        sys.exit(f"windows-sources: {tree} has no src/ folder")
    print(*select(tree), sep="\n")
