#!/usr/bin/env python3
"""Checks the tree against the layer table of docs/ARCHITECTURE.md.

Every file under src/ belongs to the deepest folder of the table that holds it. It may include
(#include "...") the headers of its own folder and of folders on a lower layer only; a library made
by tessvar_library() links only libraries of a lower layer, links each library it includes, and
links one PUBLIC exactly when one of its headers includes it. A folder missing from the table fails
too, so the table stays the one map of the tree.

Usage: scripts/check-layers.py [project-root]   (exit status 1 and one line per fault when it fails)
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
LIBRARY_CALL = re.compile(r"tessvar_library\s*\(([^)]*)\)", re.S)
LIBRARY_KEYWORDS = {"PUBLIC", "PRIVATE", "EXCLUDE"}


def read_table(doc_path):
    """Returns {folder: (layer, [target names])} from the table under "## Layers"."""
    folders = {}
    in_layers = False
    with open(doc_path, encoding="utf-8") as doc:
        for line in doc:
            if line.startswith("## "):
                in_layers = line.strip() == "## Layers"
                continue
            if not in_layers or not line.startswith("|"):
                continue
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if len(cells) < 2 or not cells[0].isdigit():
                continue
            layer = int(cells[0])
            names = re.findall(r"`([^`]+)`", cells[1])
            paths = [name for name in names if name.startswith("src/")]
            targets = [name for name in names if not name.startswith("src/")]
            if len(paths) != 1:
                raise SystemExit(f"{doc_path}: a layer row names one folder: {line.strip()}")
            folder = paths[0][len("src/") :].rstrip("/")
            if folder in folders:
                raise SystemExit(f"{doc_path}: src/{folder} has two rows")
            folders[folder] = (layer, targets)
    if not folders:
        raise SystemExit(f"{doc_path}: no layer table under '## Layers'")
    return folders


def owner(folders, relpath):
    """The deepest table folder holding relpath (a path under src/), or None."""
    best = None
    for folder in folders:
        if relpath == folder or relpath.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def check(root):
    src = os.path.join(root, "src")
    doc = os.path.join(root, "docs", "ARCHITECTURE.md")
    folders = read_table(doc)
    faults = []
    target_layer = {}
    for folder, (layer, targets) in folders.items():
        if not os.path.isdir(os.path.join(src, folder)):
            faults.append(f"docs/ARCHITECTURE.md: src/{folder} is in the layer table but not in the tree")
        for target in targets:
            target_layer[target] = (layer, folder)

    # folder -> {other folder: (place, from a header)} of its includes that keep to the layers
    uses = {}
    # folder -> (place, target, {linked target: "PUBLIC" or "PRIVATE"})
    libraries = {}
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for filename in sorted(filenames):
            path = os.path.join(dirpath, filename)
            rel = os.path.relpath(path, src)
            folder = owner(folders, os.path.dirname(rel))
            shown = os.path.relpath(path, root)
            if folder is None:
                faults.append(f"{shown}: its folder has no row in the layer table of docs/ARCHITECTURE.md")
                continue
            layer = folders[folder][0]
            if filename.endswith((".h", ".cpp")):
                faults += check_includes(path, shown, src, folders, folder, layer, uses.setdefault(folder, {}))
            elif filename == "CMakeLists.txt":
                faults += check_links(path, shown, target_layer, folder, layer, libraries)
    faults += check_visibility(folders, uses, libraries)
    return faults


def check_includes(path, shown, src, folders, folder, layer, uses):
    faults = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            name = match.group(1)
            # A header is looked up beside the file first, then under src/, as the compiler does.
            candidates = [os.path.join(os.path.dirname(path), name), os.path.join(src, name)]
            found = next((c for c in candidates if os.path.isfile(c)), None)
            if found is None:
                continue
            rel = os.path.relpath(os.path.realpath(found), os.path.realpath(src))
            if rel.startswith(".."):
                faults.append(f'{shown}:{number}: includes "{name}" from outside src/')
                continue
            other = owner(folders, os.path.dirname(rel))
            if other is None or other == folder:
                continue
            other_layer = folders[other][0]
            if other_layer >= layer:
                faults.append(
                    f'{shown}:{number}: src/{folder} (layer {layer}) includes "{name}" of '
                    f"src/{other} (layer {other_layer}); it may include only lower layers"
                )
                continue
            place, from_header = uses.get(other, (None, False))
            if place is None or (path.endswith(".h") and not from_header):
                uses[other] = (f"{shown}:{number}", path.endswith(".h"))
    return faults


def check_links(path, shown, target_layer, folder, layer, libraries):
    faults = []
    with open(path, encoding="utf-8") as cmake:
        text = cmake.read()
    for call in LIBRARY_CALL.finditer(text):
        words = re.sub(r"#[^\n]*", "", call.group(1)).split()
        linked = {}
        section = None
        for word in words[1:]:
            if word in LIBRARY_KEYWORDS:
                section = word
                continue
            if word not in target_layer or section not in ("PUBLIC", "PRIVATE"):
                continue
            other_layer, other = target_layer[word]
            if other != folder and other_layer >= layer:
                faults.append(
                    f"{shown}: src/{folder} (layer {layer}) links {word} of src/{other} "
                    f"(layer {other_layer}); it may link only lower layers"
                )
            else:
                linked[word] = section
        if words:
            libraries[folder] = (shown, words[0], linked)
    return faults


def check_visibility(folders, uses, libraries):
    """Each library links what it includes, PUBLIC when a header of its own includes it."""
    faults = []
    for folder in sorted(libraries):
        shown, name, linked = libraries[folder]
        used = uses.get(folder, {})
        for other in sorted(used):
            place, from_header = used[other]
            targets = folders[other][1]
            if not targets:
                continue
            target = targets[0]
            if target not in linked:
                faults.append(f"{place}: {name} includes a header of {target} but does not link it ({shown})")
            elif from_header and linked[target] != "PUBLIC":
                faults.append(f"{shown}: {name} links {target} PRIVATE, yet its header {place} includes it")
        for target, visibility in sorted(linked.items()):
            other = next(f for f, (_, t) in folders.items() if target in t)
            if visibility == "PUBLIC" and not used.get(other, (None, False))[1]:
                faults.append(f"{shown}: {name} links {target} PUBLIC, yet no header of its own includes it")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) against the layer table of docs/ARCHITECTURE.md")
        return 1
    print("every include and link follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
