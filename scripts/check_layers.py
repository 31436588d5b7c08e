#!/usr/bin/env python3
"""Checks that the libraries form the stack that SIM_LIBRARY_STACK (top-level
CMakeLists.txt) lists, bottom first: a library (its sources, headers and tests)
includes, links and calls only libraries listed before it, and its own.

usage: check_layers.py SOURCE_DIR BUILD_DIR

Reads BUILD_DIR/library_stack.txt, which the build writes from the list, and
checks four things:
  - folders: a top-level folder holds the libraries of consecutive places in
    the stack (one layer, or neighbouring layers of one kind, as platform/);
  - includes: every quoted include of a file inside a library's folder;
  - link lines: each library names only libraries below it, each once, and
    none sets LINK_INTERFACE_MULTIPLICITY;
  - symbols: no library's objects refer to a symbol that only a library above
    it defines (from the built archives, with nm).
Files outside every library folder (programs, benchmarks, plug-ins) may include
anything. Prints each violation and exits 1 when there is any.
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.ipp', '.inl', '.tpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_stack(build):
    path = os.path.join(build, 'library_stack.txt')
    if not os.path.exists(path):
        sys.exit(f'check_layers: {path} is missing; configure the build first')
    stack = []
    for line in open(path, encoding='utf-8'):
        fields = line.rstrip('\n').split('\t')
        if len(fields) != 6 or fields[0] != 'library':
            continue
        _, folder, target, built, links, multiplicity = fields
        stack.append({'folder': folder.strip('/'), 'target': target, 'file': built,
                      'links': [l for l in links.split('|') if l], 'multiplicity': multiplicity})
    return stack


class Stack:
    def __init__(self, entries):
        self.entries = entries
        self.position = {e['target']: i for i, e in enumerate(entries)}
        # Longest folder first, so that "program/hostif" wins over a shorter prefix.
        self.by_folder = sorted(entries, key=lambda e: len(e['folder']), reverse=True)

    def owner(self, relative_path):
        for e in self.by_folder:
            if relative_path == e['folder'] or relative_path.startswith(e['folder'] + '/'):
                return e
        return None

    def above(self, a, b):
        """True when library b lies above library a."""
        return self.position[b['target']] > self.position[a['target']]


def check_folders(stack, report):
    places = defaultdict(list)
    for i, e in enumerate(stack.entries):
        places[e['folder'].split('/')[0]].append(i)
    for top, held in places.items():
        if held[-1] - held[0] + 1 != len(held):
            between = [stack.entries[i]['target'] for i in range(held[0], held[-1] + 1) if i not in held]
            names = ', '.join(stack.entries[i]['target'] for i in held)
            report('folder', None, None,
                   f'{top}/ holds {names}, which are not neighbours in the stack ({", ".join(between)} between them)')


def check_includes(source, stack, report):
    for root, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not d.startswith('.') and not d.startswith('build')]
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            relative = os.path.relpath(path, source)
            includer = stack.owner(relative)
            if not includer:
                continue
            text = open(path, encoding='utf-8', errors='replace').read()
            for match in INCLUDE.finditer(text):
                header = match.group(1)
                for candidate in (os.path.join(source, header), os.path.join(root, header)):
                    if os.path.exists(candidate):
                        included = stack.owner(os.path.relpath(os.path.realpath(candidate), source))
                        if included and stack.above(includer, included):
                            line = text.count('\n', 0, match.start()) + 1
                            report('include', includer, included, f'{relative}:{line} includes "{header}"')
                        break


def check_links(stack, report):
    for e in stack.entries:
        if e['multiplicity']:
            report('link', e, None, f'{e["target"]} sets LINK_INTERFACE_MULTIPLICITY {e["multiplicity"]}')
        seen = set()
        for name in e['links']:
            if name in seen:
                report('link', e, None, f'{e["target"]} names {name} twice on its link line')
            seen.add(name)
            if name in stack.position and stack.above(e, stack.entries[stack.position[name]]):
                report('link', e, stack.entries[stack.position[name]], f'{e["target"]} links {name}')


def nm_symbols(path):
    """(defined, undefined) global symbols of an archive or shared library;
    undefined as (object, symbol) pairs. Weak definitions do not count."""
    args = ['nm', '-P', '-g', '-A']
    if path.endswith('.so') or '.so.' in os.path.basename(path):
        args.append('-D')
    out = subprocess.run(args + [path], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), []
    for line in out.splitlines():
        # "<archive>[<object>]: <symbol> <type> ..." or "<file>: <symbol> <type> ..."
        where, _, rest = line.partition(': ')
        parts = rest.split()
        if len(parts) < 2:
            continue
        symbol, kind = parts[0], parts[1]
        if kind == 'U':
            obj = where[where.find('[') + 1:-1] if where.endswith(']') else os.path.basename(where)
            undefined.append((obj, symbol))
        elif kind in 'TDBRGS' and kind.isupper():
            defined.add(symbol)
    return defined, undefined


def demangle(symbols):
    out = subprocess.run(['c++filt'], input='\n'.join(symbols), capture_output=True, text=True).stdout
    return out.splitlines() if out else symbols


def check_symbols(stack, report):
    tables = {}
    for e in stack.entries:
        if not os.path.exists(e['file']):
            sys.exit(f'check_layers: {e["file"]} is missing; build first')
        tables[e['target']] = nm_symbols(e['file'])
    for e in stack.entries:
        defined_here = tables[e['target']][0]
        for obj, symbol in tables[e['target']][1]:
            if symbol in defined_here:
                continue
            definers = [d for d in stack.entries if symbol in tables[d['target']][0]]
            if definers and all(stack.above(e, d) for d in definers):
                name = demangle([symbol])[0]
                report('symbol', e, definers[0], f'{obj} of {e["target"]} calls {name}, defined in {definers[0]["target"]}')


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    stack = Stack(read_stack(build))
    violations = defaultdict(list)

    def report(kind, lower, upper, text):
        violations[kind].append(text)

    check_folders(stack, report)
    check_includes(source, stack, report)
    check_links(stack, report)
    check_symbols(stack, report)
    order = ' < '.join(e['target'] for e in stack.entries)
    if not violations:
        print(f'check_layers: the libraries keep their stack ({order})')
        return 0
    print('check_layers: the libraries break their stack. The order (SIM_LIBRARY_STACK in', file=sys.stderr)
    print(f'CMakeLists.txt) is {order}; calls upward go through hooks or registries,', file=sys.stderr)
    print('and a library placed apart from its folder\'s others gets a top-level folder of its own.', file=sys.stderr)
    for kind in ('folder', 'include', 'link', 'symbol'):
        for text in sorted(set(violations[kind])):
            print(f'  {kind}: {text}', file=sys.stderr)
    return 1


if __name__ == '__main__':
    sys.exit(main())
