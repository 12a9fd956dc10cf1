#!/usr/bin/env python3
"""Writes the ten level templates (assets/templates/level_0.json .. level_9.json) and the level start
points of the gameplay scene from the route descriptions in routes.json.

A route is a walk over the town's street grid (junction names such as "D3", see
tools/gen_town/README.md): the bus starts on the segment from the first junction to the second and
ends on the segment into the last one. From it the generator lays out, in right-hand lanes:
checkpoints at every turn (and on long straight runs), the finish checkpoint, coins along the
straight stretches, bus stops with their waiting passengers and the riders who are on board from
the start, closed-road barriers on side arms the route never uses, a fail zone on the water, and the
level's time limit from the route's length, turns and passenger exchanges.

    gen_levels.py [--check]

With --check nothing is written; the exit code is 1 when a committed file differs from a fresh run.
The output depends only on routes.json, so the same input always gives the same bytes.
"""

import json
import math
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TEMPLATES = ROOT / "assets" / "templates"
SCENE = ROOT / "assets" / "scenes" / "gameplay.json"
ROUTES = Path(__file__).resolve().parent / "routes.json"

AVENUES = {"A": -240, "B": -160, "C": -80, "D": 0, "E": 80, "F": 160, "G": 240}
STREETS = {str(i + 1): -160 + 80 * i for i in range(7)}
LANE_OFFSET = 3.0  # lane centre, metres right of the road's centre line
ROAD_HALF_WIDTH = 6.0
SEATS = 8  # seat paths of the player's bus

GREEN = "#36B34A"
GOLD = "#FFD23F"
FINISH = "#F2F2F2"
RED = "#C0392B"
WHITE = "#F2F2F2"


def r3(v):
    """Rounds for stable, readable output (and -0.0 becomes 0.0)."""
    out = round(v, 3)
    return 0.0 if out == 0 else out


def vec(*values):
    return [r3(v) for v in values]


def junction(name):
    return (float(AVENUES[name[0]]), float(STREETS[name[1:]]))


def direction(a, b):
    (ax, az), (bx, bz) = junction(a), junction(b)
    dx, dz = bx - ax, bz - az
    length = math.hypot(dx, dz)
    if length < 1 or (dx != 0 and dz != 0):
        raise ValueError(f"{a} -> {b} is not a street segment")
    return (dx / length, dz / length)


def right_of(d):
    # +Z forward, right-handed: an object's right is its -X axis.
    return (-d[1], d[0])


def yaw_of(d):
    return math.degrees(math.atan2(d[0], d[1]))


def add(p, d, s):
    return (p[0] + d[0] * s, p[1] + d[1] * s)


def lane_point(a, b, distance):
    """Point `distance` metres from junction a towards b, in the lane of that direction."""
    d = direction(a, b)
    return add(add(junction(a), d, distance), right_of(d), LANE_OFFSET)


def segment_length(a, b):
    (ax, az), (bx, bz) = junction(a), junction(b)
    return math.hypot(bx - ax, bz - az)


def neighbours(name):
    avenues = "ABCDEFG"
    i, j = avenues.index(name[0]), int(name[1:])
    out = []
    for di, dj in ((0, 1), (0, -1), (1, 0), (-1, 0)):
        if 0 <= i + di < len(avenues) and 1 <= j + dj <= 7:
            out.append(f"{avenues[i + di]}{j + dj}")
    return out


# ---- object builders -------------------------------------------------------------------------------


def box(name, position, size, color, rotation=None):
    o = {"name": name, "position": vec(*position)}
    if rotation is not None:
        o["rotation"] = vec(*rotation)
    o["components"] = [{"type": "MeshRenderer", "mesh": "box", "size": vec(*size), "color": color}]
    return o


def gate(name, point, yaw, width, depth, color, next_name, active):
    half = width / 2 + 0.3
    o = {
        "name": name,
        "position": vec(point[0], 0, point[1]),
        "rotation": vec(0, yaw, 0),
        "components": [
            {"type": "BoxCollider", "size": vec(width, 5, depth), "center": vec(0, 2.5, 0), "isTrigger": True},
            {"type": "CheckPointController", "nextCheckPoint": next_name},
            {"type": "MiniMapMarker", "shape": "disc", "color": color, "size": 8},
        ],
        "children": [
            box("PostL", (half, 2.5, 0), (0.4, 5, 0.4), color),
            box("PostR", (-half, 2.5, 0), (0.4, 5, 0.4), color),
            box("Beam", (0, 5.1, 0), (2 * half + 0.4, 0.4, 0.4), color),
        ],
    }
    if not active:
        o["active"] = False
    return o


def coin(name, point):
    return {
        "name": name,
        "position": vec(point[0], 1.0, point[1]),
        "rotation": vec(90, 0, 0),
        "components": [
            {"type": "BoxCollider", "size": vec(2.5, 3, 3), "isTrigger": True},
            {"type": "CoinsCollector"},
            {"type": "MeshRenderer", "mesh": "cylinder", "size": vec(1.0, 0.15, 1.0), "color": GOLD},
        ],
    }


def barrier(name, point, yaw, width):
    """A closed road: a striped barrier across it with a fail trigger just in front."""
    stripes = 5
    stripe = width / stripes
    children = []
    for i in range(stripes):
        x = -width / 2 + stripe * (i + 0.5)
        children.append(box(f"Stripe{i}", (x, 1.0, 0), (stripe, 0.45, 0.2), RED if i % 2 == 0 else WHITE))
    children.append(box("LegL", (width / 2 - 0.4, 0.5, 0), (0.15, 1.0, 0.6), WHITE))
    children.append(box("LegR", (-width / 2 + 0.4, 0.5, 0), (0.15, 1.0, 0.6), WHITE))
    for side, x in (("L", width / 2 - 1.2), ("R", -width / 2 + 1.2)):
        children.append(
            {
                "name": f"Cone{side}",
                "position": vec(x, 0.4, 1.2),
                "components": [{"type": "MeshRenderer", "mesh": "cylinder", "size": vec(0.45, 0.8, 0.45), "color": "#FF7A1A"}],
            }
        )
    return {
        "name": name,
        "position": vec(point[0], 0, point[1]),
        "rotation": vec(0, yaw, 0),
        "components": [
            {"type": "BoxCollider", "size": vec(width, 4, 2.5), "center": vec(0, 2, 0.6), "isTrigger": True},
            {"type": "GameOver"},
            {"type": "MiniMapMarker", "shape": "square", "color": RED, "size": 6},
        ],
        "children": children,
    }


def water_zone():
    # The sea beyond the beach: driving into it ends the level.
    return {
        "name": "Water",
        "position": vec(0, 0, 412),
        "components": [
            {"type": "BoxCollider", "size": vec(800, 8, 50), "center": vec(0, 0, 0), "isTrigger": True},
            {"type": "GameOver", "reason": "The bus drove into the water."},
        ],
    }


# ---- path-following traffic ----------------------------------------------------------------------

TRAFFIC_KINDS = ["car", "van", "taxi"]
TRAFFIC_COLOURS = ["#1F618D", "#B03A2E", "#117A65", "#F4F6F7", "#7D8C8E", "#6C3483", "#D4AC0D", "#212F3D"]
TAXI_YELLOW = "#F2C230"
WHEELS = ["Wheels/FL", "Wheels/FR", "Wheels/RL", "Wheels/RR"]
# Where a ring's waypoints lie along each of its segments, metres from the segment's first junction.
RING_STOPS = [14.0, 40.0, 66.0]


def ring_nodes(block):
    """The junctions round a block (named by its corner with the lowest avenue and street) in the
    order a vehicle keeping the block on its right drives them: every turn a right turn in the right
    lane."""
    avenues = "ABCDEFG"
    i, j = avenues.index(block[0]), int(block[1:])
    if not (0 <= i < len(avenues) - 1 and 1 <= j < 7):
        raise ValueError(f"{block} is not a block of the grid")
    a, b = avenues[i], avenues[i + 1]
    return [f"{b}{j}", f"{b}{j + 1}", f"{a}{j + 1}", f"{a}{j}"]


def ring_waypoints(nodes):
    """Waypoints in the right-hand lane round a ring of junctions, with the corner of every turn."""
    points = []
    n = len(nodes)
    for k in range(n):
        a, b, c = nodes[k], nodes[(k + 1) % n], nodes[(k + 2) % n]
        for at in RING_STOPS:
            points.append(lane_point(a, b, at))
        d1, d2 = direction(a, b), direction(b, c)
        points.append(add(add(junction(b), right_of(d1), LANE_OFFSET), right_of(d2), LANE_OFFSET))
    return points


HALF_LENGTH = {"car": 2.15, "taxi": 2.15, "van": 2.45}
# A path-following vehicle stops at once for what comes into its zone, so the zone is short: the bus
# standing well behind it, or backing off a little from its front, is out of it.
PATH_ZONE_LENGTH = 6.0


def paint(kind, colour):
    names = ["Lower", "Box", "CabRoof"] if kind == "van" else ["Lower", "Roof"]
    out = {n: {"components": {"MeshRenderer": {"color": colour}}} for n in names}
    out["Zone"] = {"components": {"BoxCollider": {
        "size": vec(2.0, 1.4, PATH_ZONE_LENGTH), "center": vec(0, 1.05, HALF_LENGTH[kind] + PATH_ZONE_LENGTH / 2 + 0.2)}}}
    return out


def path_vehicle(name, ring_name, points, start, kind, colour):
    (x, z) = points[start]
    (nx, nz) = points[(start + 1) % len(points)]
    return {
        "name": name,
        "position": vec(x, 0.03, z),
        "rotation": vec(0, math.degrees(math.atan2(nx - x, nz - z)), 0),
        "components": [
            {"type": "Rigidbody", "isKinematic": True},
            {"type": "SplineMover", "path": f"Traffic/{ring_name}", "loopMode": 1, "startIndex": start,
             "playOnStart": True, "fixedStep": True},
            {"type": "VehicleWithPathMover", "wheels": [f"Traffic/{name}/Body/{w}" for w in WHEELS]},
        ],
        "children": [{"name": "Body", "template": f"{kind}_body", "overrides": paint(kind, colour)}],
    }


def passenger(name, position, yaw, seat=None):
    o = {"name": name, "template": "passenger", "position": vec(position[0], 0.2, position[1]), "rotation": vec(0, yaw, 0)}
    if seat is not None:
        o["overrides"] = {".": {"components": {"PassengerArrival": {"seatAtStart": seat}}}}
    return o


# ---- a level ---------------------------------------------------------------------------------------


class Level:
    def __init__(self, index, spec):
        self.index = index
        self.spec = spec
        self.nodes = spec["nodes"]
        if len(self.nodes) < 2:
            raise ValueError(f"level {index}: a route needs at least two junctions")
        for a, b in zip(self.nodes, self.nodes[1:]):
            direction(a, b)

    def leg_direction(self, i):
        return direction(self.nodes[i], self.nodes[i + 1])

    def start(self):
        a, b = self.nodes[0], self.nodes[1]
        return lane_point(a, b, self.spec["start"]), yaw_of(direction(a, b))

    def end(self):
        a, b = self.nodes[-2], self.nodes[-1]
        return lane_point(a, b, self.spec["end"])

    def polyline(self):
        """The lane line from the start to the finish, through the corner of every turn."""
        points = [self.start()[0]]
        for k in range(1, len(self.nodes) - 1):
            points.append(self.corner(k))
        points.append(self.end())
        return points

    def corner(self, k):
        """Where the lanes into and out of junction k meet (the lane point there when straight on)."""
        d1, d2 = self.leg_direction(k - 1), self.leg_direction(k)
        p = junction(self.nodes[k])
        if d1 == d2:
            return add(p, right_of(d1), LANE_OFFSET)
        return add(add(p, right_of(d1), LANE_OFFSET), right_of(d2), LANE_OFFSET)

    def is_turn(self, k):
        return self.leg_direction(k - 1) != self.leg_direction(k)

    def turns(self):
        return sum(1 for k in range(1, len(self.nodes) - 1) if self.is_turn(k))

    def length(self):
        pts = self.polyline()
        return sum(math.hypot(b[0] - a[0], b[1] - a[1]) for a, b in zip(pts, pts[1:]))

    def stop_points(self):
        out = []
        for stop in self.spec["stops"]:
            leg = stop["leg"]
            a, b = self.nodes[leg], self.nodes[leg + 1]
            out.append((lane_point(a, b, stop["at"]), yaw_of(direction(a, b))))
        return out

    # -- contents --

    def node_distances(self):
        """Route distance of each junction from the start (the first one lies behind it)."""
        out = [-float(self.spec["start"])]
        for a, b in zip(self.nodes, self.nodes[1:]):
            out.append(out[-1] + segment_length(a, b))
        return out

    def checkpoints(self):
        """Gates in route order: every turn, long straight runs, extra gates, and the finish."""
        at_node = self.node_distances()
        gates = []  # (route distance, point, yaw, width, depth)
        last = 0.0
        for k in range(1, len(self.nodes) - 1):
            if self.is_turn(k):
                d1, d2 = self.leg_direction(k - 1), self.leg_direction(k)
                yaw = yaw_of((d1[0] + d2[0], d1[1] + d2[1]))
                gates.append((at_node[k], self.corner(k), yaw, 12.0, 12.0))
                last = at_node[k]
            elif at_node[k] - last >= self.spec.get("straightGateMetres", 150):
                gates.append((at_node[k], self.corner(k), yaw_of(self.leg_direction(k)), 11.0, 3.0))
                last = at_node[k]
        for extra in self.spec.get("gates", []):
            leg = extra["leg"]
            a, b = self.nodes[leg], self.nodes[leg + 1]
            gates.append((at_node[leg] + extra["at"], lane_point(a, b, extra["at"]), yaw_of(direction(a, b)), 11.0, 3.0))
        gates.sort(key=lambda g: g[0])
        a, b = self.nodes[-2], self.nodes[-1]
        gates.append((at_node[-2] + self.spec["end"], self.end(), yaw_of(direction(a, b)), 11.0, 3.0))
        objects = []
        # With bus stops on the route the last stop ends the level: the last gate hands over to an inert
        # marker instead of completing the level, so driving past the last stop cannot finish it.
        ends_at_stop = bool(self.spec["stops"])
        for i, (_, point, yaw, width, depth) in enumerate(gates):
            final = i + 1 == len(gates)
            if not final:
                next_name = f"CheckPoints/CP{i + 2}"
            else:
                next_name = "CheckPoints/RouteEnd" if ends_at_stop else None
            colour = FINISH if final and not ends_at_stop else GREEN
            objects.append(gate(f"CP{i + 1}", point, yaw, width, depth, colour, next_name, i == 0))
        if ends_at_stop:
            objects.append({"name": "RouteEnd", "active": False})
        return objects

    def coins(self):
        out = []
        n = 0
        for group in self.spec["coins"]:
            leg = group["leg"]
            a, b = self.nodes[leg], self.nodes[leg + 1]
            for j in range(group.get("count", 4)):
                out.append(coin(f"Coin{n}", lane_point(a, b, group["at"] + 5.0 * j)))
                n += 1
        return out

    def closed_roads(self):
        used = set()
        for a, b in zip(self.nodes, self.nodes[1:]):
            used.add(frozenset((a, b)))
        candidates = []
        for k in range(1, len(self.nodes) - 1):
            here = self.nodes[k]
            for other in neighbours(here):
                key = (here, other)
                if frozenset(key) in used or key in candidates:
                    continue
                candidates.append(key)
        wanted = self.spec["closedRoads"]
        if wanted >= len(candidates):
            chosen = candidates
        else:
            step = len(candidates) / wanted
            chosen = [candidates[int(i * step)] for i in range(wanted)]
        out = []
        for here, other in chosen:
            d = direction(here, other)
            point = add(junction(here), d, 16.0)
            out.append(barrier(f"Closed_{here}_{other}", point, yaw_of(d) + 180, 2 * ROAD_HALF_WIDTH - 0.4))
        # Behind the start, so backing away from the route fails too.
        a, b = self.nodes[0], self.nodes[1]
        d = direction(a, b)
        behind = max(self.spec["start"] - 24.0, 8.0)
        out.append(barrier("Behind", add(junction(a), d, behind), yaw_of(d), 2 * ROAD_HALF_WIDTH - 0.4))
        out.append(water_zone())
        return out

    def stops_and_passengers(self):
        stops, people = [], []
        riders = self.spec.get("riders", [])
        seats_taken = set()
        start, start_yaw = self.start()
        for r, seat in enumerate(riders):
            if seat in seats_taken or not 0 <= seat < SEATS:
                raise ValueError(f"level {self.index}: seat {seat} given twice or out of range")
            seats_taken.add(seat)
            people.append(passenger(f"Rider{r}", start, start_yaw, seat))
        on_board = [f"Rider{r}" for r in range(len(riders))]
        boarded_total = len(riders)
        waiting = 0
        points = self.stop_points()
        for s, stop in enumerate(self.spec["stops"]):
            (x, z), yaw = points[s]
            down_names = []
            for ref in stop.get("down", []):
                if ref not in on_board:
                    raise ValueError(f"level {self.index} stop {s}: {ref} is not on the bus")
                on_board.remove(ref)
                down_names.append(ref)
            up_names = []
            count = stop.get("up", 0)
            for j in range(count):
                name = f"P{waiting}"
                waiting += 1
                # In one or two rows on the pavement beside the shelter, facing the road.
                row, col = divmod(j, 5)
                along = (col - (min(count - row * 5, 5) - 1) / 2) * 1.1
                aside = 4.4 + 0.9 * row
                ry = math.radians(yaw)
                fwd, right = (math.sin(ry), math.cos(ry)), (-math.cos(ry), math.sin(ry))
                px = x + fwd[0] * along + right[0] * aside
                pz = z + fwd[1] * along + right[1] * aside
                people.append(passenger(name, (px, pz), yaw - 90))
                up_names.append(name)
                on_board.append(name)
            boarded_total += count
            if boarded_total > SEATS:
                raise ValueError(f"level {self.index}: {boarded_total} passengers for {SEATS} seats")
            o = {
                "name": f"BusStop{s + 1}",
                "template": "bus_stop",
                "position": vec(x, 0, z),
                "rotation": vec(0, yaw, 0),
            }
            overrides = {
                "components": {
                    "ParkingController": {
                        "nextParkingLot": f"BusStops/BusStop{s + 2}" if s + 1 < len(self.spec["stops"]) else None,
                        "passengersUp": [f"Passengers/{n}" for n in up_names],
                        "passengersDown": [f"Passengers/{n}" for n in down_names],
                    }
                }
            }
            if s > 0:
                overrides["active"] = False
            o["overrides"] = {".": overrides}
            stops.append(o)
        return stops, people

    def traffic(self):
        """Looping paths round blocks beside the route, each with vehicles spread along it."""
        closed = {frozenset(o["name"].split("_")[1:]) for o in self.closed_roads() if o["name"].startswith("Closed_")}
        first = frozenset(self.nodes[:2])
        out = []
        serial = 0
        for r, ring in enumerate(self.spec.get("traffic", [])):
            nodes = ring_nodes(ring["block"])
            for a, b in zip(nodes, nodes[1:] + nodes[:1]):
                if frozenset((a, b)) in closed:
                    raise ValueError(f"level {self.index}: traffic round {ring['block']} drives through the closed {a}-{b}")
                if frozenset((a, b)) == first:
                    raise ValueError(f"level {self.index}: traffic round {ring['block']} drives over the start")
            points = ring_waypoints(nodes)
            ring_name = f"Ring{r}"
            out.append({
                "name": ring_name,
                "components": [{"type": "WaypointPath", "loop": True}],
                "children": [{"name": f"W{k}", "position": vec(x, 0.03, z)} for k, (x, z) in enumerate(points)],
            })
            count = ring["vehicles"]
            for v in range(count):
                kind = TRAFFIC_KINDS[(self.index + serial) % len(TRAFFIC_KINDS)]
                colour = TAXI_YELLOW if kind == "taxi" else TRAFFIC_COLOURS[(3 * self.index + serial) % len(TRAFFIC_COLOURS)]
                start = (v * len(points)) // count + ring.get("offset", 0)
                out.append(path_vehicle(f"{ring_name}Car{v}", ring_name, points, start % len(points), kind, colour))
                serial += 1
        return out

    def time_limit(self):
        """Seconds for a careful driver with a margin: cruising, slowing for turns, each exchange."""
        stops = self.spec["stops"]
        exchange = sum(9.0 + 2.2 * (s.get("up", 0) + len(s.get("down", []))) for s in stops)
        drive = self.length() / 7.0 + 4.0 * self.turns()
        return float(5 * math.ceil(self.spec["margin"] * (drive + exchange) / 5))

    def template(self):
        stops, people = self.stops_and_passengers()
        return {
            "format": 1,
            "comment": f"Level {self.index}, generated by tools/gen_levels from routes.json: {self.spec['about']}",
            "root": {
                "name": f"Level{self.index}",
                "components": [{"type": "Timer", "TimeToFinishThisLev": self.time_limit()}],
                "children": [
                    {"name": "CheckPoints", "children": self.checkpoints()},
                    {"name": "Coins", "children": self.coins()},
                    {"name": "FailZones", "children": self.closed_roads()},
                    {"name": "BusStops", "children": stops},
                    {"name": "Passengers", "children": people},
                    {"name": "Traffic", "children": self.traffic()},
                ],
            },
        }


def dump(data):
    return json.dumps(data, indent=1) + "\n"


def scene_with_start_points(levels):
    scene = json.loads(SCENE.read_text())
    points = []
    for level in levels:
        (x, z), yaw = level.start()
        points.append({"name": f"Level{level.index}", "position": vec(x, 0.3, z), "rotation": vec(0, yaw, 0)})
    for o in scene["objects"]:
        if o.get("name") == "VehiclePositions":
            o["children"] = points
        if o.get("name") == "Bus":
            o["position"] = points[0]["position"]
            o["rotation"] = points[0]["rotation"]
    return scene


def main(argv):
    check = "--check" in argv
    spec = json.loads(ROUTES.read_text())
    levels = [Level(i, s) for i, s in enumerate(spec["levels"])]
    outputs = {TEMPLATES / f"level_{lv.index}.json": dump(lv.template()) for lv in levels}
    outputs[SCENE] = dump(scene_with_start_points(levels))
    stale = []
    for path, text in outputs.items():
        old = path.read_text() if path.exists() else None
        if old != text:
            stale.append(path)
            if not check:
                path.write_text(text)
    for lv in levels:
        print(
            f"level {lv.index}: {lv.length():.0f} m, {lv.turns()} turns, {len(lv.spec['stops'])} stops, "
            f"time limit {lv.time_limit():.0f} s",
            file=sys.stderr,
        )
    if check and stale:
        for path in stale:
            print(f"{path.relative_to(ROOT)} differs from a fresh run of gen_levels.py", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
