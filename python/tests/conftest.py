"""What the module's tests share: the program to compare with, the repository's documents, and
a fixed date for every page."""

import os
import pathlib

import pytest

# Pages carry the date they were made on: fix it for the library and the program alike.
os.environ["SOURCE_DATE_EPOCH"] = "1767225600"

SOURCE_DIR = pathlib.Path(
    os.environ.get("LUMIVERT_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2])
)


def pytest_configure(config):
    config.addinivalue_line("markers", "slow: builds and installs the module with pip (minutes)")


@pytest.fixture(scope="session")
def program():
    """The lumivert program built beside the module (LUMIVERT_PROGRAM)."""
    path = os.environ.get("LUMIVERT_PROGRAM")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("LUMIVERT_PROGRAM does not name the built program")
    return os.path.abspath(path)


def golden_input(case, name):
    """A document of the program's own golden tests."""
    return SOURCE_DIR / "tests" / "golden" / case / "in" / name
