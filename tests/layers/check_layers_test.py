#!/usr/bin/env python3
"""The layering check on a small tree: it names every include that climbs and every file in no
layer, and nothing else (the tree also holds the includes that are allowed, an engine folder
holding the codecs' folder among them); and it holds the README's layout table to layers.txt."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', '..', 'tools', 'layers', 'check_layers.py')
FIXTURE = os.path.join(HERE, 'fixture', 'src')


def run_check(src, *extra):
    result = subprocess.run([sys.executable, CHECK, src, *extra], capture_output=True,
                            text=True, check=False)
    lines = result.stdout.splitlines() + result.stderr.splitlines()
    return result.returncode, [line for line in lines if line.startswith('src/')], lines


class LayerCheck(unittest.TestCase):
    def test_names_each_climb_and_nothing_else(self):
        code, problems, _ = run_check(FIXTURE)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(problems), sorted([
            'src/imaging/codecs/imglib.h:2: includes "platform/colorref.h": '
            'codecs may not include platform',
            'src/platform/dialogs.cpp:2: includes "base/strings.h": platform may not include base',
            'src/base/settings.cpp:2: includes "app/tovimeraapp.h": base may not include panes',
            'src/imaging/imagefile.cpp:4: includes "panes/browser/mediakind.h": '
            'engines may not include panes',
            'src/video/framegrabber.cpp:2: includes "panes/browser/mediakind.h": '
            'engines may not include panes',
            'src/keyframes/keyframefile.cpp:2: includes "panes/strip/frameview.h": '
            'engines may not include panes',
            'src/stray/loose.cpp: in no layer; add it to layers.txt',
        ]))

    def test_readme_out_of_order_fails(self):
        code, _, lines = run_check(FIXTURE, '--readme', os.path.join(HERE, 'fixture', 'README.md'))
        self.assertEqual(code, 1)
        self.assertTrue(any("lists the layers ['codecs', 'base', 'platform'" in line
                            for line in lines), lines)


class LayersFile(unittest.TestCase):
    """A layers file and a layout table of its own, over an empty tree."""

    LAYERS = 'low  low/\nhigh high/one/\nhigh high/two/\n'

    def run_on(self, layers, readme=None):
        with tempfile.TemporaryDirectory() as folder:
            src = os.path.join(folder, 'src')
            os.mkdir(src)
            with open(os.path.join(folder, 'layers.txt'), 'w', encoding='utf-8') as f:
                f.write(layers)
            extra = ['--layers', os.path.join(folder, 'layers.txt')]
            if readme is not None:
                with open(os.path.join(folder, 'README.md'), 'w', encoding='utf-8') as f:
                    f.write('| layer | folder | what |\n|---|---|---|\n' + readme)
                extra += ['--readme', os.path.join(folder, 'README.md')]
            code, _, lines = run_check(src, *extra)
            return code, '\n'.join(lines)

    def test_a_table_naming_the_same_folders_in_order_passes(self):
        code, out = self.run_on(self.LAYERS, '| `low` | `src/low/` | a |\n'
                                '| `high` | `src/high/one/` | b |\n| `high` | `src/high/two/` | c |\n')
        self.assertEqual(code, 0, out)

    def test_a_table_that_differs_from_the_folders_fails_naming_them(self):
        cases = [
            ('| `low` | `src/low/` | |\n| `high` | `src/high/one/` | |\n',
             'missing high src/high/two/'),
            ('| `low` | `src/low/` | |\n| `high` | `src/high/one/` | |\n'
             '| `high` | `src/high/three/` | |\n',
             'missing high src/high/two/; not in layers.txt high src/high/three/'),
            ('| `low` | `src/low/` | |\n| `high` | `src/high/two/` | |\n| `high` | `src/high/one/` | |\n',
             'out of order'),
        ]
        for table, message in cases:
            with self.subTest(message=message):
                code, out = self.run_on(self.LAYERS, table)
                self.assertEqual(code, 1)
                self.assertIn('does not name the folders of layers.txt: ' + message, out)

    def test_a_line_that_names_files_or_several_folders_is_refused(self):
        for line in ['low  low/*.h\n', 'low  low/ other/\n', 'low  low/main.cpp\n']:
            with self.subTest(line=line):
                code, out = self.run_on(line)
                self.assertNotEqual(code, 0)
                self.assertIn('a line is a layer and one folder ending in "/"', out)


if __name__ == '__main__':
    unittest.main()
