#!/usr/bin/env python3
"""The include-ladder check on small trees: a clean one passes and lists its edges; each way of
breaking the ladder fails and names the file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'include_ladder.py')
RUNGS = [
    'engine|engine|engine/**|',
    'core|services|src/core|engine',
    'storage|services|src/storage|core engine',
    'scapes|services|src/scapes|engine',
    'cloud|services|src/cloud|storage engine',
    'connection|services|src/connection|cloud storage engine',
    'ui|ui|src/*/ui|cloud scapes engine',
    'app|app|src/shell/app|ui',
]
# A tree that keeps the ladder: each file with the lines it holds.
CLEAN = {
    'engine/include/engine/ui/Button.h': '#pragma once\n',
    'engine/include/engine/base/Log.h': '#pragma once\n',
    'src/core/Data.h': '#pragma once\n#include <engine/base/Log.h>\n',
    'src/storage/Store.h': '#pragma once\n#include "core/Data.h"\n',
    'src/storage/Store.cpp': '#include "Store.h"\n#include <vector>\n#include "generated/NotHere.h"\n',
    'src/scapes/Reader.h': '#pragma once\n',
    'src/cloud/Net.h': '#pragma once\n#include "storage/Store.h"\n',
    'src/cloud/ui/LoginScene.h': '#pragma once\n#include <engine/ui/Button.h>\n',
    'src/cloud/ui/LoginScene.cpp': '#include "cloud/ui/LoginScene.h"\n#include "core/Data.h"\n',
    'src/shell/ui/SceneFactories.h': '#pragma once\n',
    'src/shell/app/Main.cpp': '#include "cloud/ui/LoginScene.h"\n#include "scapes/Reader.h"\n',
}


def run_check(files):
    with tempfile.TemporaryDirectory() as top:
        for name, text in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as out:
                out.write(text)
        command = [sys.executable, CHECK, '--top', top]
        for rung in RUNGS:
            command += ['--rung', rung]
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class IncludeLadderTest(unittest.TestCase):
    def test_clean_tree_passes_and_lists_its_edges(self):
        code, output = run_check(CLEAN)
        self.assertEqual(code, 0, output)
        for edge in ['storage -> core: 1', 'cloud -> storage: 1', 'ui -> core: 1', 'app -> ui: 1',
                     'app -> scapes: 1', 'core -> engine: 1', 'ui -> engine: 1']:
            self.assertIn(edge, output)
        self.assertNotIn('storage -> storage', output)

    def test_each_broken_rule_fails_with_its_file_and_line(self):
        cases = [
            ('upward to a service above',
             'src/storage/Store.cpp', '#include "Store.h"\n#include "cloud/Net.h"\n',
             'src/storage/Store.cpp:2: storage includes cloud/Net.h of cloud, which is above it'),
            ('sideways to a service not used',
             'src/cloud/Net.h', '#pragma once\n\n#include "scapes/Reader.h"\n',
             'src/cloud/Net.h:3: cloud includes scapes/Reader.h of scapes, which is not among the layers cloud uses'),
            ('a service reaching into the UI through a relative name',
             'src/cloud/Net.h', '#pragma once\n#include "ui/LoginScene.h"\n',
             'src/cloud/Net.h:2: cloud includes ui/LoginScene.h of ui, which is above it'),
            ('the engine reaching the program',
             'engine/include/engine/base/Log.h', '#pragma once\n#include "core/Data.h"\n',
             'engine/include/engine/base/Log.h:2: engine includes core/Data.h of core, which is above it'),
            ('a service holding an engine UI header',
             'src/scapes/Reader.h', '#pragma once\n#include <engine/ui/Button.h>\n',
             'src/scapes/Reader.h:2: services of scapes include the engine UI header engine/ui/Button.h'),
            ('connection services reaching the cloud, though their rung uses it',
             'src/connection/Saved.cpp', '#include "storage/Store.h"\n#include "cloud/Net.h"\n',
             'src/connection/Saved.cpp:2: services of connection include cloud/Net.h of cloud; '
             'connection services keep clear of cloud'),
            ('a scene including another subsystem\'s scene',
             'src/scapes/ui/Play.cpp', '#include "cloud/ui/LoginScene.h"\n',
             'src/scapes/ui/Play.cpp:1: includes the scene header cloud/ui/LoginScene.h of another subsystem'),
        ]
        for label, name, text, fault in cases:
            with self.subTest(label):
                files = dict(CLEAN)
                files[name] = text
                code, output = run_check(files)
                self.assertEqual(code, 1, output)
                self.assertIn('1 include(s) break the ladder', output)
                self.assertIn(fault, output)


if __name__ == '__main__':
    unittest.main()
