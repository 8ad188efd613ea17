#!/usr/bin/env python3
"""Fails, naming the file and the include, when a file of src/ includes one of a higher layer.

usage: check_layers.py SRC_DIR [--layers LAYERS_FILE] [--readme README]

The layers, their order and their folders are in layers.txt beside this script. With --readme,
the README's layout table must name the same folders, with their layers, in the same order.
"""
import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
README_ROW = re.compile(r'^\|\s*`([A-Za-z_]+)`\s*\|([^|]*)\|')


def read_layers(path):
    """The layer names lowest first, and (folder, layer) pairs in the file's order."""
    order, folders = [], []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) != 2 or not words[1].endswith('/'):
                sys.exit(f'{path}:{number}: a line is a layer and one folder ending in "/"')
            layer, folder = words
            if layer not in order:
                order.append(layer)
            elif order[-1] != layer:
                sys.exit(f'{path}:{number}: layer {layer} is split by another layer')
            if any(folder == known for known, _ in folders):
                sys.exit(f'{path}:{number}: folder {folder} is listed twice')
            folders.append((folder, layer))
    return order, folders


def layer_of(relpath, folders):
    """The layer of the longest listed folder that holds the file."""
    best = None
    for folder, layer in folders:
        if relpath.startswith(folder) and (best is None or len(folder) > len(best[0])):
            best = (folder, layer)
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


def check(src, order, folders, layers_name):
    rank = {layer: i for i, layer in enumerate(order)}
    problems = []
    for relpath in source_files(src):
        layer = layer_of(relpath, folders)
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
                target_layer = layer_of(target, folders)
                if target_layer is not None and rank[target_layer] > rank[layer]:
                    problems.append(f'src/{relpath}:{number}: includes "{match.group(1)}": '
                                    f'{layer} may not include {target_layer}')
    return problems


def check_readme(readme, order, folders):
    """The layout table: one row per folder, `layer` | `src/folder/`, in layers.txt's order."""
    rows = []
    with open(readme, encoding='utf-8') as f:
        for line in f:
            match = README_ROW.match(line)
            if match and match.group(1) in order:
                rows.append((match.group(1), match.group(2).strip().strip('`')))
    listed = [layer for i, (layer, _) in enumerate(rows) if i == 0 or rows[i - 1][0] != layer]
    if listed != order:
        return [f'{readme}: the layout table lists the layers {listed}, not {order}']
    wanted = [(layer, 'src/' + folder) for folder, layer in folders]
    if rows != wanted:
        missing = [f'{layer} {folder}' for layer, folder in wanted if (layer, folder) not in rows]
        extra = [f'{layer} {folder}' for layer, folder in rows if (layer, folder) not in wanted]
        parts = []
        if missing:
            parts.append('missing ' + ', '.join(missing))
        if extra:
            parts.append('not in layers.txt ' + ', '.join(extra))
        return [f'{readme}: the layout table does not name the folders of layers.txt: '
                f'{"; ".join(parts) or "out of order"}']
    return []


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('src')
    parser.add_argument('--layers', default=os.path.join(HERE, 'layers.txt'))
    parser.add_argument('--readme')
    args = parser.parse_args()
    order, folders = read_layers(args.layers)
    problems = check(args.src, order, folders, os.path.basename(args.layers))
    if args.readme:
        problems += check_readme(args.readme, order, folders)
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} layering problem(s); the layers are in {args.layers}')
        return 1
    print('layers hold: ' + ' < '.join(order))
    return 0


if __name__ == '__main__':
    sys.exit(main())
