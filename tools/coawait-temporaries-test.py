#!/usr/bin/env python3
"""tools/coawait-temporaries.py on small files: which co_await expressions
hold a temporary GCC 12 mishandles, and which only look as if they did."""
import os
import re
import sys
import tempfile

import source_check_cases as cases

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "coawait-temporaries.py")

# (file name, text, lines reported as "line:kind", why).
CASES = [
    ("json_arg.cpp", "Task<> f() {\n    co_await Api::post(path, Json{{\"a\", 1}});\n}\n", ["2:braced"],
     "a braced json value as an argument"),
    ("init_list.cpp", "Task<> f() { co_await send({1, 2, 3}); }\n", ["1:braced"],
     "an initializer list"),
    ("empty_braces.cpp", "Task<> f() { const auto r = co_await load(id, {}); }\n", ["1:braced"],
     "a value made by empty braces"),
    ("awaiter.cpp", "Task<> f() { co_await RouteAwaiter{st.get()}; }\n", ["1:braced"],
     "the awaited object itself braced"),
    ("multi_line.cpp",
     "Task<> f() {\n    const Json r = co_await Api::post(\n        path,\n        QStringList{a, b},\n"
     "        true);\n}\n", ["2:braced"],
     "over several lines, reported at the co_await"),
    ("in_condition.cpp", "Task<> f() {\n    if (!(co_await check(QString{s}))) co_return;\n}\n", ["2:braced"],
     "inside an if's condition"),
    ("copying_lambda.cpp",
     "Task<> f() {\n    co_await QtConcurrent::run([d, name] {\n        write(d, name);\n    });\n}\n", ["2:lambda"],
     "a lambda that copies its captures"),
    ("init_capture.cpp", "Task<> f() { co_await run([s = std::move(s)]() mutable { use(s); }); }\n",
     ["1:lambda"], "an init-capture is a copy too"),
    ("two_sites.cpp",
     "Task<> f() {\n    co_await a({});\n    co_await b();\n    co_await c(T{1});\n}\n", ["2:braced", "4:braced"],
     "each statement on its own"),
    # Shapes that hold no such temporary.
    ("named.cpp", "Task<> f() {\n    const Json body{{\"a\", 1}};\n    co_await Api::post(path, body);\n}\n", [],
     "the value named before the co_await"),
    ("reference_lambda.cpp", "Task<> f() { co_await run([&] { go(); }); co_await run([this, &x]() { x(); }); }\n", [],
     "lambdas that capture only references and this"),
    ("lambda_body.cpp", "Task<> f() { co_await run([]() -> int { Json j{{\"a\", 1}}; return 0; }); }\n", [],
     "braces in a lambda's body, not in the awaited expression"),
    ("subscript.cpp", "Task<> f() { co_await show(items[i]); co_await show(map[\"k\"][0]); }\n", [],
     "subscripts are no capture lists"),
    ("after_statement.cpp", "Task<> f() {\n    while (co_await next()) {\n        Json j{{\"a\", 1}};\n    }\n"
     "    auto x = co_await g(a, b); Json k{};\n}\n", [],
     "braces after the co_await's statement or condition"),
    ("literals.cpp",
     "Task<> f() {\n    co_await log(\"{not a value}\", '{');\n    // co_await f({});\n"
     "    /* co_await T{}; */\n    co_await q(R\"({\"a\": 1})\");\n    int n = 1'000; co_await wait(n);\n}\n", [],
     "braces in strings, characters, raw strings and comments"),
    ("no_await.cpp", "void f() { send(Json{{\"a\", 1}}); auto t = [s] { return s; }; }\n", [],
     "braced values and lambdas outside any co_await"),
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
            m = re.match(r"(.*?):(\d+):\d+: co_await holds (a braced temporary|a lambda that copies captures): ", line)
            if not m:
                failures.append(f"unexpected output line: {line}")
                continue
            kind = "braced" if m.group(3).startswith("a braced") else "lambda"
            got.setdefault(os.path.basename(m.group(1)), []).append(f"{m.group(2)}:{kind}")
        cases.compare(CASES, got, failures)
        if rc != 1:
            failures.append(f"a tree with sites: exit code {rc}, expected 1")

        # One file with a site, one without: the exit code tells them apart.
        rc, out, _ = run(os.path.join(tree, "json_arg.cpp"))
        if rc != 1 or len(out.splitlines()) != 1:
            failures.append(f"the file with a site: exit code {rc}, output {out!r}")
        rc, out, _ = run(os.path.join(tree, "named.cpp"))
        if rc != 0 or out:
            failures.append(f"the file without a site: exit code {rc}, output {out!r}")
        cases.missing_path(SCRIPT, tree, failures)

    return cases.finish("coawait-temporaries-test", CASES, failures)


if __name__ == "__main__":
    sys.exit(main())
