"""The module installed by pip from a copy of the source tree, into a virtual environment."""

import json
import os
import shutil
import subprocess
import sys

import pytest

import lumivert
from conftest import SOURCE_DIR

DOCUMENT = "Caf\u00e9 notes\n\nThe boats leave at 7 & 9, see www.harbourferry.example.org.\n"

CHECK = """
import json, sys
import lumivert
print(json.dumps([lumivert.__file__, lumivert.convert(sys.argv[1]),
                  lumivert.convert(sys.argv[1], profile="html5", toc=True),
                  lumivert.page_name("a/notes.txt")]))
"""


@pytest.mark.slow
def test_pip_install_into_a_virtual_environment(tmp_path):
    source = tmp_path / "source"
    for folder in ("include", "src"):
        shutil.copytree(SOURCE_DIR / folder, source / folder)
    (source / "python" / "lumivert").mkdir(parents=True)
    for name in ("__init__.py", "_native.cc"):
        shutil.copy(SOURCE_DIR / "python" / "lumivert" / name, source / "python" / "lumivert")
    for name in ("setup.py", "pyproject.toml"):
        shutil.copy(SOURCE_DIR / name, source)
    environment = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", environment],
                   check=True)
    python = environment / "bin" / "python"
    # The module of the build tree must not stand in for the installed one; nothing comes from
    # a package index.
    variables = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    variables.setdefault("LUMIVERT_BUILD_JOBS", "2")
    subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index",
                    "--quiet", source], check=True, env=variables, cwd=tmp_path)

    checked = subprocess.run([python, "-c", CHECK, DOCUMENT], check=True, env=variables,
                             cwd=tmp_path, stdout=subprocess.PIPE, text=True)
    module, classic, modern, name = json.loads(checked.stdout)
    assert module.startswith(str(environment))
    assert not os.path.exists(os.path.join(os.path.dirname(module), "_native.cc"))
    assert classic == lumivert.convert(DOCUMENT)
    assert modern == lumivert.convert(DOCUMENT, profile="html5", toc=True)
    assert name == "a/notes.html"
