#!/usr/bin/env python3
"""Writes the traffic's looks and the gameplay scene's traffic pools.

- assets/templates/car_body.json, van_body.json, taxi_body.json: the bodies of the traffic vehicles
  (low-poly boxes, four wheels that spin with the "wheel_spin" animation, a solid hull tagged
  "VehicleTraffic" and a trigger zone in front). The recycled pool below and the path-following
  vehicles of the levels (tools/gen_levels) put one of them under their own root.
- In assets/scenes/gameplay.json the objects "PedestrianTraffic" (MyTrafficController with the
  pedestrians, varied in clothing, skin, hair, height and pace) and "VehicleTraffic"
  (MyVehicleTrafficController with cars, vans and taxis in varied colours). Everything else in the
  scene is kept as it is.

    gen_traffic.py [--check]

With --check nothing is written; the exit code is 1 when a committed file differs from a fresh run.
The output depends only on this file, so the same input always gives the same bytes.
"""

import json
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TEMPLATES = ROOT / "assets" / "templates"
SCENE = ROOT / "assets" / "scenes" / "gameplay.json"

PEDESTRIANS = 40
VEHICLES = 12  # cars, vans and taxis, in this order round the pool
SEED = 20240613

# The pools: a member farther than `distance` from the bus is put down again near it; a pass over
# the pool is followed by `delay` seconds of pause.
PEDESTRIAN_POOL = {"DelayForFootPathTraffic": 2.0, "distanceBWFootPathTrafficAndVehicle": 45.0}
VEHICLE_POOL = {"DelayForFootPathTraffic": 3.0, "distanceBWFootPathTrafficAndVehicle": 48.0}
# Far from any navmesh: the first pass puts every member down near the bus.
PARKED = [0.0, -100.0, -3000.0]

SHIRTS = ["#C0392B", "#2E86C1", "#27AE60", "#F39C12", "#8E44AD", "#ECF0F1", "#16A085", "#D35400",
          "#34495E", "#E84393", "#F1C40F", "#7F8C8D"]
TROUSERS = ["#2B2F3A", "#1F3A5F", "#4A4A4A", "#6B4F3A", "#A3A39A", "#22252B"]
HAIR = ["#3A2A1E", "#1B1B1B", "#8A5A2B", "#D8B46A", "#A9A9A9"]
SKIN = ["#E8B996", "#C68E63", "#8D5A3B", "#F1D0B5"]
CAR_COLOURS = ["#B03A2E", "#1F618D", "#F4F6F7", "#212F3D", "#7D8C8E", "#117A65", "#D4AC0D", "#6C3483"]
TAXI_YELLOW = "#F2C230"

# Long enough for a recycled vehicle to brake from its cruising speed to a stand short of what it
# sees; the path-following vehicles of the levels stop at once for what comes into it.
ZONE_LENGTH = 13.0

GLASS = "#2E3A46"
MAP_MARK = "#6B7380"
TRIM = "#26282B"
HEADLIGHT = "#FFF6D8"
TAILLIGHT = "#C0262D"


class Rng:
    """A small linear congruential generator, so the output never depends on Python's own."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state

    def unit(self):
        return self.next() / 0x100000000

    def pick(self, items):
        return items[self.next() % len(items)]

    def range(self, lo, hi):
        return lo + (hi - lo) * self.unit()


def r3(v):
    out = round(v, 3)
    return 0.0 if out == 0 else out


def vec(*values):
    return [r3(v) for v in values]


def box(name, position, size, color):
    return {"name": name, "position": vec(*position),
            "components": [{"type": "MeshRenderer", "mesh": "box", "size": vec(*size), "color": color}]}


def collider(name, center, size, tag=None, trigger=False):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    c = {"type": "BoxCollider", "size": vec(*size), "center": vec(*center)}
    if trigger:
        c["isTrigger"] = True
    else:
        c["friction"] = 0.1  # the bus scrapes along a traffic vehicle rather than sticking to it
    o["components"] = [c]
    return o


def wheel(name, x, z, radius):
    size = radius / 0.5  # the wheel mesh has radius 0.5
    return {
        "name": name,
        "position": vec(x, radius, z),
        # Wheels far off or behind the camera are not turned (nobody sees them).
        "components": [{"type": "Animator", "controller": "wheel_spin", "cullingDistance": 60}],
        "children": [
            {"name": "Tyre", "components": [{"type": "MeshRenderer", "mesh": "wheel", "size": vec(0.62, size, size)}]},
            # A bar across the hub, so that the turning shows.
            box("Spoke", (0, 0, 0), (0.25, radius * 0.22, radius * 1.2), "#5B5F66"),
        ],
    }


def body(kind):
    """A traffic vehicle's body, its origin on the ground at its centre, facing +Z."""
    if kind == "van":
        length, width, height, radius, axle = 4.9, 1.95, 2.15, 0.36, 1.62
        parts = [
            box("Lower", (0, 0.66, 0), (width, 0.7, length), CAR_COLOURS[2]),
            box("Box", (0, 1.6, -0.72), (width - 0.03, 1.2, 3.4), CAR_COLOURS[2]),
            box("Cab", (0, 1.36, 1.62), (width - 0.1, 0.72, 1.3), GLASS),
            box("CabRoof", (0, 1.76, 1.62), (width - 0.1, 0.08, 1.3), CAR_COLOURS[2]),
        ]
    else:
        length, width, height, radius, axle = 4.3, 1.8, 1.5, 0.33, 1.35
        colour = TAXI_YELLOW if kind == "taxi" else CAR_COLOURS[0]
        parts = [
            box("Lower", (0, 0.6, 0), (width, 0.62, length), colour),
            box("Cabin", (0, 1.17, -0.25), (width - 0.18, 0.52, 2.2), GLASS),
            box("Roof", (0, 1.46, -0.3), (width - 0.3, 0.07, 1.95), colour),
        ]
        if kind == "taxi":
            parts.append(box("Sign", (0, 1.58, -0.3), (0.55, 0.17, 0.24), "#FDFEFE"))
            parts.append(box("Checks", (0, 0.8, -0.1), (width + 0.02, 0.09, 1.9), TRIM))
    half = length / 2
    parts += [
        box("BumperF", (0, 0.42, half + 0.03), (width + 0.04, 0.2, 0.1), TRIM),
        box("BumperR", (0, 0.42, -half - 0.03), (width + 0.04, 0.2, 0.1), TRIM),
        box("HeadL", (width / 2 - 0.28, 0.74, half + 0.02), (0.32, 0.12, 0.04), HEADLIGHT),
        box("HeadR", (-width / 2 + 0.28, 0.74, half + 0.02), (0.32, 0.12, 0.04), HEADLIGHT),
        box("TailL", (width / 2 - 0.22, 0.78, -half - 0.02), (0.26, 0.12, 0.04), TAILLIGHT),
        box("TailR", (-width / 2 + 0.22, 0.78, -half - 0.02), (0.26, 0.12, 0.04), TAILLIGHT),
        # The solid hull that the bus bumps into and that traffic zones see; a zone in front that
        # stays clear of the ground and the kerbs, one lane wide, so oncoming traffic is not in it.
        collider("Hull", (0, 0.25 + (height - 0.25) / 2, 0), (width, height - 0.25, length), "VehicleTraffic"),
        collider("Zone", (0, 1.05, half + ZONE_LENGTH / 2 + 0.2), (2.0, 1.4, ZONE_LENGTH), trigger=True),
        # A small muted mark on the mini-map: traffic shows there, but never as clearly as the
        # route's gates, stops and closed roads (8, 6 and 6 m marks in strong colours).
        {"name": "MapMarker", "components": [
            {"type": "MiniMapMarker", "shape": "square", "color": MAP_MARK, "size": 3.5, "heightOffset": 1.0}]},
        {"name": "Wheels", "children": [
            wheel("FL", width / 2 - 0.12, axle, radius), wheel("FR", -width / 2 + 0.12, axle, radius),
            wheel("RL", width / 2 - 0.12, -axle, radius), wheel("RR", -width / 2 + 0.12, -axle, radius)]},
    ]
    return {"format": 1,
            "comment": f"A traffic {kind}'s body, generated by tools/gen_traffic/gen_traffic.py.",
            "root": {"name": "Body", "children": parts}}


WHEELS = ["Wheels/FL", "Wheels/FR", "Wheels/RL", "Wheels/RR"]
HALF_LENGTH = {"car": 2.15, "taxi": 2.15, "van": 2.45}
WHEEL_RADIUS = {"car": 0.33, "taxi": 0.33, "van": 0.36}


def paint(kind, colour):
    """Overrides of a body template that give it its colour."""
    names = ["Lower", "Box", "CabRoof"] if kind == "van" else ["Lower", "Roof"]
    return {n: {"components": {"MeshRenderer": {"color": colour}}} for n in names}


def pedestrian(rng, i):
    shirt, trousers, hair, skin = rng.pick(SHIRTS), rng.pick(TROUSERS), rng.pick(HAIR), rng.pick(SKIN)
    height = rng.range(0.88, 1.08)
    pace = rng.range(1.15, 1.55)
    colour = lambda c: {"components": {"MeshRenderer": {"color": c}}}
    overrides = {
        ".": {"scale": vec(height, height, height), "components": {"NavAgent": {"speed": r3(pace)}}},
        "Body/Torso": colour(shirt), "ArmL/Mesh": colour(shirt), "ArmR/Mesh": colour(shirt),
        "LegL/Mesh": colour(trousers), "LegR/Mesh": colour(trousers),
        "Body/Hair": colour(hair),
        "Body/Neck": colour(skin), "Body/Head": colour(skin), "ArmL/Hand": colour(skin), "ArmR/Hand": colour(skin),
    }
    return {"name": f"Pedestrian{i}", "template": "pedestrian", "position": PARKED, "overrides": overrides}


def pooled_vehicle(rng, i, pool):
    kind = ["car", "van", "taxi"][i % 3]
    name = f"{kind.capitalize()}{i}"
    colour = TAXI_YELLOW if kind == "taxi" else rng.pick(CAR_COLOURS)
    speed = rng.range(9.5, 11.0)
    return {
        "name": name,
        "position": PARKED,
        "components": [
            {"type": "Rigidbody", "isKinematic": True},
            {"type": "NavAgent", "area": 1, "speed": r3(speed), "radius": 1.0, "height": 1.8, "acceleration": 5.0,
             "stoppingDistance": 2.0, "angularSpeed": 160},
            {"type": "TrafficCarDriver", "cruiseSpeed": r3(speed), "frontMetres": HALF_LENGTH[kind],
             "wheelRadius": WHEEL_RADIUS[kind],
             "wheels": [f"{pool}/{name}/Body/{w}" for w in WHEELS]},
        ],
        "children": [
            {"name": "Ahead", "position": vec(0, 0, 18)},
            {"name": "Body", "template": f"{kind}_body", "overrides": paint(kind, colour)},
        ],
    }


def pools():
    rng = Rng(SEED)
    people = {
        "name": "PedestrianTraffic",
        "comment": "Generated by tools/gen_traffic/gen_traffic.py.",
        "components": [dict({"type": "MyTrafficController", "currentVehicle": "Bus"}, **PEDESTRIAN_POOL),
                       {"type": "RoadHazards"}],
        "children": [pedestrian(rng, i) for i in range(PEDESTRIANS)],
    }
    cars = {
        "name": "VehicleTraffic",
        "comment": "Generated by tools/gen_traffic/gen_traffic.py.",
        "components": [dict({"type": "MyVehicleTrafficController", "currentVehicle": "Bus"}, **VEHICLE_POOL),
                       {"type": "TrafficLanes"}, {"type": "RoadHazards"}],
        "children": [pooled_vehicle(rng, i, "VehicleTraffic") for i in range(VEHICLES)],
    }
    return [people, cars]


def scene_with_pools():
    scene = json.loads(SCENE.read_text())
    objects = scene["objects"]
    for pool in pools():
        names = [o.get("name") for o in objects]
        if pool["name"] in names:
            objects[names.index(pool["name"])] = pool
        else:
            # After the route guide, before the HUD.
            at = names.index("RouteGuide") + 1 if "RouteGuide" in names else len(objects)
            objects.insert(at + (1 if pool["name"] == "VehicleTraffic" else 0), pool)
    return scene


def dump(data):
    return json.dumps(data, indent=1) + "\n"


def main(argv):
    check = "--check" in argv
    outputs = {TEMPLATES / f"{kind}_body.json": dump(body(kind)) for kind in ("car", "van", "taxi")}
    outputs[SCENE] = dump(scene_with_pools())
    stale = []
    for path, text in outputs.items():
        old = path.read_text() if path.exists() else None
        if old != text:
            stale.append(path)
            if not check:
                path.write_text(text)
    if check and stale:
        for path in stale:
            print(f"{path.relative_to(ROOT)} differs from a fresh run of gen_traffic.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
