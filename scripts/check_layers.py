#!/usr/bin/env python3
"""Checks the layer order of the tree from the #include lines.

Every folder that holds code is one layer, named in ORDER below, lowest first. A file may include
from its own folder and from folders on earlier lines; folders on one line are siblings that never
include each other. A folder written "name/**" is one layer with every folder below it. A test
folder tests/<folder> sits at the level of the folder it tests. Fails, naming the two files, on
every include that goes up the order or sideways, on two folders that include each other, and on
code in a folder the order does not name.

    scripts/check_layers.py [root]
"""

import os
import re
import sys

ORDER = """
platform/**
resources/**
tests/peers tests/support tests/display_integration
common
common/kit
common/settings
common/file_views
net
ssh/options
ssh/crypto
ssh/keys
ssh/agent ssh/x11
ssh/ssh2 ssh/ssh1
ssh
transfer/sftp
tools/passwords tools/agent
portforward/forwarding
terminal/screen
terminal/links
terminal/session
tools/tokens tools/buttons tools/known_hosts tools/ping
tools/maps tools/macros
transfer/protocols
tests/ssh_integration tests/terminal_integration tests/comm_integration tests/session_integration
tests/portforward_integration tests/sftp_integration tests/transfer_integration
app/settings
tools/editors
tools/options
tools/forwards
transfer/dialogs
tests/transfer_dialogs_integration
app
portforward/app
tests/app_integration tests/portforward_app_integration
bench fuzz
"""

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cpp")
SKIPPED_TOP_FOLDERS = {".git", "out"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def read_order():
    """Maps each declared folder to (level, whole subtree)."""
    layers = {}
    for level, line in enumerate(l for l in ORDER.splitlines() if l.strip()):
        for name in line.split():
            subtree = name.endswith("/**")
            layers[name.removesuffix("/**")] = (level, subtree)
    return layers


def layer_of(path, layers):
    """The declared folder that a file belongs to, or None."""
    folder = os.path.dirname(path)
    candidates = [folder]
    if folder.startswith("tests/"):
        candidates.append(folder.removeprefix("tests/"))
    for candidate in candidates:
        if candidate in layers:
            return candidate
        parts = candidate.split("/")
        for n in range(len(parts) - 1, 0, -1):
            prefix = "/".join(parts[:n])
            if prefix in layers and layers[prefix][1]:
                return prefix
    return None


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative == ".":
            subfolders[:] = [s for s in subfolders if s not in SKIPPED_TOP_FOLDERS and not s.startswith("build")]
            continue
        for name in files:
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(relative, name).replace(os.sep, "/")


def resolve(include, path, root):
    """The included file relative to the root: from the root, else beside the including file."""
    for candidate in (include, os.path.join(os.path.dirname(path), include)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    layers = read_order()
    faults = []
    edges = {}  # (from layer, to layer) -> (file, included file)
    for path in sorted(source_files(root)):
        source = layer_of(path, layers)
        if source is None:
            faults.append(f"{path}: its folder is not in the layer order of scripts/check_layers.py")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for include in INCLUDE.findall(text):
            target_path = resolve(include, path, root)
            target = layer_of(target_path, layers) if target_path else None
            if target is None or target == source:
                continue
            edges.setdefault((source, target), (path, target_path))
            source_level, target_level = layers[source][0], layers[target][0]
            if target_level > source_level:
                faults.append(f"{path} includes {target_path}: {target} is above {source} in the layer order")
            elif target_level == source_level:
                faults.append(f"{path} includes {target_path}: {target} and {source} are siblings in the layer order")
    for (a, b), (file_a, included_b) in sorted(edges.items()):
        if a < b and (b, a) in edges:
            file_b, included_a = edges[(b, a)]
            faults.append(f"{a} and {b} include each other: {file_a} includes {included_b}, "
                          f"{file_b} includes {included_a}")
    for fault in faults:
        print(f"layers: {fault}", file=sys.stderr)
    if faults:
        print(f"layers: {len(faults)} fault(s)", file=sys.stderr)
        return 1
    print(f"layers: the includes keep the order of {len(layers)} folders")
    return 0


if __name__ == "__main__":
    sys.exit(main())
