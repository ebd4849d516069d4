#!/usr/bin/env python3
"""Checks that engine/ keeps its layers: a file includes only from its own
folder or from the folders listed before it, and no header includes itself
through others. Prints what breaks the rule; exits 1 when anything does."""
import os
import re
import sys

LAYERS = ["base", "process", "compare", "trial", "shrink", "job", "setup"]
INCLUDE = re.compile(r'^#include "engine/([a-z]+)/([a-z_]+)\.h"', re.M)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "engine")
    problems = []
    graph = {}
    for layer in os.listdir(root):
        folder = os.path.join(root, layer)
        if not os.path.isdir(folder):
            continue
        if layer not in LAYERS:
            problems.append(f"engine/{layer}: a folder the layers do not name")
            continue
        for name in os.listdir(folder):
            if not name.endswith((".h", ".cpp")):
                continue
            unit = f"{layer}/{name}"
            with open(os.path.join(folder, name), encoding="utf-8") as source:
                for used_layer, used in INCLUDE.findall(source.read()):
                    if used_layer not in LAYERS or LAYERS.index(used_layer) > LAYERS.index(layer):
                        problems.append(f"engine/{layer}/{name} includes engine/{used_layer}/{used}.h")
                    graph.setdefault(unit, set()).add(f"{used_layer}/{used}.h")
    # Circles of headers.
    state = {}

    def visit(unit, path):
        state[unit] = "open"
        for used in sorted(graph.get(unit, ())):
            if state.get(used) == "open":
                problems.append("circle: " + " -> ".join(path[path.index(used):] + [used]))
            elif used not in state:
                visit(used, path + [used])
        state[unit] = "done"

    for unit in sorted(graph):
        if unit not in state:
            visit(unit, [unit])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
