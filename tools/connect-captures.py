#!/usr/bin/env python3
"""Lists the connections whose lambda captures by reference and whose life is
not bounded by the scope of what it captures.

`connect(&Shell::instance(), &Shell::changed, this, [&] { ++notices; })` in a
test function outlives the function: the shell and the test object both stay,
so a later emit writes into a stack frame that belongs to another function by
then. Unoptimised builds often survive it; an optimised one keeps a QString
there and crashes in its destructor. Give such a connection a context object
local to the scope (`QObject listening; connect(sender, signal, &listening,
[&] {...});`) or capture by value.

Reported: a `connect(...)` whose lambda captures by reference (`[&]`,
`[&x]`), whose context is `this` or missing, and whose sender is not declared
in the same function as a local object or a pointer to a new one (a sender
reached through a static, a reference, a member or a parameter may outlive
the locals).

Usage: connect-captures.py [PATH...]   (folders are searched for C++ files;
default: src and tests beside this script). Prints file:line for each site
and exits with 1 when there is one, 0 when there is none, 2 on a bad path.
"""
import importlib.util
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("coawait_temporaries", os.path.join(HERE, "coawait-temporaries.py"))
_co = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_co)
blank_literals, matching_close, files_under = _co.blank_literals, _co.matching_close, _co.files_under


def arguments(code, open_at):
    """The top-level arguments of the call whose '(' is at open_at, as
    (start, end) spans, and the position of its ')'."""
    close = matching_close(code, open_at)
    spans, depth, start = [], 0, open_at + 1
    for j in range(open_at + 1, close):
        c = code[j]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            spans.append((start, j))
            start = j + 1
    spans.append((start, close))
    return spans, close


def captures_by_reference(arg):
    m = re.match(r"\s*\[([^\]]*)\]", arg)
    if not m:
        return False
    return any(item.strip().startswith("&") for item in m.group(1).split(","))


# A function's first line at class or file level: `void name(...) {`.
FUNCTION_START = re.compile(r"^ {0,4}[A-Za-z_][\w:<>, ]*[\w>&*]\s+[A-Za-z_]\w*\s*\([^;{}]*\)\s*(?:const\s*)?"
                            r"(?:override\s*)?\{", re.M)


def sender_is_local(code, before, sender):
    """Whether the sender is an object declared in the enclosing function as
    a local or a pointer to one (such an object dies with the scope, and its
    connections with it); not a static, a reference, a member or a parameter."""
    s = sender.strip().lstrip("&*( ")
    m = re.match(r"([A-Za-z_]\w*)(\s*::)?", s)
    if not m or m.group(2) or m.group(1) == "this":
        return False
    name = m.group(1)
    starts = [f.end() for f in FUNCTION_START.finditer(code, 0, before)]
    begin = starts[-1] if starts else 0
    # `Type name(...)`, `Type name{...}`, `Type name;`, `auto* name = ...`.
    decl = re.compile(r"(?:^|[;{}(]|\n)\s*(?:const\s+)?[A-Za-z_][\w:<>, ]*?[\w>&*]\s*(?<![\w])" +
                      re.escape(name) + r"\s*(?:[({;=]|\[)")
    last = None
    for d in decl.finditer(code, begin, before):
        last = d
    if not last:
        return False
    declared = code[last.start():last.end() - 1]
    return "&" not in declared and "return" not in declared


def sites(text):
    code = blank_literals(text)
    result = []
    for m in re.finditer(r"\bconnect\s*\(", code):
        spans, _ = arguments(code, m.end() - 1)
        args = [code[a:b] for a, b in spans]
        lam = next((i for i, a in enumerate(args) if a.lstrip().startswith("[")), None)
        if lam is None or lam < 2 or not captures_by_reference(args[lam]):
            continue
        context = args[2].strip() if lam == 3 else None
        if lam == 3 and context != "this":
            continue
        if sender_is_local(code, m.start(), args[0]):
            continue
        line = code.count("\n", 0, m.start()) + 1
        result.append((line, "this" if context else "none"))
    return result


def main(argv):
    paths = argv[1:] or [os.path.join(HERE, "..", "src"), os.path.join(HERE, "..", "tests")]
    count = 0
    for path in paths:
        if not os.path.exists(path):
            print(f"connect-captures: no such file or folder: {path}", file=sys.stderr)
            return 2
        for name in files_under(path):
            with open(name, encoding="utf-8", errors="replace") as f:
                text = f.read()
            lines = text.split("\n")
            for line, context in sites(text):
                how = "with `this` as context" if context == "this" else "without a context"
                print(f"{os.path.relpath(name)}:{line}: a lambda capturing by reference, connected {how}: "
                      f"{lines[line - 1].strip()}")
                count += 1
    if count:
        print(f"connect-captures: {count} sites; give the connection a context local to the captured scope",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
