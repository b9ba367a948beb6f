#!/usr/bin/env python3
"""Lists the co_await expressions that hold a brace-initialised temporary.

GCC 12 miscompiles such temporaries inside a coroutine frame: `co_await
f(json{...})`, `co_await f({...})`, `co_await T{...}` may destroy the value
twice or too early, and memory is corrupted a moment later. Lambdas that copy
their captures (`co_await QtConcurrent::run([s] {...})`) fare the same. Name
the value first (`auto body = json{...}; co_await f(body);`) and await that.

Usage: coawait-temporaries.py [PATH...]   (folders are searched for C++ files;
default: src and tests beside this script). Prints file:line for each site
and exits with 1 when there is one, 0 when there is none, 2 on a bad path.
"""
import os
import re
import sys

EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".inc")
# A '{' right after one of these opens a lambda's body, not a value.
LAMBDA_BODY_AFTER = (")", "]", "mutable", "noexcept")
OPEN = "([{"
CLOSE = ")]}"


def blank_literals(text):
    """The text with comments, strings and character literals blanked out
    (newlines and lengths kept, so that positions and lines still match)."""
    out = []
    i, n = 0, len(text)

    def blank(s):
        return "".join(c if c == "\n" else " " for c in s)

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(blank(text[i:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                         or text[i - 1] in "uU8L"):
            m = re.match(r'R"([^()\\ \n]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            out.append('""' + blank(text[i + 2:j]))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and re.match(r"[0-9A-Fa-f]", text[i + 1:i + 2] or " ") \
                    and re.search(r"\b0[xXbB]?[0-9A-Fa-f']*$|\b[0-9][0-9']*$", text[:i]):
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + blank(text[i + 1:j - 1]) + c)
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def previous_token(code, at):
    j = at - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    if j < 0:
        return ""
    if code[j].isalnum() or code[j] == "_":
        k = j
        while k >= 0 and (code[k].isalnum() or code[k] == "_"):
            k -= 1
        return code[k + 1:j + 1]
    return code[j]


def matching_close(code, at):
    depth = 0
    for j in range(at, len(code)):
        if code[j] in OPEN:
            depth += 1
        elif code[j] in CLOSE:
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


def by_value_captures(capture):
    """Whether a lambda's capture list copies something into the closure
    ('this' and references are trivially destroyed, copies may not be)."""
    for item in (part.strip() for part in capture.split(",")):
        if item and not item.startswith("&") and item != "this":
            return True
    return False


def lambda_end(code, at):
    """Where the lambda whose capture list closes before `at` ends: past its
    parameters, specifiers and return type, and its body."""
    j = at
    while j < len(code):
        if code[j] == "(":
            j = matching_close(code, j) + 1
        elif code[j] == "{":
            return matching_close(code, j) + 1
        elif code[j] in ";,)]}":
            return j  # not a lambda after all
        else:
            j += 1
    return j


def starts_lambda(before):
    """Whether a '[' after this token opens a lambda's capture list rather
    than a subscript (which follows a name, a literal or a bracket)."""
    if before in ("co_await", "co_return", "return", ""):
        return True
    return not re.fullmatch(r"[\w)\]]+", before) and before not in ('"', "'")


def temporaries_in_await(code, start):
    """Kinds of the temporaries in the operand of the co_await whose keyword
    ends at `start`, up to the ';', ',' or closing bracket that ends it: value
    braces, and lambdas that copy captures. Lambda bodies are passed over (a
    co_await inside one is a statement of its own, found on its own)."""
    found = []
    depth = 0
    j = start
    while j < len(code):
        c = code[j]
        if c == "{":
            if previous_token(code, j) in LAMBDA_BODY_AFTER:
                j = matching_close(code, j) + 1
                continue
            found.append("braced")
            depth += 1
        elif c == "[" and starts_lambda(previous_token(code, j)):
            end = matching_close(code, j)
            if by_value_captures(code[j + 1:end]):
                found.append("lambda")
            j = lambda_end(code, end + 1)
            continue
        elif c in "([":
            depth += 1
        elif c in CLOSE:
            depth -= 1
            if depth < 0:
                break
        elif depth == 0 and c in ";,":
            break
        j += 1
    return found


def sites(text):
    """(line, column, kind) of each co_await that holds a temporary of the
    kinds above; kind is "braced" or "lambda", the first one found."""
    code = blank_literals(text)
    result = []
    for m in re.finditer(r"\bco_await\b", code):
        kinds = temporaries_in_await(code, m.end())
        if kinds:
            line = code.count("\n", 0, m.start()) + 1
            col = m.start() - (code.rfind("\n", 0, m.start()) + 1) + 1
            result.append((line, col, kinds[0]))
    return result


def files_under(path):
    if os.path.isfile(path):
        yield path
        return
    for root, dirs, names in os.walk(path):
        dirs.sort()
        for name in sorted(names):
            if name.endswith(EXTENSIONS):
                yield os.path.join(root, name)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    paths = argv[1:] or [os.path.join(here, "..", "src"), os.path.join(here, "..", "tests")]
    count = 0
    for path in paths:
        if not os.path.exists(path):
            print(f"coawait-temporaries: no such file or folder: {path}", file=sys.stderr)
            return 2
        for name in files_under(path):
            with open(name, encoding="utf-8", errors="replace") as f:
                text = f.read()
            lines = text.split("\n")
            for line, col, kind in sites(text):
                what = "a braced temporary" if kind == "braced" else "a lambda that copies captures"
                print(f"{os.path.relpath(name)}:{line}:{col}: co_await holds {what}: {lines[line - 1].strip()}")
                count += 1
    if count:
        print(f"coawait-temporaries: {count} sites; name the value before the co_await", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
