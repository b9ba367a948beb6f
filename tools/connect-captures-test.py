#!/usr/bin/env python3
"""tools/connect-captures.py on small files: which connections let a lambda
that captures by reference outlive what it captures, and which end in time."""
import os
import re
import sys
import tempfile

import source_check_cases as cases

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "connect-captures.py")

# (file name, text, lines reported as "line:context", why).
CASES = [
    ("singleton.cpp",
     "    void t() {\n        int n = 0;\n        connect(&Shell::instance(), &Shell::changed, this, [&] { ++n; });\n"
     "    }\n", ["3:this"], "a static sender, the test object as context"),
    ("alias.cpp",
     "    void t() {\n        auto& s = Shell::instance();\n        int n = 0;\n"
     "        connect(&s, &Shell::changed, this, [&] { ++n; });\n    }\n", ["4:this"],
     "a sender reached through a reference"),
    ("named_capture.cpp",
     "    void t() {\n        bool seen = false;\n        QObject::connect(&Session::instance(), &Session::changed,\n"
     "                         [&seen] { seen = true; });\n    }\n", ["3:none"],
     "a reference capture by name, no context, over two lines"),
    ("member_sender.cpp",
     "    void t() {\n        int n = 0;\n        connect(&server_, &QTcpServer::newConnection, this, [&] { ++n; });\n"
     "    }\n", ["3:this"], "a member of the test object as sender"),
    ("earlier_local.cpp",
     "    void a() {\n        Navigator nav;\n    }\n    void b() {\n        int n = 0;\n"
     "        connect(&nav, &Navigator::changed, this, [&] { ++n; });\n    }\n", ["6:this"],
     "a local of the same name in another function does not count"),
    # Connections that end with the scope, or capture nothing by reference.
    ("local_context.cpp",
     "    void t() {\n        int n = 0;\n        QObject listening;\n"
     "        connect(&Shell::instance(), &Shell::changed, &listening, [&] { ++n; });\n    }\n", [],
     "a context object local to the test"),
    ("local_sender.cpp",
     "    void t() {\n        Navigator nav;\n        int n = 0;\n"
     "        connect(&nav, &Navigator::changed, this, [&] { ++n; });\n    }\n", [],
     "a sender that is a local object"),
    ("new_sender.cpp",
     "    void t() {\n        QWidget host;\n        auto* v = new Page(&host);\n        int n = 0;\n"
     "        connect(v, &Page::closeRequested, [&] { ++n; });\n    }\n", [],
     "a sender made in the test and owned by its locals"),
    ("by_value.cpp",
     "    void t() {\n        auto n = std::make_shared<int>(0);\n"
     "        connect(&Shell::instance(), &Shell::changed, this, [n] { ++*n; });\n"
     "        connect(&Shell::instance(), &Shell::changed, this, [this] { go(); });\n    }\n", [],
     "captures by value and of this"),
    ("literals.cpp",
     "    void t() {\n        // connect(&Shell::instance(), &Shell::changed, this, [&] {});\n"
     "        log(\"connect(&a, &A::b, this, [&] {})\");\n    }\n", [],
     "connections in comments and strings"),
]


def run(*paths):
    return cases.run(SCRIPT, *paths)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tree:
        cases.write(tree, CASES)
        rc, out, err = run(tree)
        got = {}
        for line in out.splitlines():
            m = re.match(r"(.*?):(\d+): a lambda capturing by reference, connected (with `this` as context|"
                         r"without a context): ", line)
            if not m:
                failures.append(f"unexpected output line: {line}")
                continue
            context = "none" if m.group(3).startswith("without") else "this"
            got.setdefault(os.path.basename(m.group(1)), []).append(f"{m.group(2)}:{context}")
        cases.compare(CASES, got, failures)
        if rc != 1:
            failures.append(f"a tree with sites: exit code {rc}, expected 1")

        rc, out, _ = run(os.path.join(tree, "local_context.cpp"))
        if rc != 0 or out:
            failures.append(f"the file without a site: exit code {rc}, output {out!r}")
        cases.missing_path(SCRIPT, tree, failures)

    return cases.finish("connect-captures-test", CASES, failures)


if __name__ == "__main__":
    sys.exit(main())
