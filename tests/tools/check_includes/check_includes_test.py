#!/usr/bin/env python3
"""Tests of scripts/check-includes on a tiny tree of three targets made in a temporary folder."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "check-includes")

# core <- render (public) <- ui, so ui may use core through render; audio links core privately, so
# mixer (on audio) may not; gl is render's back end, the only one to link SDL.
MAP = {
    "targets": [
        {"name": "engine_core", "folder": "src/engine/core", "recursive": 0, "links": [], "passes_on": []},
        {"name": "engine_render", "folder": "src/engine/render", "recursive": 0, "links": ["engine_core"],
         "passes_on": ["engine_core"]},
        {"name": "engine_gl", "folder": "src/engine/render/gl", "recursive": 0,
         "links": ["engine_render", "PkgConfig::SDL2"], "passes_on": ["engine_render"]},
        {"name": "engine_ui", "folder": "src/engine/ui", "recursive": 0, "links": ["engine_render"],
         "passes_on": ["engine_render"]},
        {"name": "engine_audio", "folder": "src/engine/audio", "recursive": 0, "links": ["engine_core"],
         "passes_on": ["$<LINK_ONLY:engine_core>"]},
        {"name": "engine_mixer", "folder": "src/engine/mixer", "recursive": 0, "links": ["engine_audio"],
         "passes_on": ["engine_audio"]},
        {"name": "tests_ui", "folder": "tests/ui", "recursive": 1, "links": ["engine_ui"], "passes_on": []},
    ],
    "guards": [{"library": "PkgConfig::SDL2", "pattern": "SDL[_.].*"}],
}


class CheckIncludes(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory(prefix="check-includes-") as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            map_path = os.path.join(root, "module_map.json")
            with open(map_path, "w", encoding="utf-8") as f:
                json.dump(MAP, f)
            done = subprocess.run([sys.executable, SCRIPT, "--root", root, "--map", map_path],
                                  capture_output=True, text=True, check=False)
            return done.returncode, done.stdout

    def base(self):
        return {
            "src/engine/core/log.h": "#pragma once\n",
            "src/engine/render/renderer.h": '#pragma once\n#include "engine/core/log.h"\n',
            "src/engine/render/gl/window.cpp": '#include "engine/render/renderer.h"\n#include <SDL.h>\n',
            "src/engine/ui/canvas.cpp": '#include "engine/core/log.h"\n#include "engine/render/renderer.h"\n'
                                        '#include <vector>\n',
            "tests/ui/support.h": '#include "engine/ui/canvas.h"\n',
            "tests/ui/canvas_test.cpp": '#include "support.h"\n#include "engine/render/renderer.h"\n',
        }

    def test_declared_includes_pass(self):
        code, out = self.run_on(self.base())
        self.assertEqual(code, 0, out)

    def test_undeclared_includes_fail_with_file_line_and_targets(self):
        cases = [
            ("a lower target including a higher one", "src/engine/render/camera.cpp",
             '#include <string>\n#include "engine/ui/canvas.h"\n',
             "src/engine/render/camera.cpp:2: engine_render includes engine/ui/canvas.h of engine_ui"),
            ("a guarded library outside its back end", "src/engine/ui/window.cpp", "#include <SDL.h>\n",
             "src/engine/ui/window.cpp:1: engine_ui includes <SDL.h> of PkgConfig::SDL2"),
            ("a back end's header from a module that does not link it", "src/engine/ui/draw.cpp",
             '#include "engine/render/gl/window.h"\n', "engine_ui includes engine/render/gl/window.h of engine_gl"),
            ("a private dependency of a dependency", "src/engine/mixer/mix.cpp",
             '#include "engine/audio/clip.h"\n#include "engine/core/log.h"\n',
             "src/engine/mixer/mix.cpp:2: engine_mixer includes engine/core/log.h of engine_core"),
            ("a test including what its binary does not link", "tests/ui/mix_test.cpp",
             '#include "engine/audio/clip.h"\n', "tests_ui includes engine/audio/clip.h of engine_audio"),
            ("a source folder that no target builds", "src/engine/stray/thing.cpp", "\n",
             "src/engine/stray/thing.cpp: no target is built from src/engine/stray"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                files = self.base()
                files["src/engine/render/gl/window.h"] = "#pragma once\n"
                files["src/engine/audio/clip.h"] = "#pragma once\n"
                files["src/engine/ui/canvas.h"] = "#pragma once\n"
                files[path] = text
                code, out = self.run_on(files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_a_dependency_passed_on_counts(self):
        files = self.base()
        files["src/engine/ui/layout.cpp"] = '#include "engine/core/log.h"\n'  # core comes through render
        code, out = self.run_on(files)
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
