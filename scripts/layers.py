#!/usr/bin/env python3
"""Which folders of app/ a lower layer may include (docs/architecture.md, "The layers").

  layers.py check      every library source of a guarded folder includes only what its layer allows
  layers.py selftest   the check's own cases

The library sources of a folder are its *.h and *.cpp files, not those of its
subfolders and not its *_test.cpp files (as cmake/Zelv.cmake gathers them).
An include is "folder/…" relative to app/ (or a relative path that leads
there); includes without a folder (generated *.moc) and <…> includes are not
the app's layers.
"""

import os
import re
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Folder of app/ -> the folders of app/ its library may include.
ALLOWED = {
    # documents, ids, settings, the light's result, the write policy table, the cloud client
    'core': {'core'},
    # the store, the repository and its sync: it knows no area; the areas give
    # their rules through core/write_policy.h and data/area_rules.h (app/policies)
    'data': {'core', 'data'},
}

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def library_sources(app, folder):
    base = os.path.join(app, folder)
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name)
        if not os.path.isfile(path) or name.endswith('_test.cpp'):
            continue
        if name.endswith('.h') or name.endswith('.cpp'):
            yield path


def included_folder(app, source, target):
    """The folder of app/ that `target`, included from `source`, lies in; None when none."""
    if target.startswith('.'):
        resolved = os.path.normpath(os.path.join(os.path.dirname(source), target))
        rel = os.path.relpath(resolved, app)
        if rel.startswith('..'):
            return None
        target = rel
    parts = target.replace('\\', '/').split('/')
    if len(parts) < 2:
        return None
    return parts[0] if os.path.isdir(os.path.join(app, parts[0])) else None


def violations(app):
    found = []
    for folder, allowed in sorted(ALLOWED.items()):
        if not os.path.isdir(os.path.join(app, folder)):
            continue
        for source in library_sources(app, folder):
            with open(source, encoding='utf-8') as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                other = included_folder(app, source, m.group(1))
                if other is not None and other not in allowed:
                    line = text.count('\n', 0, m.start()) + 1
                    found.append(f'{os.path.relpath(source, app)}:{line}: includes "{m.group(1)}" '
                                 f'({folder}/ may include only {", ".join(f + "/" for f in sorted(allowed))})')
    return found


def check(app, out=sys.stdout):
    found = violations(app)
    for v in found:
        print(v, file=out)
    if found:
        print(f'{len(found)} include(s) against the layers (docs/architecture.md, "The layers")', file=out)
    return 1 if found else 0


def selftest():
    failed = []

    def case(what, files, expect):
        with tempfile.TemporaryDirectory() as tmp:
            app = os.path.join(tmp, 'app')
            for folder in ('core', 'data', 'health', 'load', 'data/bench', 'testing'):
                os.makedirs(os.path.join(app, folder), exist_ok=True)
            for rel, text in files.items():
                with open(os.path.join(app, rel), 'w', encoding='utf-8') as f:
                    f.write(text)
            got = len(violations(app))
            if got != expect:
                failed.append(f'{what}: {got} violation(s), expected {expect}')

    case('own and core headers', {'data/a.cpp': '#include "data/a.h"\n#include "core/doc.h"\n#include <QString>\n'}, 0)
    case('an area header in a source', {'data/a.cpp': '#include "data/a.h"\n#include "health/health.h"\n'}, 1)
    case('an area header in a header', {'data/a.h': '#pragma once\n#include "load/load.h"\n'}, 1)
    case('spaced directive', {'data/a.h': '  #  include "health/audit.h"\n'}, 1)
    case('relative path up into an area', {'data/a.cpp': '#include "../health/heat.h"\n'}, 1)
    case('relative path within data', {'data/a.cpp': '#include "./b.h"\n'}, 0)
    case('tests may read the areas', {'data/a_test.cpp': '#include "health/health.h"\n'}, 0)
    case('benchmark folder is no library source', {'data/bench/x.h': '#include "load/coverage.h"\n'}, 0)
    case('generated moc has no folder', {'data/a.cpp': '#include "a.moc"\n'}, 0)
    case('core includes data', {'core/c.cpp': '#include "data/dog_repository.h"\n'}, 1)
    case('two at once', {'data/a.cpp': '#include "health/a.h"\n#include "testing/b.h"\n'}, 2)

    for f in failed:
        print('selftest FAILED:', f)
    if not failed:
        print('selftest passed')
    return 1 if failed else 0


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else 'check'
    if mode == 'selftest':
        return selftest()
    if mode == 'check':
        return check(os.path.join(ROOT, 'app'))
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
