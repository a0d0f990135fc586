#!/usr/bin/env python3
"""Lists the include edges between the program's libraries and fails on one the ladder forbids.

Each --rung is "layer|kind|folder|uses...": the layer's name, its kind (engine, platform, services,
ui or app), the folder its files sit in relative to --top ("engine/**" takes every folder below
engine/, "src/*/ui" every subsystem's ui folder), and the layers it uses directly, separated by
spaces. A file may include headers of its own layer and of every layer reachable through "uses".
Besides that, services include no engine UI header, and a scene's header is included only from its
own subsystem's ui folder or the application: other scenes go through the scene factories. The
services of connection, content and shell include nothing of cloud, whatever their rung uses: the
saved sensor, the packs and the shell's services need no account.
"""
import argparse
import fnmatch
import os
import re
import sys
from collections import Counter

# Services that stay clear of another layer even where the rungs would let them reach it.
KEPT_APART = {('connection', 'cloud'), ('content', 'cloud'), ('shell', 'cloud')}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


class Rung:
    def __init__(self, text, index):
        parts = text.split('|')
        if len(parts) != 4:
            raise SystemExit(f'bad rung "{text}": want layer|kind|folder|uses')
        self.name, self.kind, self.folder = parts[0], parts[1], parts[2]
        self.uses = parts[3].split()
        self.index = index

    def holds(self, directory):
        if self.folder.endswith('/**'):
            base = self.folder[:-3]
            return directory == base or directory.startswith(base + '/')
        return fnmatch.fnmatchcase(directory, self.folder)


def layer_of(path, rungs):
    """The rung a file (relative to the top) belongs to; the most specific folder wins."""
    directory = os.path.dirname(path)
    matches = [r for r in rungs if r.holds(directory)]
    if not matches:
        return None
    # "src/shell/app" before "src/*" patterns and "engine/**": the longest literal prefix first.
    return max(matches, key=lambda r: len(r.folder.replace('*', '')))


def reachable(rungs):
    by_name = {r.name: r for r in rungs}
    closure = {}
    for rung in rungs:
        seen, todo = set(), list(rung.uses)
        while todo:
            name = todo.pop()
            if name in seen:
                continue
            if name not in by_name:
                raise SystemExit(f'rung {rung.name} uses unknown layer {name}')
            seen.add(name)
            todo.extend(by_name[name].uses)
        closure[rung.name] = seen
    return closure


def resolve(top, including, quote, target):
    """The file an include names, relative to the top, or None for an outside header."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.join(os.path.dirname(including), target))
        candidates.append(os.path.join('src', target))
        candidates.append(target)
        candidates.append(os.path.join('engine/src', target))
    candidates.append(os.path.join('engine/include', target))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(top, candidate)):
            return candidate
    return None


def scan(top, rungs):
    closure = reachable(rungs)
    edges = Counter()
    faults = []
    roots = sorted({r.folder.split('/')[0] for r in rungs})
    for root in roots:
        for directory, subdirs, files in os.walk(os.path.join(top, root)):
            subdirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(directory, file), top)
                source = layer_of(path, rungs)
                if source is None:
                    continue
                with open(os.path.join(top, path), encoding='utf-8', errors='replace') as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quote, name = match.groups()
                        header = resolve(top, path, quote, name)
                        if header is None:
                            continue
                        target = layer_of(header, rungs)
                        if target is None:
                            continue
                        where = f'{path}:{number}'
                        if target is not source:
                            edges[(source.name, target.name)] += 1
                            if target.name not in closure[source.name]:
                                how = ('above it' if target.index > source.index
                                       else f'not among the layers {source.name} uses')
                                faults.append(f'{where}: {source.name} includes {name} of {target.name}, '
                                              f'which is {how}')
                        if (source.kind == 'services' and target is not source
                                and (source.name, target.name) in KEPT_APART):
                            faults.append(f'{where}: services of {source.name} include {name} of {target.name}; '
                                          f'{source.name} services keep clear of {target.name}')
                        if source.kind == 'services' and header.startswith('engine/include/engine/ui/'):
                            faults.append(f'{where}: services of {source.name} include the engine UI header {name}')
                        if (target.kind == 'ui' and source.kind == 'ui' and header.endswith('Scene.h')
                                and header.split('/')[1] != path.split('/')[1]):
                            faults.append(f'{where}: includes the scene header {name} of another subsystem; '
                                          'reach other scenes through shell/ui/SceneFactories.h')
    return edges, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--top', required=True)
    parser.add_argument('--rung', action='append', required=True)
    args = parser.parse_args()
    rungs = [Rung(text, index) for index, text in enumerate(args.rung)]
    edges, faults = scan(args.top, rungs)
    print('Include edges between layers (includes counted):')
    for (source, target), count in sorted(edges.items()):
        print(f'  {source} -> {target}: {count}')
    if faults:
        print(f'{len(faults)} include(s) break the ladder:')
        for fault in faults:
            print('  ' + fault)
        return 1
    print('No include points up the ladder.')
    return 0


if __name__ == '__main__':
    sys.exit(main())
