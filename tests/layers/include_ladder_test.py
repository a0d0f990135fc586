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
    'engine/base|engine|engine/include/engine/base,engine/src/base|',
    'engine/scene|engine|engine/include/engine/scene,engine/src/scene|engine/base',
    'engine/actions|engine|engine/include/engine/actions,engine/src/actions|engine/scene',
    'engine/events|engine|engine/include/engine/events,engine/src/events|engine/scene',
    'engine/app|engine|engine/include/engine/app,engine/src/app|engine/actions engine/events',
    'engine/ui|engine|engine/include/engine/ui,engine/src/ui|engine/app',
    'engine|engine|engine/**|engine/ui',
    'core|services|src/core|engine',
    'storage|services|src/storage|core engine',
    'scapes|services|src/scapes|engine',
    'cloud|services|src/cloud|storage engine',
    'connection|services|src/connection|cloud storage engine',
    'platform|platform|platform/**|engine',
    'ui|ui|src/*/ui|cloud scapes platform engine',
    'app|app|src/shell/app|ui',
]
# A tree that keeps the ladder: each file with the lines it holds.
CLEAN = {
    'engine/include/engine/base/Log.h': '#pragma once\n',
    'engine/include/engine/scene/Node.h': '#pragma once\n#include <engine/base/Log.h>\n',
    'engine/src/scene/Node.cpp': '#include <engine/scene/Node.h>\n#include "scene/Parts.h"\n',
    'engine/src/scene/Parts.h': '#pragma once\n',
    'engine/include/engine/actions/Move.h': '#pragma once\n#include <engine/scene/Node.h>\n',
    'engine/include/engine/events/Listener.h': '#pragma once\n#include <engine/scene/Node.h>\n',
    'engine/include/engine/app/Director.h': '#pragma once\n',
    'engine/src/app/Director.cpp': ('#include <engine/app/Director.h>\n#include <engine/actions/Move.h>\n'
                                    '#include <engine/events/Listener.h>\n#include "app/Window.h"\n'),
    'engine/src/app/Window.h': '#pragma once\n',
    'engine/include/engine/ui/Button.h': '#pragma once\n#include <engine/app/Director.h>\n',
    'engine/examples/demo.cpp': '#include <engine/ui/Button.h>\n',
    'src/core/Data.h': '#pragma once\n#include <engine/base/Log.h>\nclass Model {\n};\n',
    'src/storage/Store.h': '#pragma once\n#include "core/Data.h"\n',
    'src/storage/Store.cpp': '#include "Store.h"\n#include <vector>\n#include "generated/NotHere.h"\n',
    'src/scapes/Reader.h': '#pragma once\nclass Reader {\n};\n',
    'platform/Keys.h': '#pragma once\n',
    'src/scapes/ui/PlayScene.cpp': '#include "scapes/Reader.h"\nvoid f() { Reader::GetInstance(); }\n',
    'src/cloud/ui/Keyring.cpp': '#include "platform/Keys.h"\n',
    'src/cloud/Net.h': '#pragma once\n#include "storage/Store.h"\n',
    'src/cloud/ui/LoginScene.h': '#pragma once\n#include <engine/ui/Button.h>\n',
    'src/cloud/ui/LoginScene.cpp': '#include "cloud/ui/LoginScene.h"\n#include "core/Data.h"\n',
    'src/shell/ui/SceneFactories.h': '#pragma once\n',
    'src/shell/app/Main.cpp': '#include "cloud/ui/LoginScene.h"\n#include "scapes/Reader.h"\n',
}


def run_check(files, extra=()):
    with tempfile.TemporaryDirectory() as top:
        for name, text in files.items():
            path = os.path.join(top, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as out:
                out.write(text)
        command = [sys.executable, CHECK, '--top', top]
        for rung in RUNGS:
            command += ['--rung', rung]
        command += list(extra)
        result = subprocess.run(command, capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


class IncludeLadderTest(unittest.TestCase):
    def test_clean_tree_passes_and_lists_its_edges(self):
        code, output = run_check(CLEAN)
        self.assertEqual(code, 0, output)
        for edge in ['storage -> core: 1', 'cloud -> storage: 1', 'ui -> core: 1', 'app -> ui: 1',
                     'app -> scapes: 1', 'core -> engine/base: 1', 'ui -> engine/ui: 1',
                     'engine/scene -> engine/base: 1', 'engine/actions -> engine/scene: 1',
                     'engine/app -> engine/events: 1', 'engine/ui -> engine/app: 1', 'engine -> engine/ui: 1']:
            self.assertIn(edge, output)
        # A module's own private header, and a file's own layer, are no edge.
        self.assertNotIn('storage -> storage', output)
        self.assertNotIn('engine/scene -> engine/scene', output)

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
             'engine/include/engine/base/Log.h:2: engine/base includes core/Data.h of core, which is above it'),
            ('an engine module reaching the director above it',
             'engine/src/scene/Node.cpp', '#include <engine/scene/Node.h>\n#include <engine/app/Director.h>\n',
             'engine/src/scene/Node.cpp:2: engine/scene includes engine/app/Director.h of engine/app, '
             'which is above it'),
            ('an engine public header reaching up',
             'engine/include/engine/base/Log.h', '#pragma once\n\n#include <engine/ui/Button.h>\n',
             'engine/include/engine/base/Log.h:3: engine/base includes engine/ui/Button.h of engine/ui, '
             'which is above it'),
            ('an engine module reaching the module beside it',
             'engine/include/engine/events/Listener.h', '#pragma once\n#include <engine/actions/Move.h>\n',
             'engine/include/engine/events/Listener.h:2: engine/events includes engine/actions/Move.h of '
             'engine/actions, which is not among the layers engine/events uses'),
            ('an engine module reaching a private header above it by a quoted name',
             'engine/src/scene/Node.cpp', '#include <engine/scene/Node.h>\n#include "app/Window.h"\n',
             'engine/src/scene/Node.cpp:2: engine/scene includes app/Window.h of engine/app, which is above it'),
            ('a service holding an engine UI header',
             'src/scapes/Reader.h', '#pragma once\n#include <engine/ui/Button.h>\n',
             'src/scapes/Reader.h:2: services of scapes include the engine UI header engine/ui/Button.h'),
            ('connection services reaching the cloud, though their rung uses it',
             'src/connection/Saved.cpp', '#include "storage/Store.h"\n#include "cloud/Net.h"\n',
             'src/connection/Saved.cpp:2: services of connection include cloud/Net.h of cloud; '
             'connection services keep clear of cloud'),
            ('a scene including a storage header',
             'src/cloud/ui/LoginScene.cpp', '#include "cloud/ui/LoginScene.h"\n#include "storage/Store.h"\n',
             'src/cloud/ui/LoginScene.cpp:2: the scene includes storage/Store.h of storage; '
             'scenes reach storage through services'),
            ('a scene including a platform header',
             'src/cloud/ui/LoginScene.h', '#pragma once\n#include "platform/Keys.h"\n',
             'src/cloud/ui/LoginScene.h:2: the scene includes platform/Keys.h of platform'),
            ('a play scene calling a singleton of the sensor core',
             'src/scapes/ui/PlayScene.cpp', '#include "core/Data.h"\nvoid f() {\n  Model::GetInstance()->go();\n}\n',
             'src/scapes/ui/PlayScene.cpp:3: calls Model::GetInstance, a singleton of storage/cloud/core'),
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

    def test_a_pending_file_is_listed_until_it_keeps_the_ladder(self):
        files = dict(CLEAN)
        files['src/cloud/ui/LoginScene.cpp'] = '#include "storage/Store.h"\n'
        code, output = run_check(files, ['--pending', 'src/cloud/ui/LoginScene.cpp'])
        self.assertEqual(code, 0, output)
        self.assertIn('1 include(s) of files still to move', output)
        self.assertIn('src/cloud/ui/LoginScene.cpp:1: the scene includes storage/Store.h', output)
        code, output = run_check(CLEAN, ['--pending', 'src/cloud/ui/LoginScene.cpp'])
        self.assertEqual(code, 1, output)
        self.assertIn('src/cloud/ui/LoginScene.cpp: is listed as pending but keeps the ladder', output)


if __name__ == '__main__':
    unittest.main()
