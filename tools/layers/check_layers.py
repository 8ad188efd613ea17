#!/usr/bin/env python3
"""Fails, naming the file and the include, when a file of src/ includes one of a higher layer.

usage: check_layers.py SRC_DIR [--layers LAYERS_FILE] [--readme README]

The layers and their order are in layers.txt beside this script. With --readme, the README's
layout table must list the same layers in the same order.
"""
import argparse
import fnmatch
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
README_ROW = re.compile(r'^\|\s*`([A-Za-z_]+)`\s*\|')


def read_layers(path):
    """The layer names lowest first, and (pattern, layer) pairs."""
    order, patterns = [], []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) < 2:
                sys.exit(f'{path}:{number}: a layer needs at least one path')
            layer = words[0]
            if layer not in order:
                order.append(layer)
            elif order[-1] != layer:
                sys.exit(f'{path}:{number}: layer {layer} is split by another layer')
            patterns += [(p, layer) for p in words[1:]]
    return order, patterns


def layer_of(relpath, patterns):
    best = None
    for pattern, layer in patterns:
        if pattern.endswith('/'):
            hit = relpath.startswith(pattern)
        else:
            hit = fnmatch.fnmatchcase(relpath, pattern)
        if hit and (best is None or len(pattern) > len(best[0])):
            best = (pattern, layer)
    return best[1] if best else None


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(root, name), src).replace(os.sep, '/')


def resolve(src, relpath, include):
    """The included file relative to src/, or None when it is not in src/ (Qt, system, generated)."""
    for candidate in (include, os.path.join(os.path.dirname(relpath), include)):
        candidate = os.path.normpath(candidate).replace(os.sep, '/')
        if not candidate.startswith('../') and os.path.isfile(os.path.join(src, candidate)):
            return candidate
    return None


def check(src, order, patterns, layers_name):
    rank = {layer: i for i, layer in enumerate(order)}
    problems = []
    for relpath in source_files(src):
        layer = layer_of(relpath, patterns)
        if layer is None:
            problems.append(f'src/{relpath}: in no layer; add it to {layers_name}')
            continue
        with open(os.path.join(src, relpath), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(src, relpath, match.group(1))
                if target is None:
                    continue
                target_layer = layer_of(target, patterns)
                if target_layer is not None and rank[target_layer] > rank[layer]:
                    problems.append(f'src/{relpath}:{number}: includes "{match.group(1)}": '
                                    f'{layer} may not include {target_layer}')
    return problems


def check_readme(readme, order):
    with open(readme, encoding='utf-8') as f:
        listed = [m.group(1) for m in map(README_ROW.match, f) if m and m.group(1) in order]
    if listed != order:
        return [f'{readme}: the layout table lists the layers {listed}, not {order}']
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('src')
    parser.add_argument('--layers', default=os.path.join(HERE, 'layers.txt'))
    parser.add_argument('--readme')
    args = parser.parse_args()
    order, patterns = read_layers(args.layers)
    problems = check(args.src, order, patterns, os.path.basename(args.layers))
    if args.readme:
        problems += check_readme(args.readme, order)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layering problem(s); the layers are in {args.layers}')
        return 1
    print('layers hold: ' + ' < '.join(order))
    return 0


if __name__ == '__main__':
    sys.exit(main())
