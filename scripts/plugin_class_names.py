#!/usr/bin/env python3
"""Finds class names that more than one plug-in defines differently.

usage: plugin_class_names.py SOURCE_ROOT PLUGIN...

Every class or struct whose members, type information or virtual table a plug-in carries (nm -C, local
symbols included) is a name of that plug-in. A name that two or more plug-ins carry is fine when the
sources define it once (a shared header or library); when the sources under SOURCE_ROOT define it in
more than one file, those are different records of one name in one process, and the name is reported.
Exit 0: none found; 1: names reported; 2: a plug-in could not be read.
"""
import os
import re
import subprocess
import sys

SKIPPED_FOLDERS = {"tests", "bench", ".git"}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
PREFIXES = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "guard variable for ")


def top_level(text, stop):
    """The position of the first character of stop outside <...> and (...), or -1."""
    depth = 0
    for i, c in enumerate(text):
        if c in "<(":
            if depth == 0 and c in stop:
                return i
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and c in stop:
            return i
    return -1


def scope_parts(name):
    """A qualified name split at its top-level '::'."""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(name):
        c = name[i]
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif depth == 0 and name.startswith("::", i):
            parts.append(name[start:i])
            i += 2
            start = i
            continue
        i += 1
    parts.append(name[start:])
    return parts


def class_of(symbol):
    """The class a demangled symbol belongs to, or None."""
    for prefix in PREFIXES:
        if symbol.startswith(prefix):
            rest = symbol[len(prefix):]
            if prefix == "guard variable for ":
                symbol = rest
                break
            return rest
    cut = top_level(symbol, "(")
    if cut < 0:
        return None  # a variable
    parts = scope_parts(symbol[:cut].replace("[abi:cxx11]", ""))
    if len(parts) < 2:
        return None  # a free function
    return "::".join(parts[:-1])


def plugin_classes(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(out.stderr.strip() or "nm failed")
    names = set()
    for line in out.stdout.splitlines():
        fields = line.split(" ", 2)
        if len(fields) < 3:
            continue
        name = class_of(fields[2].strip())
        if not name or "<" in name or "(" in name or name.startswith(("std::", "__gnu_cxx::", "__cxxabi")):
            continue
        names.add(name)
    return names


def source_files(root):
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders if s not in SKIPPED_FOLDERS and not s.startswith("build")]
        for f in files:
            if f.endswith(SOURCE_ENDINGS):
                yield os.path.join(folder, f)


def code_of(text):
    """The text without comments, string and character literals (each kept as a blank)."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', " ", text, flags=re.S)


TOKENS = re.compile(r"\bnamespace\s+([\w:]+)\s*\{|\bnamespace\s*\{|(?<!enum )\b(?:struct|class)\s+"
                    r"(?:alignas\([^)]*\)\s+)?(\w+)(?:\s+final)?\s*(?=[:{])(?!::)|[{}]")


def definitions(root, names):
    """For each qualified class name, the files that define a class of that name at namespace scope."""
    plain = {scope_parts(n)[-1] for n in names}
    found = {n: set() for n in names}
    for path in source_files(root):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        if not any(p in text for p in plain):
            continue
        stack = []  # one entry a brace: the namespace's name, "" for an unnamed one, None for others
        pending = None  # a class head seen: its brace opens the class
        for m in TOKENS.finditer(code_of(text)):
            token = m.group(0)
            if m.group(1) is not None or token.startswith("namespace"):
                stack.append(m.group(1) or "")
            elif m.group(2) is not None:
                if all(e is not None for e in stack):
                    pending = m.group(2)
            elif token == "{":
                if pending is not None:
                    if "" not in stack:
                        name = "::".join([e for e in stack] + [pending])
                        if name in found:
                            found[name].add(path)
                    pending = None
                stack.append(None)
            elif stack:
                stack.pop()
    return found


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root, plugins = argv[1], argv[2:]
    carriers = {}
    for plugin in plugins:
        try:
            for name in plugin_classes(plugin):
                carriers.setdefault(name, []).append(os.path.basename(plugin))
        except (OSError, RuntimeError) as e:
            print(f"{plugin}: {e}", file=sys.stderr)
            return 2
    shared = {n: p for n, p in carriers.items() if len(p) > 1 and "anonymous namespace" not in n}
    defined = definitions(root, set(shared))
    clashes = []
    for name, owners in sorted(shared.items()):
        if len(defined[name]) > 1:
            clashes.append((name, owners, sorted(defined[name])))
    for name, owners, files in clashes:
        print(f"{name}: in {', '.join(sorted(owners))}; defined in {', '.join(os.path.relpath(f, root) for f in files)}")
    if not clashes:
        print(f"{len(plugins)} plug-ins, {len(shared)} class names in more than one: each defined once")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
