"""The installed package carries the C++ libraries it needs and finds them beside itself."""
import subprocess
from pathlib import Path

import zansvm


def test_the_extension_resolves_the_bundled_libraries_beside_it():
    package = Path(zansvm.__file__).resolve().parent
    modules = list(package.glob("_core*.so")) + list(package.glob("lib*.so.1"))
    assert {m.name for m in modules if m.name.startswith("lib")} == {
        "libzansvm.so.1", "libzansvm_evaluator.so.1", "libzancommonr.so.1"}
    for module in modules:
        runpath = subprocess.run(["readelf", "-d", str(module)], check=True, capture_output=True, text=True).stdout
        assert "[$ORIGIN]" in runpath, module.name
        resolved = subprocess.run(["ldd", str(module)], check=True, capture_output=True, text=True).stdout
        assert "not found" not in resolved, resolved
        for line in resolved.splitlines():
            if "libzansvm" in line or "libzancommonr" in line:
                assert str(package) in line, line
