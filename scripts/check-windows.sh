#!/usr/bin/env bash
# Compiles the sources of src/ that reach a Windows branch as a Windows build
# would, syntax only, with the MinGW cross compiler: the Windows branches
# (DPAPI, registry, PowerShell, toasts, shortcuts, known folders, the
# updater's install step) are compiled on every test run even though there is
# no Qt for Windows here to link with. The other sources hold no code of
# their own that only Windows compiles.
#
#   scripts/check-windows.sh [--tree TREE] BUILD_DIR [FILE...]
#
# BUILD_DIR is a configured and built Linux build: its compile database gives
# each file's defines and include folders, and its moc output is used where a
# file includes its .moc. Without FILEs the sources that
# scripts/windows-sources.py selects are checked: those with a Windows branch
# of their own or in a project header they include, found in TREE/src (the
# repository's by default). A FILE, or a source of another TREE, that is not
# in the database is checked with the core library's flags.
# Exits 1 naming each file that does not compile, 77 when MinGW is missing.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
TREE="$ROOT"
if [[ "${1:-}" == --tree ]]; then
  TREE="$(cd "${2:?--tree needs a folder}" && pwd)"
  shift 2
fi
BUILD="$(cd "${1:?usage: check-windows.sh [--tree TREE] BUILD_DIR [FILE...]}" && pwd)"
shift
CXX="${ZELMORA_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
if ! command -v "$CXX" >/dev/null; then
  echo "check-windows: $CXX not found (scripts/deps.sh installs g++-mingw-w64-x86-64-posix)"
  exit 77
fi
exec python3 - "$ROOT" "$TREE" "$BUILD" "$CXX" "$@" <<'PY'
import concurrent.futures, hashlib, json, os, re, shlex, shutil, subprocess, sys

root, tree, build, cxx, *only = sys.argv[1:]
src_dir = os.path.join(root, "src")

# Only the third-party header folders: the host's /usr/include must stay off
# the path, or Linux headers would stand in for the Windows ones.
stage = os.path.join(build, "windows-check", "include")
os.makedirs(stage, exist_ok=True)
for name in ("nlohmann", "sodium", "sodium.h", "zlib.h", "zconf.h"):  # zlib: under QuaZip
    link = os.path.join(stage, name)
    if not os.path.lexists(link):
        os.symlink(os.path.join("/usr/include", name), link)

# What a Windows build of the same targets defines or leaves out.
WINDOWS_DEFINES = ["-DUNICODE", "-D_UNICODE", "-DWIN32", "-DMINGW_HAS_SECURE_API=1"]
LINUX_ONLY = re.compile(r"^-D(QT_DBUS_LIB|ZELMORA_HAVE_DBUS)(=|$)|/QtDBus$")

def windows_flags(command):
    """Windows flags of a Linux compile command, and its precompiled header."""
    args = shlex.split(command)
    out, pch, i = [], None, 1
    while i < len(args):
        a = args[i]
        if a == "-include" and args[i + 1].endswith("cmake_pch.hxx"):
            pch = os.path.normpath(os.path.join(build, args[i + 1]))
        if a in ("-o", "-c", "-include", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-isystem", "-I"):
            path = args[i + 1]
            i += 2
        elif a.startswith("-I"):
            path = a[2:]
            i += 1
        else:
            i += 1
            if a.startswith(("-D", "-std=", "-fcoroutines", "-W")) and a != "-Winvalid-pch":
                if not LINUX_ONLY.search(a):
                    out.append(a)
            continue
        path = os.path.normpath(path)
        if path in ("/usr/include", "/usr/local/include") or LINUX_ONLY.search(path):
            continue
        path = path.replace("/mkspecs/linux-g++", "/mkspecs/win32-g++")
        out += ["-isystem" if a == "-isystem" else "-I", path]
    return out, pch

# Source -> flags. Unity batches name the sources they include.
flags = {}
default = None
for e in json.load(open(os.path.join(build, "compile_commands.json"))):
    f = os.path.normpath(os.path.join(e["directory"], e["file"]))
    wf = windows_flags(e["command"])
    if "/Unity/" in f:
        # A batch names its sources relative to the folder it was made for.
        members = [os.path.join(src_dir, m) for m in re.findall(r'#include "([^"]+\.cpp)"', open(f).read())]
    else:
        members = [f]
    for m in members:
        m = os.path.normpath(m)
        if m.startswith(src_dir + os.sep):
            flags[m] = wf
            if default is None and "/zelmora_core" in e["command"]:
                default = wf

if only:
    files = [os.path.abspath(f) for f in only]
else:
    selection = subprocess.run([sys.executable, os.path.join(root, "scripts", "windows-sources.py"), tree],
                               stdout=subprocess.PIPE, text=True)
    if selection.returncode != 0:
        sys.exit(selection.returncode)  # it said why
    files = [os.path.join(tree, f) for f in selection.stdout.splitlines()]
    # The repository's own sources must have their own flags.
    missing = [f for f in files if f.startswith(src_dir + os.sep) and f not in flags]
    if missing:
        print("check-windows: not in the build, configure again:", *missing, sep="\n  ")
        sys.exit(1)

def compile_args(wf):
    return [*wf, *WINDOWS_DEFINES, "-isystem", stage]

# Each file sees the headers its Linux target precompiles, included first as
# the Linux build does (so nothing is hidden there that this check would
# show). They are read as text, not precompiled: with a handful of files a
# Windows header cache costs more than it saves.
pch_dir = os.path.join(build, "windows-check", "pch")
def forced_header(linux_pch):
    tag = os.path.basename(os.path.dirname(linux_pch))
    header = os.path.join(pch_dir, tag, "cmake_pch.hxx")
    os.makedirs(os.path.dirname(header), exist_ok=True)
    text = open(linux_pch).read()
    if not os.path.exists(header) or open(header).read() != text:
        open(header, "w").write(text)
    if os.path.exists(header + ".gch"):
        os.remove(header + ".gch")  # left by an older check
    return header

# With ccache each file is compiled to an object (a few per cent dearer than
# syntax only) that the cache keeps, so a second clone of the same code checks
# in moments; a file that does not compile is never cached. Paths are hashed
# relative to the folder holding sources and build, as the build's own are.
ccache = None if os.environ.get("CCACHE_DISABLE") else shutil.which("ccache")
obj_dir = os.path.join(build, "windows-check", "obj")
os.makedirs(obj_dir, exist_ok=True)
cache_env = dict(os.environ,
                 CCACHE_BASEDIR=os.path.commonpath([root, tree, build]),
                 CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime")

def check(f):
    wf, pch = flags.get(f, default)
    if ccache:
        obj = os.path.join(obj_dir, hashlib.sha1(f.encode()).hexdigest()[:16] + ".o")
        cmd = [ccache, cxx, "-c", "-o", obj, *compile_args(wf)]
    else:
        cmd = [cxx, "-fsyntax-only", *compile_args(wf)]
    if pch:
        cmd += ["-include", forced[pch]]
    cmd.append(f)
    p = subprocess.run(cmd, cwd=build, capture_output=True, text=True, env=cache_env)
    return f, p.returncode, p.stderr

failed = []
jobs = int(os.environ.get("ZELMORA_CHECK_JOBS", len(os.sched_getaffinity(0))))
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    forced = {pch: forced_header(pch) for pch in {flags.get(f, default)[1] for f in files} - {None}}
    for f, rc, err in pool.map(check, files):
        rel = os.path.relpath(f, root)
        if rc != 0:
            failed.append(rel)
            print(f"FAILED (Windows): {rel}\n{err}", flush=True)
        elif err.strip():
            print(f"warnings (Windows): {rel}\n{err}", flush=True)
print(f"check-windows: {len(files)} files, {len(failed)} failed")
for rel in failed:
    print(f"  {rel}")
sys.exit(1 if failed else 0)
PY
