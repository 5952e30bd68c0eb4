#!/usr/bin/env python3
"""The layer check on a small tree of its own: a planted upward include, an include into another module's inside
and two headers of one name fail with the offending line and the rule; the same tree without them, a named seam
included, passes."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check-layers.py')
COMPILER = shutil.which('cc') or 'gcc'

# path -> text; a module is a folder whose CMakeLists.txt adds a library.
TREE = {
    'core/CMakeLists.txt': 'add_library(core STATIC core.c)\n',
    'core/include/core/core.h': '#pragma once\nint core_value(void);\n',
    'core/core.c': '#include <core/core.h>\nint core_value(void) { return 1; }\n',
    'lib/files/CMakeLists.txt': 'add_library(files STATIC files.c)\n',
    'lib/files/include/files.h': '#pragma once\n#include <core/core.h>\n',
    'lib/files/files_i.h': '#pragma once\n',
    'lib/files/files.c': '#include <files.h>\n#include "files_i.h"\nint files(void) { return core_value(); }\n',
    'services/ui/menu/CMakeLists.txt': 'add_library(menu STATIC menu.c)\n',
    'services/ui/menu/include/menu.h': '#pragma once\n#include <files.h>\n',
    'services/ui/menu/menu.c': '#include <menu.h>\nint menu(void) { return 0; }\n',
    'sim/board/usb_host/CMakeLists.txt': 'add_library(host STATIC usb_link.c)\n',
    'sim/board/usb_host/usb_link.c': '#include <usb_dcd.h>\nint link(void) { return 0; }\n',
    'platform/usb/CMakeLists.txt': 'add_library(usb STATIC usb.c)\n',
    'platform/usb/include/usb_dcd.h': '#pragma once\n',
    'platform/usb/usb.c': '#include <usb_dcd.h>\n',
    'tests/lib/files/test_files.c': '#include <files.h>\n#include "files_i.h"\n',
}
INCLUDES = ['core/include', 'lib/files/include', 'services/ui/menu/include', 'platform/usb/include']


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='check_layers_')
        self.addCleanup(shutil.rmtree, self.root)

    def run_check(self, tree):
        for path, text in tree.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        build = os.path.join(self.root, 'build')
        os.makedirs(build, exist_ok=True)
        entries = []
        for path in tree:
            if not path.endswith('.c'):
                continue
            flags = ' '.join(f'-I{self.root}/{d}' for d in INCLUDES)
            if path.startswith('tests/lib/files/'):
                flags += f' -iquote {self.root}/lib/files'
            entries.append({'directory': build, 'file': os.path.join(self.root, path),
                            'command': f'{COMPILER} {flags} -o {path}.o -c {os.path.join(self.root, path)}'})
        with open(os.path.join(build, 'compile_commands.json'), 'w') as f:
            json.dump(entries, f)
        return subprocess.run([sys.executable, CHECK, '--root', self.root, '--build', build],
                              capture_output=True, text=True)

    def test_the_tree_keeps_the_map_with_its_seam(self):
        result = self.run_check(TREE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn('keep the map', result.stdout)

    def test_faults_name_the_line_and_the_rule(self):
        cases = [
            ('an upward include', {'lib/files/files.c': '#include <files.h>\n#include <menu.h>\n'},
             'lib/files/files.c:2: #include <menu.h>',
             'rule: lib/ (floor 3) may include only its own and lower floors, not services/ (floor 5)'),
            ('another module\'s inside', {'services/ui/menu/menu.c': '#include <menu.h>\n#include "../../../lib/files/files_i.h"\n'},
             'services/ui/menu/menu.c:2: #include "../../../lib/files/files_i.h"',
             "rule: a module's inside (lib/files, outside its include/) is seen by its own files and its tests alone"),
            ('two headers of one name', {'services/ui/menu/include/core.h': '#pragma once\n'},
             'a header named core.h also at',
             'rule: no two headers of the tree share a name'),
        ]
        for name, planted, line, rule in cases:
            with self.subTest(name):
                self.setUp()
                result = self.run_check({**TREE, **planted})
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(line, result.stdout)
                self.assertIn(rule, result.stdout)


if __name__ == '__main__':
    unittest.main()
