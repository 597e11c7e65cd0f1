#!/usr/bin/env python3
"""Checks that every engine module includes only itself and the modules below it.

Reads every `#include "<module>/..."` in the sources under engine/ and reports each
one that reaches a module higher in LAYERS than the file's own, and checks that
engine/CMakeLists.txt adds the module libraries in the same order (each links the
one added before it). Exit status 1 on any finding, 0 otherwise.

    check_layers.py [--root DIR]
"""

import argparse
import re
import sys
from pathlib import Path

# The engine's modules from the bottom up, as folders below engine/. A module may
# include itself and anything before it in this list, nothing after it. The game
# (Classes/, ios/) sits above all of them.
LAYERS = [
    'foundation',      # values, math, memory, strings, log, scheduler
    'platform/host',   # the machine: window, GL context, files, sound, URLs, text
    'events',          # events, listeners, the dispatcher, text input
    'platform',        # application, GL view, files, codecs, device services
    'network',         # HTTP client
    'audio',           # sound engine
    'renderer',        # render commands, GL programs and state, images, textures
    'scenegraph',      # nodes, scenes, layers, cameras, lights, the action manager
    'content',         # sprites, labels, tile maps, particles, menus
    'actions',         # the actions that move, fade and animate nodes
    'ui',              # widgets and layouts
    'app',             # the director, scene transitions, console, statistics
]

MODULE_CALL = re.compile(r'^\s*ge_add_module\(\s*(\w+)\s+DIRS\s+([\w/]+)', re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {'.h', '.hpp', '.inl', '.c', '.cc', '.cpp', '.mm'}


def module_of(relative):
    """The module a path below engine/ (or an include path) belongs to, or None."""
    best = None
    for name in LAYERS:
        if relative == name or relative.startswith(name + '/'):
            # The longest match wins: platform/host/X is the host, not platform.
            if best is None or len(name) > len(best):
                best = name
    return best


def violations(engine_dir):
    rank = {name: i for i, name in enumerate(LAYERS)}
    found = []
    for path in sorted(engine_dir.rglob('*')):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(engine_dir).as_posix()
        own = module_of(relative)
        if own is None:
            found.append((relative, 0, '', f'{relative} is in no module of the layer list'))
            continue
        for number, line in enumerate(path.read_text(encoding='utf-8', errors='replace').splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or '/' not in match.group(1):
                continue
            target = module_of(match.group(1))
            if target is not None and rank[target] > rank[own]:
                found.append((relative, number, match.group(1), f'{own} includes {target}, which sits above it'))
    return found


def cmake_order_problems(engine_dir):
    """Differences between the order engine/CMakeLists.txt adds modules in and LAYERS."""
    cmake = engine_dir / 'CMakeLists.txt'
    if not cmake.is_file():
        return []
    added = [folder for _, folder in MODULE_CALL.findall(cmake.read_text(encoding='utf-8'))]
    if added == LAYERS:
        return []
    return [f'engine/CMakeLists.txt adds modules as {", ".join(added)}; the layer order is {", ".join(LAYERS)}']


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--root', type=Path, default=Path(__file__).resolve().parent.parent,
                        help='the project folder (default: the one holding this script)')
    args = parser.parse_args(argv)
    engine_dir = args.root / 'engine'
    if not engine_dir.is_dir():
        print(f'check_layers: no engine folder at {engine_dir}', file=sys.stderr)
        return 2
    found = violations(engine_dir)
    for relative, number, include, reason in found:
        where = f'{relative}:{number}' if number else relative
        print(f'engine/{where}: "{include}": {reason}' if include else f'engine/{where}: {reason}')
    order = cmake_order_problems(engine_dir)
    for problem in order:
        print(problem)
    if found or order:
        print(f'check_layers: {len(found)} include(s) reach up, {len(order)} order problem(s); '
              f'order, bottom first: {", ".join(LAYERS)}', file=sys.stderr)
        return 1
    print(f'check_layers: {len(LAYERS)} modules, every include looks down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
