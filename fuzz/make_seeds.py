#!/usr/bin/env python3
"""Writes the seed corpus of a fuzz target from the shipped files, and a dictionary of the words its
inputs are made of (keys, component and field names, commands) for libFuzzer's -dict.

Usage: fuzz/make_seeds.py TARGET CORPUS_DIR DICT_FILE
"""

import json
import pathlib
import shutil
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"

# Targets whose seeds are shipped files, as they are.
FILE_SEEDS = {
    "scene": ["scenes/*.json", "templates/*.json"],
    "edition_config": ["config/*.json"],
    "identifiers": ["resources/*.json"],
    "level_data": ["vehicles/*.json", "animations/*.json"],
}


def json_words(doc, words):
    """Every key and short text of a JSON document."""
    if isinstance(doc, dict):
        for key, value in doc.items():
            words.add(json.dumps(key))
            json_words(value, words)
    elif isinstance(doc, list):
        for value in doc:
            json_words(value, words)
    elif isinstance(doc, str) and len(doc) <= 40:
        words.add(json.dumps(doc))


def level_routes():
    """One route per level: its start point, checkpoints and stops from the level template and the
    gameplay scene, with a road corridor along the way."""
    gameplay = json.loads((ASSETS / "scenes" / "gameplay.json").read_text())
    starts = {}

    def find(objects, name):
        for o in objects:
            if o.get("name") == name:
                return o
            found = find(o.get("children", []), name)
            if found:
                return found
        return None

    positions = find(gameplay.get("objects", []), "VehiclePositions")
    for i, child in enumerate((positions or {}).get("children", [])):
        p = child.get("position", [0, 0, 0])
        starts[i] = [p[0], p[2]]
    for level in sorted((ASSETS / "templates").glob("level_*.json")):
        n = int(level.stem.split("_")[1])
        root = json.loads(level.read_text())["root"]
        chains = {"CheckPoints": [], "BusStops": []}
        for group in root.get("children", []):
            if group.get("name") in chains:
                for c in group.get("children", []):
                    p = c.get("position", [0, 0, 0])
                    chains[group["name"]].append([p[0], p[2]])
        start = starts.get(n, [0, 0])
        way = [start] + chains["CheckPoints"]
        roads = []
        for a, b in zip(way, way[1:]):
            # A corridor 10 m wide from a to b, as two triangles.
            dx, dz = b[0] - a[0], b[1] - a[1]
            length = max((dx * dx + dz * dz) ** 0.5, 1e-3)
            nx, nz = -dz / length * 5, dx / length * 5
            p0, p1 = [a[0] + nx, a[1] + nz], [a[0] - nx, a[1] - nz]
            p2, p3 = [b[0] - nx, b[1] - nz], [b[0] + nx, b[1] + nz]
            roads.append(p0 + p1 + p2)
            roads.append(p0 + p2 + p3)
        yield level.stem, {"start": start, "checkpoints": chains["CheckPoints"], "stops": chains["BusStops"],
                           "roads": roads}


def preference_sets():
    yield "fresh", {}
    yield "midway", {"UNLOCK_VEHICLE": 5, "COINS_IN_HAND": 3120, "Vehicles": 1, "UnlockedVehiclesStatus_0": 1,
                     "UnlockedVehiclesStatus_1": 1, "UnlockedVehiclesStatus_2": 0, "UnlockedVehiclesStatus_3": 0,
                     "TotalEarnedCoins": 620, "ZorvSceneToLoadName": "MainMenu", "AdsGameStartEvenOdd": 1}
    yield "everything", {"UNLOCK_VEHICLE": 10, "COINS_IN_HAND": 90000, "Vehicles": 1,
                         "UnlockedVehiclesStatus_0": 1, "UnlockedVehiclesStatus_1": 1,
                         "UnlockedVehiclesStatus_2": 1, "UnlockedVehiclesStatus_3": 1, "_timer": "12:00:00",
                         "_date": "01-02-2025", "RectAngleAdsEvenOdd": 0, "SmartBannerView": 1}


def console_lines():
    yield "commands", "\n".join([
        "wait 2", "frames 3", "state", "prefs", "scene", "get Menu", "call MainMenus.SelectedLevelNo 3",
        "call ZorvApplication.LoadLevel MainMenu", "drive 1 0.5 0", "drive release", "ad state", "ad close",
        "call AdOverlay.Close", "call MainMenus.PlayGame", "call LoadingIndicator.StartLoadingIndicator",
        "quit"]) + "\n"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    target, corpus, dict_file = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
    corpus.mkdir(parents=True, exist_ok=True)
    words = set()
    if target in FILE_SEEDS:
        for pattern in FILE_SEEDS[target]:
            for f in sorted(ASSETS.glob(pattern)):
                shutil.copyfile(f, corpus / f"{f.parent.name}_{f.name}")
                json_words(json.loads(f.read_text()), words)
    elif target == "route":
        for name, route in level_routes():
            (corpus / f"{name}.json").write_text(json.dumps(route))
        words.update(['"start"', '"checkpoints"', '"stops"', '"roads"'])
    elif target == "preferences":
        for name, values in preference_sets():
            (corpus / f"{name}.json").write_text(json.dumps(values))
            json_words(values, words)
    elif target == "console":
        for script in sorted((ROOT / "tests" / "scenarios").glob("*.txt")):
            shutil.copyfile(script, corpus / script.name)
        for name, text in console_lines():
            (corpus / f"{name}.txt").write_text(text)
            for line in text.splitlines():
                words.update(json.dumps(w) for w in line.split())
    elif target == "http_date":
        for i, date in enumerate(["Sun, 06 Nov 1994 08:49:37 GMT", "Thu, 01 Jan 1970 00:00:00 GMT",
                                  "Fri, 31 Dec 9999 23:59:59 GMT", "Wed, 29 Feb 2024 12:00:00 GMT"]):
            (corpus / f"date{i}.txt").write_text(date)
        words.update(json.dumps(w) for w in ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun", "Jan", "Feb", "Dec",
                                              "GMT", ", ", ":"])
    elif target == "preferences_store":
        pass  # the target writes its seeds with the store's own writer (BUSGAME_FUZZ_SEED_DIR)
    else:
        sys.exit(f"make_seeds: unknown target {target}")
    if target not in ("preferences_store",):
        words.update(['"{"', '"}"', '"["', '"]"', '":"', '","', '"true"', '"false"', '"null"', '"1e300"',
                      '"-2147483649"', '"1e39"', '"\\xff"'])
    # libFuzzer's dictionary knows \\, \" and \xNN escapes only: words that need others stay out.
    usable = [w for w in sorted(words) if 2 < len(w) <= 64 and "\\u" not in w and w.isascii() and w.isprintable()]
    dict_file.write_text("".join(f"{w}\n" for w in usable))


if __name__ == "__main__":
    main()
