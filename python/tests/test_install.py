"""cmake --install gives a package that imports and runs outside the build."""

import os
import subprocess
import sys

CHILD = """
import ombrel, sys
assert ombrel.__file__.startswith(sys.argv[1]), ombrel.__file__
run = ombrel.sample(5, n_samples=200, n_its=20, seed=3, chains=2)
figures = ombrel.diagnostics(run)
print(run.graphs.shape, sorted(figures["runs"][0]["measures"])[0])
"""


def test_the_installed_package_finds_its_programs_on_path(tmp_path):
    prefix = str(tmp_path / "prefix")
    subprocess.run([os.environ["CMAKE_COMMAND"], "--install", os.environ["OMBREL_BUILD_DIR"],
                    "--prefix", prefix], check=True, capture_output=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith("OMBREL_")}
    env["PYTHONPATH"] = os.path.join(prefix, os.environ["OMBREL_PYTHON_DIR"])
    env["PATH"] = os.path.join(prefix, "bin") + os.pathsep + env.get("PATH", "")
    done = subprocess.run([sys.executable, "-c", CHILD, prefix], env=env, cwd=str(tmp_path),
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "(400, 5, 5) arrows"
