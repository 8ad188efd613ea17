#!/usr/bin/env python3
"""The layering check on a small tree: it names every include that climbs and every file in no
layer, and nothing else (the tree also holds the includes that are allowed, the pane files
beside engine files among them)."""
import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, '..', '..', 'tools', 'layers', 'check_layers.py')
FIXTURE = os.path.join(HERE, 'fixture', 'src')


def run_check(*extra):
    result = subprocess.run([sys.executable, CHECK, FIXTURE, *extra], capture_output=True,
                            text=True, check=False)
    lines = result.stdout.splitlines()
    return result.returncode, [line for line in lines if line.startswith('src/')], lines


class LayerCheck(unittest.TestCase):
    def test_names_each_climb_and_nothing_else(self):
        code, problems, _ = run_check()
        self.assertEqual(code, 1)
        self.assertEqual(sorted(problems), sorted([
            'src/viewer/imglib/imglib.h:2: includes "platform/colorref.h": '
            'codecs may not include platform',
            'src/platform/dialogs.cpp:2: includes "app/strings.h": platform may not include ground',
            'src/app/settings.cpp:2: includes "app/tovimeraapp.h": ground may not include panes',
            'src/viewer/imagefile.cpp:4: includes "browser/mediakind.h": '
            'engines may not include panes',
            'src/player/framegrabber.cpp:2: includes "browser/mediakind.h": '
            'engines may not include panes',
            'src/keyframes/keyframefile.cpp:2: includes "keyframes/frameview.h": '
            'engines may not include panes',
            'src/stray/loose.cpp: in no layer; add it to layers.txt',
        ]))

    def test_readme_out_of_order_fails(self):
        code, _, lines = run_check('--readme', os.path.join(HERE, 'fixture', 'README.md'))
        self.assertEqual(code, 1)
        self.assertTrue(any("lists the layers ['codecs', 'ground', 'platform'" in line
                            for line in lines), lines)


if __name__ == '__main__':
    unittest.main()
