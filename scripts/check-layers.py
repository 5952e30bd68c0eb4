#!/usr/bin/env python3
"""The layer check: every include line of the tree, as the compiler itself resolved it, against the floor map.

  scripts/check-layers.py [--build DIR] [--root DIR]   fails on an include that runs up a floor, into another
                                                       module's inside, or out of the tests into them; and on two
                                                       headers of one name
  scripts/check-layers.py --figures [--build DIR]      the include lines floor by floor, the seams used, the
                                                       exported folders and the linker's forced symbols

The include tree comes from `-E -H` over DIR/compile_commands.json (default build/default), so a header counts as
the compiler found it, not as its name suggests. docs/architecture.md has the map.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

# Bottom to top; a floor includes its own and lower floors.
FLOORS = ['sim', 'platform', 'core', 'lib', 'targets', 'services', 'apps', 'firmware', 'host']
# The TCP/IP stack's own sources, unpacked by scripts/fetch-lwip.sh, sit with the platform's libraries.
EXTERNAL = {'.deps/lwip': 'platform'}
# Beside the floors: generators and tests. Tools may use the host's PNG files.
BESIDE = ['tools', 'tests']

# The seams that stay: (includer's module, included module, why). An include between them passes whatever the floors.
SEAMS = [
    ('.deps/lwip', 'targets/t21/lwip',
     "lwIP's own headers include the options and architecture headers (lwipopts.h, arch/cc.h, arch/sys_arch.h) "
     "that the stack declares and the board's port supplies"),
    ('sim/board/usb_host', 'platform/usb',
     "the USB controller model implements the device stack's controller operations (usb_dcd.h), and the computer "
     "behind the cable reads the NCM blocks in the stack's own layout (usb_ncm.h)"),
    ('tools', 'host/png', 'the font generator reads and writes PNG files through the host\'s PNG module'),
]

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def run(cmd, cwd):
    return subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)


class Tree:
    """Files, modules and faces of a source tree."""

    def __init__(self, root):
        self.root = os.path.abspath(root)
        listed = run(['git', 'ls-files'], self.root)
        if listed.returncode == 0:
            self.files = listed.stdout.split()
        else:
            self.files = [os.path.relpath(os.path.join(d, f), self.root)
                          for d, _, fs in os.walk(self.root) for f in fs]
        self.modules = set()
        for f in self.files:
            if os.path.basename(f) == 'CMakeLists.txt' and f.split('/')[0] in FLOORS:
                text = open(os.path.join(self.root, f)).read()
                if re.search(r'^\s*add_(library|executable)\(', text, re.M):
                    self.modules.add(os.path.dirname(f))

    def module_of(self, path):
        for prefix in EXTERNAL:
            if path.startswith(prefix):
                return prefix
        folder = os.path.dirname(path)
        while folder:
            if folder in self.modules:
                return folder
            folder = os.path.dirname(folder)
        return None

    def floor_of(self, path):
        for prefix, floor in EXTERNAL.items():
            if path.startswith(prefix):
                return floor
        top = path.split('/')[0]
        return top if top in FLOORS else None

    def tested_module(self, path):
        """The module a file under tests/ tests (by the mirror), or None for the shared helpers."""
        parts = path.split('/')
        if parts[0] != 'tests' or len(parts) < 3 or parts[1] not in FLOORS:
            return None
        return self.module_of('/'.join(parts[1:]))

    def is_inside(self, path):
        module = self.module_of(path)
        return bool(module) and module in self.modules and not path.startswith(module + '/include/')


def include_edges(build, root, jobs):
    """(includer, included) pairs, relative to root, of every compile of the build."""
    entries = json.load(open(os.path.join(build, 'compile_commands.json')))

    def tree(entry):
        args = shlex.split(entry['command']) if 'command' in entry else list(entry['arguments'])
        cmd, skip = [], False
        for a in args:
            if skip:
                skip = False
            elif a == '-o':
                skip = True
            elif a != '-c':
                cmd.append(a)
        cmd += ['-E', '-H', '-o', os.devnull]
        out = run(cmd, entry['directory'])
        stack = [os.path.normpath(os.path.join(entry['directory'], entry['file']))]
        edges = set()
        for line in out.stderr.splitlines():
            if not line.startswith('.'):
                continue
            depth = len(line) - len(line.lstrip('.'))
            path = line[depth:].strip()
            if path[:2] in ('! ', 'x '):
                path = path[2:]
            path = os.path.normpath(os.path.join(entry['directory'], path))
            del stack[depth:]
            edges.add((stack[-1], path))
            stack.append(path)
        return edges

    edges = set()
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for found in pool.map(tree, entries):
            edges |= found
    build_dir = os.path.abspath(build)
    result = set()
    for a, b in edges:
        a, b = local(a, root, build_dir), local(b, root, build_dir)
        if a and b:
            result.add((a, b))
    return result


def local(path, root, build_dir):
    """A path of the tree relative to root; a generated file as the folder of the tree it was made for."""
    if path.startswith(build_dir + '/'):
        return os.path.relpath(path, build_dir)
    if path.startswith(root + '/'):
        return os.path.relpath(path, root)
    return None


def include_line(root, includer, included):
    """The line of `includer` that names `included`, and its number."""
    try:
        lines = open(os.path.join(root, includer)).read().splitlines()
    except OSError:
        return 0, '#include ... ' + os.path.basename(included)
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if m and (os.path.normpath(os.path.join(os.path.dirname(includer), m.group(1))) == included
                  or included.endswith('/' + m.group(1))):
            return number, line.strip()
    return 0, '#include ... ' + os.path.basename(included)


def seam_of(tree, includer, included):
    for low, high, why in SEAMS:
        if ((includer == low or includer.startswith(low + '/') or (low in EXTERNAL and includer.startswith(low))) and
                (included == high or included.startswith(high + '/'))):
            return (low, high, why)
    return None


# The TCP/IP stack's private headers (its pools and protocol lists): the network service alone reads them, for the
# statistics and the listeners it offers the others.
STACK_PRIVATE = '/src/include/lwip/priv/'
STACK_OWNER = 'services/net/network'


def judge(tree, includer, included):
    """None when the include keeps the map, else the rule it breaks."""
    if includer.startswith('.deps') and not seam_of(tree, includer, included):
        return None
    if (STACK_PRIVATE in included and included.startswith('.deps/lwip') and not includer.startswith('.deps') and
            not includer.startswith(STACK_OWNER + '/') and tree.tested_module(includer) != STACK_OWNER):
        return f'the TCP/IP stack\'s private headers (lwip/priv) are read by the network service ({STACK_OWNER}) alone'
    top_a, top_b = includer.split('/')[0], included.split('/')[0]
    if top_b == 'tests' and top_a != 'tests':
        return 'only tests include test helpers (tests/)'
    if seam_of(tree, includer, included):
        return None
    if top_b not in FLOORS and not included.startswith(tuple(EXTERNAL)):
        return None
    module_b = tree.module_of(included)
    if top_a == 'tests':
        if tree.is_inside(included) and tree.tested_module(includer) != module_b:
            return f'a module\'s inside ({module_b}, outside its include/) is seen by its own files and its tests alone'
        return None
    if top_a == 'tools':
        return 'tools include nothing of the floors but the named seams'
    floor_a, floor_b = tree.floor_of(includer), tree.floor_of(included)
    if floor_a is None or floor_b is None:
        return None
    if FLOORS.index(floor_b) > FLOORS.index(floor_a):
        return (f'{floor_a}/ (floor {FLOORS.index(floor_a)}) may include only its own and lower floors, '
                f'not {floor_b}/ (floor {FLOORS.index(floor_b)})')
    if tree.is_inside(included) and tree.module_of(includer) != module_b:
        return f'a module\'s inside ({module_b}, outside its include/) is seen by its own files and its tests alone'
    return None


def same_names(tree):
    by_name = collections.defaultdict(list)
    for f in tree.files:
        if f.endswith(('.h', '.hpp')) and not f.startswith('.deps'):
            by_name[os.path.basename(f)].append(f)
    return {name: paths for name, paths in by_name.items() if len(paths) > 1}


def exported_folders(tree):
    """The folders the project's CMake files export to their dependants (PUBLIC or INTERFACE include folders), and
    how many of them hold more than headers of a face (sources or a module's inside below them)."""
    folders = set()
    for f in tree.files:
        if os.path.basename(f) != 'CMakeLists.txt' or f.startswith('tests/'):
            continue
        text = open(os.path.join(tree.root, f)).read()
        for m in re.finditer(r'target_include_directories\(\s*\S+\s+(PUBLIC|INTERFACE)([^)]*)\)', text):
            for item in m.group(2).split('PRIVATE')[0].split():
                item = item.replace('${CMAKE_CURRENT_SOURCE_DIR}', os.path.dirname(f)).replace('${PROJECT_SOURCE_DIR}', '')
                if '$' not in item:
                    folders.add(os.path.normpath(item.strip('/')) or '.')
    exposing = 0
    for folder in folders:
        below = [f for f in tree.files if folder == '.' or f.startswith(folder + '/')]
        if any(not f.endswith(('.h', '.hpp')) or f.endswith(('_i.h', '_i.hpp')) for f in below):
            exposing += 1
    return len(folders), exposing


def forced_symbols(tree):
    """The linker options that force a symbol in (--undefined), as written in the CMake files."""
    options = []
    for f in tree.files:
        if os.path.basename(f) == 'CMakeLists.txt' or f.endswith('.cmake'):
            for m in re.finditer(r'--undefined=([A-Za-z_0-9${}]+)', open(os.path.join(tree.root, f)).read()):
                options.append((f, m.group(1)))
    return options


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--build', help='the build folder with compile_commands.json (default ROOT/build/default)')
    parser.add_argument('--figures', action='store_true')
    parser.add_argument('--jobs', type=int, default=min(8, os.cpu_count() or 1))
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    build = os.path.abspath(args.build or os.path.join(root, 'build', 'default'))
    if not os.path.exists(os.path.join(build, 'compile_commands.json')):
        print(f'check-layers: no {build}/compile_commands.json (configure the build first)', file=sys.stderr)
        return 2
    tree = Tree(root)
    edges = include_edges(build, root, args.jobs)

    if args.figures:
        return figures(tree, edges)

    faults = []
    for includer, included in sorted(edges):
        rule = judge(tree, includer, included)
        if rule:
            number, line = include_line(root, includer, included)
            faults.append(f'{includer}:{number}: {line}\n    -> {included}\n    rule: {rule}')
    for name, paths in sorted(same_names(tree).items()):
        faults.append(f'{paths[0]}: a header named {name} also at {", ".join(paths[1:])}\n'
                      '    rule: no two headers of the tree share a name')
    for fault in faults:
        print(fault)
    if faults:
        print(f'check-layers: {len(faults)} fault(s) against the map in docs/architecture.md', file=sys.stderr)
        return 1
    print(f'check-layers: {len(edges)} include lines keep the map')
    return 0


def figures(tree, edges):
    matrix = collections.Counter()
    upward, seams, insides = 0, collections.Counter(), 0
    for includer, included in edges:
        floor_a, floor_b = tree.floor_of(includer), tree.floor_of(included)
        if floor_a and floor_b and floor_a != floor_b:
            matrix[(floor_a, floor_b)] += 1
            if FLOORS.index(floor_b) > FLOORS.index(floor_a):
                seam = seam_of(tree, includer, included)
                if seam:
                    seams[seam[:2]] += 1
                else:
                    upward += 1
        if (floor_a and tree.is_inside(included) and tree.module_of(includer) != tree.module_of(included)):
            insides += 1
    print('Include lines between floors (row includes column; * runs up):')
    print('%10s ' % '' + ' '.join('%8s' % f for f in FLOORS))
    for a in FLOORS:
        cells = []
        for b in FLOORS:
            n = matrix[(a, b)]
            up = n and FLOORS.index(b) > FLOORS.index(a)
            cells.append('%8s' % (f'{n}*' if up else (n or '.')))
        print('%10s ' % a + ' '.join(cells))
    print(f'Upward include lines outside the named seams: {upward}')
    for (low, high), n in sorted(seams.items()):
        print(f'Seam {low} -> {high}: {n}')
    print(f'Include lines of a floor file into another module\'s inside: {insides}')
    exported, exposing = exported_folders(tree)
    print(f'Exported include folders: {exported}, of which {exposing} hold more than a face (sources or insides)')
    forced = forced_symbols(tree)
    print(f'--undefined options in the CMake files: {len(forced)}')
    same = same_names(tree)
    print(f'Header names used twice: {len(same)}' + (f' ({", ".join(sorted(same))})' if same else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
