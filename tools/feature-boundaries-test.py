#!/usr/bin/env python3
"""tools/feature-boundaries.py on a small tree: which includes reach from one
feature folder into another, and which only look as if they did."""
import os
import re
import sys
import tempfile

import source_check_cases as cases

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "feature-boundaries.py")

# (file under src, text, lines reported as "line:other feature", why).
CASES = [
    ("screens/kassa/kassa_screen.cpp", '#include "screens/kassa/kassa_screen.h"\n\n#include "core/api.h"\n'
     '#include "screens/history/history_view.h"\n#include "ui/theme.h"\n', ["4:history"],
     "a feature's source naming another feature's header"),
    ("screens/kassa/pay_panel.h", '#pragma once\n#include "screens/customers/trust.h"\n', ["2:customers"],
     "a header, not only a source"),
    ("screens/kassa/parts/line.cpp", '#include "screens/print/print_service.h"\n', ["1:print"],
     "a file in a folder of its feature"),
    ("screens/login/setup_view.cpp", '#include "../terms/terms_gate.h"\n', ["1:terms"],
     "a path from the including file"),
    ("screens/terms/terms_gate.cpp", '  #  include <screens/login/login_brand.h>\n', ["1:login"],
     "angle brackets and spaces around the hash"),
    ("screens/inventory/inv_pick.h",
     '#pragma once\n#include "screens/transfers/send_sheet.h"\n#include "screens/suppliers/transfers_screen.h"\n',
     ["2:transfers", "3:suppliers"], "each include on its own"),
    # Shapes that cross no boundary.
    ("screens/intake/intake_view.cpp",
     '#include "screens/intake/intake_view.h"\n#include "screens/intake/box_field.h"\n#include "box_field.h"\n'
     '#include "core/product_rules.h"\n#include "shell/nav.h"\n#include "ui/print/print_service.h"\n'
     '#include "intake_view.moc"\n', [],
     "its own feature, core, shell, ui, a header beside it and a moc file"),
    ("screens/intake/box_field.h", "#pragma once\n", [], "the header included beside it"),
    ("screens/dashboard/goal.cpp",
     '// #include "screens/kassa/kassa_screen.h"\n/* moved out:\n#include "screens/kassa/sale_mode.h"\n*/\n'
     'const char* k = "#include \\"screens/kassa/x.h\\"";\n', [],
     "includes inside comments and strings"),
    ("screens/shell_screens.cpp",
     '#include "screens/kassa/kassa_screen.h"\n#include "screens/history/history_view.h"\n', [],
     "the shell's makers, above every feature"),
    ("ui/trust_views.cpp", '#include "screens/customers/ds_bits.h"\n', [],
     "a file outside the feature folders (another rule's business)"),
]


def run(*args):
    return cases.run(SCRIPT, *args)


write = cases.write


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tree:
        src = os.path.join(tree, "src")
        write(src, CASES)
        rc, out, err = run(src)
        got = {}
        for line in out.splitlines():
            m = re.match(r"(.*?):(\d+): screens/(\w+) includes screens/(\w+) \(", line)
            if not m:
                failures.append(f"unexpected output line: {line}")
                continue
            got.setdefault(os.path.relpath(m.group(1), src), []).append(f"{m.group(2)}:{m.group(4)}")
        cases.compare(CASES, got, failures)
        if rc != 1:
            failures.append(f"a tree with crossings: exit code {rc}, expected 1")

        # A tree whose features keep to themselves passes.
        clean = os.path.join(tree, "clean")
        write(clean, [c for c in CASES if not c[2]])
        rc, out, _ = run(clean)
        if rc != 0 or out:
            failures.append(f"the tree without crossings: exit code {rc}, output {out!r}")
        cases.missing_path(SCRIPT, tree, failures)

    return cases.finish("feature-boundaries-test", CASES, failures)


if __name__ == "__main__":
    sys.exit(main())
