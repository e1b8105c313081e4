import os
import shutil
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"


@pytest.fixture(scope="session")
def tool():
    """The command-line tool of the same source tree (scripts/run-python-tests.sh builds it)."""
    path = os.environ.get("ZANSVM_TOOL") or shutil.which("zansvm")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("the zansvm tool was not found: set ZANSVM_TOOL (scripts/run-python-tests.sh does)")
    return path
