#!/usr/bin/env python3
"""The README's shell commands run as written, and the files and folders it names exist.

readme_check.py commands REPO BUILD  runs every command of the README's code blocks that
    needs no network and no other server: the build of the benchmarks and every build/bin/
    program it builds (each must be a target of the nearest cmake --build line above it;
    sizes are made small, a test is no benchmark), the ODBC driver list (FreeTDS must be on
    it), shell/pg-destination start and stop and the psql queries against a demo cluster
    (made as shell/run makes it); the folders /tmp/dest and /tmp/vorsent-demo.XXXXXX of the
    README become folders of the test, and build/ the build folder of the test.
readme_check.py paths REPO BUILD     checks that every path under the repository's top-level
    folders that the README names exists (globs match at least one file), and build/bin.
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

COMMAND_PREFIXES = ("cmake --build ", "odbcinst ", "shell/pg-destination ", "source ", "psql ",
                    "build/bin/")
# The sizes of the programs' runs, made small: optional arguments in brackets get a value.
SMALL_SIZES = [(re.compile(r"\[(records|postings|batches)\]"), "2000"),
               (re.compile(r"\[rows\]"), "3"),
               (re.compile(r"--rows \d+"), "--rows 200")]
# Each of these must be among the README's commands, or the test proves nothing.
REQUIRED = [
    re.compile(r"^cmake --build build --target .*\bwizard_bench\b"),
    re.compile(r"^odbcinst -q -d$"),
    re.compile(r"^shell/pg-destination start "),
    re.compile(r"^shell/pg-destination stop "),
    re.compile(r"^psql -h /tmp/vorsent-demo\.XXXXXX .*\bg_prov_ap\b"),
    re.compile(r"^build/bin/requests_bench\b"),
    re.compile(r"^build/bin/conversion_bench\b"),
]


def check_built_above(commands):
    """Every build/bin/ program is a target of the nearest cmake --build line above it."""
    targets = None
    for command in commands:
        if command.startswith("cmake --build "):
            m = re.search(r"--target\s+(.*)$", command)
            targets = m.group(1).split() if m else []
        elif command.startswith("build/bin/"):
            program = command.split()[0][len("build/bin/"):]
            if targets is None or program not in targets:
                fail("%s is not built by the cmake --build line above it" % program)


def readme(repo):
    with open(os.path.join(repo, "README.md"), encoding="utf-8") as f:
        return f.read()


def code_commands(text):
    """Commands of the indented code blocks, continuation lines joined."""
    commands = []
    pending = None
    for line in text.splitlines():
        indent = len(line) - len(line.lstrip(" "))
        stripped = line.strip()
        if pending is not None:
            pending += " " + stripped.rstrip("\\").strip()
            if not stripped.endswith("\\"):
                commands.append(pending)
                pending = None
            continue
        if indent < 4 or not stripped.startswith(COMMAND_PREFIXES):
            continue
        # A comment after the command is dropped.
        command = re.sub(r"\s+#\s.*$", "", stripped)
        if command.endswith("\\"):
            pending = command.rstrip("\\").strip()
        else:
            commands.append(command)
    return commands


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def check_commands(repo, build):
    commands = code_commands(readme(repo))
    for pattern in REQUIRED:
        if not any(pattern.search(c) for c in commands):
            fail("the README shows no command matching " + pattern.pattern)
    check_built_above(commands)
    work = tempfile.mkdtemp(prefix="readme-commands.")
    os.chmod(work, 0o755)  # the server may run as another user
    dest = os.path.join(work, "dest")
    demo = os.path.join(work, "vorsent-demo")
    script = ["set -euo pipefail", "cd " + quote(repo),
              "trap 'bash shell/pg-destination stop %s; bash shell/pg-destination stop %s' EXIT"
              % (quote(dest), quote(demo)),
              # The demo cluster the psql lines of the README look at, as shell/run makes it.
              "bash shell/pg-destination start %s --demo >/dev/null" % quote(demo)]
    for command in commands:
        line = command.replace("/tmp/vorsent-demo.XXXXXX", demo).replace("/tmp/dest", dest)
        line = re.sub(r"^cmake --build build ", "cmake --build %s " % quote(build), line)
        if line.startswith("build/bin/"):
            for pattern, small in SMALL_SIZES:
                line = pattern.sub(small, line)
            line = os.path.join(build, "bin", line[len("build/bin/"):])
        if line.startswith("odbcinst "):
            # The machine's own driver list, not a test cluster's.
            line = "env -u ODBCSYSINI -u ODBCINI " + line + " | tee %s" % quote(
                os.path.join(work, "drivers"))
        script += ["echo %s" % quote("+ " + line), line]
    try:
        result = subprocess.run(["bash", "-c", "\n".join(script)], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        print(result.stdout)
        if result.returncode != 0:
            fail("a README command failed (exit %d)" % result.returncode)
        with open(os.path.join(work, "drivers"), encoding="utf-8") as f:
            if "[FreeTDS]" not in f.read().splitlines():
                fail("odbcinst -q -d does not list FreeTDS")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("ok: %d commands" % len(commands))


def quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


PATH = re.compile(r"(?<![\w/.~-])((?:src|tests|shell|demo|Scripts|Source|bench|fuzz|\.ci)"
                  r"/[^\s`),;:\"]*)")


def check_paths(repo, build):
    names = sorted(set(m.group(1).rstrip(".") for m in PATH.finditer(readme(repo))))
    missing = []
    checked = 0
    for name in names:
        if "<" in name or "XXXXXX" in name:
            continue
        checked += 1
        # A name without extension names its files (src/app/demobuilder: demobuilder.*).
        path = os.path.join(repo, name)
        if not glob.glob(path) and not glob.glob(path + ".*"):
            missing.append(name)
    if "`build/bin`" in readme(repo) and not os.path.isdir(os.path.join(build, "bin")):
        missing.append("build/bin")
    if missing:
        fail("the README names what does not exist: " + ", ".join(missing))
    if checked < 20:
        fail("only %d paths found in the README" % checked)
    print("ok: %d paths" % checked)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("commands", "paths"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    repo, build = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    (check_commands if sys.argv[1] == "commands" else check_paths)(repo, build)


if __name__ == "__main__":
    main()
