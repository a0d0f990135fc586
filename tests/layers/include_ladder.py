#!/usr/bin/env python3
"""Lists the include edges between the program's libraries and fails on one the ladder forbids.

Each --rung is "layer|kind|folders|uses...": the layer's name, its kind (engine, platform, services,
ui or app), the folders its files sit in relative to --top, separated by commas ("engine/**" takes
every folder below engine/, "src/*/ui" every subsystem's ui folder), and the layers it uses
directly, separated by spaces. The engine's modules are rungs of their own (each one a public header
folder and a source folder), below a rung "engine" that the program's layers use. A file may
include headers of its own layer and of every layer reachable through "uses".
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
# A scene reaches storage and the platform through services, never by their headers.
SCENES_KEEP_CLEAR_OF = ('storage', 'platform')
# Folders whose files call no singleton of these layers: they reach them through a service.
NO_SINGLETONS = {'src/scapes/ui': ('storage', 'cloud', 'core')}
SINGLETON_CALL = r'\b({names})::(GetInstance|getInstance|peekInstance)\s*\('
CLASS = re.compile(r'^\s*class\s+(\w+)\s*(?:final\s*)?[:{]', re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')


class Rung:
    def __init__(self, text, index):
        parts = text.split('|')
        if len(parts) != 4:
            raise SystemExit(f'bad rung "{text}": want layer|kind|folder|uses')
        self.name, self.kind = parts[0], parts[1]
        self.folders = parts[2].split(',')
        self.uses = parts[3].split()
        self.index = index

    def match(self, directory):
        """How specific the rung's folder holding `directory` is (its literal length), or None."""
        best = None
        for folder in self.folders:
            if folder.endswith('/**'):
                base = folder[:-3]
                held = directory == base or directory.startswith(base + '/')
            else:
                held = fnmatch.fnmatchcase(directory, folder)
            if held:
                best = max(best or 0, len(folder.replace('*', '')))
        return best


def layer_of(path, rungs):
    """The rung a file (relative to the top) belongs to; the most specific folder wins."""
    directory = os.path.dirname(path)
    matches = [(r.match(directory), r) for r in rungs]
    matches = [(length, r) for length, r in matches if length is not None]
    if not matches:
        return None
    # "src/shell/app" before "src/*" patterns and "engine/src/scene" before "engine/**": the longest
    # literal folder first.
    return max(matches, key=lambda match: match[0])[1]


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


def is_scene(path):
    """A scene's own file in a ui folder: its name holds "Scene" (its base included)."""
    parts = path.split('/')
    return len(parts) == 4 and parts[0] == 'src' and parts[2] == 'ui' and 'Scene' in parts[3]


def classes_of(top, rung):
    """The classes the headers of a layer declare."""
    names = set()
    for folder in rung.folders:
        base = os.path.join(top, folder.rstrip('/*'))
        for name in sorted(os.listdir(base)) if os.path.isdir(base) else []:
            if name.endswith('.h'):
                with open(os.path.join(base, name), encoding='utf-8', errors='replace') as text:
                    names.update(CLASS.findall(text.read()))
    return names


def singleton_faults(top, rungs):
    by_name = {r.name: r for r in rungs}
    faults = []
    for folder, layers in sorted(NO_SINGLETONS.items()):
        names = set()
        for layer in layers:
            if layer in by_name:
                names |= classes_of(top, by_name[layer])
        if not names or not os.path.isdir(os.path.join(top, folder)):
            continue
        call = re.compile(SINGLETON_CALL.format(names='|'.join(sorted(names))))
        for file in sorted(os.listdir(os.path.join(top, folder))):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = f'{folder}/{file}'
            with open(os.path.join(top, path), encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    for match in call.finditer(line):
                        faults.append(f'{path}:{number}: calls {match.group(1)}::{match.group(2)}, a singleton of '
                                      f'{"/".join(layers)}; {folder} reaches them through a service')
    return faults


def scan(top, rungs):
    closure = reachable(rungs)
    edges = Counter()
    faults = []
    roots = sorted({folder.split('/')[0] for r in rungs for folder in r.folders})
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
                        if (source.kind == 'ui' and is_scene(path) and target is not source
                                and target.name in SCENES_KEEP_CLEAR_OF):
                            faults.append(f'{where}: the scene includes {name} of {target.name}; '
                                          f'scenes reach {target.name} through services')
                        if source.kind == 'services' and header.startswith('engine/include/engine/ui/'):
                            faults.append(f'{where}: services of {source.name} include the engine UI header {name}')
                        if (target.kind == 'ui' and source.kind == 'ui' and header.endswith('Scene.h')
                                and header.split('/')[1] != path.split('/')[1]):
                            faults.append(f'{where}: includes the scene header {name} of another subsystem; '
                                          'reach other scenes through shell/ui/SceneFactories.h')
    faults += singleton_faults(top, rungs)
    return edges, faults


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--top', required=True)
    parser.add_argument('--rung', action='append', required=True)
    parser.add_argument('--pending', action='append', default=[],
                        help='a file still to move off a rule: its faults are listed, not failed on, and '
                             'a pending file that breaks nothing any more is itself a fault')
    args = parser.parse_args()
    rungs = [Rung(text, index) for index, text in enumerate(args.rung)]
    edges, faults = scan(args.top, rungs)
    pending = [f for f in faults if f.split(':', 1)[0] in args.pending]
    faults = [f for f in faults if f not in pending]
    for path in args.pending:
        if not any(f.startswith(path + ':') for f in pending):
            faults.append(f'{path}: is listed as pending but keeps the ladder; take it off the list')
    if pending:
        print(f'{len(pending)} include(s) of files still to move:')
        for fault in pending:
            print('  ' + fault)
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
