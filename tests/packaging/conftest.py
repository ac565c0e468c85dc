"""Fixtures for the checks of the Debian package and the Windows resources.

tests/packaging/run builds nothing: it expects a package build (packaging/build-deb) in the folder
named by TIDEWELL_PACKAGE_BUILD_DIR.
"""

import json
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture(scope="session")
def package_build():
    build_dir = os.environ["TIDEWELL_PACKAGE_BUILD_DIR"]
    with open(os.path.join(build_dir, "packaging-config.json")) as f:
        config = json.load(f)
    config["build_dir"] = build_dir
    assert os.path.isfile(config["deb"]), f"no package at {config['deb']}: run packaging/build-deb first"
    return config


@pytest.fixture(scope="session")
def deb_tree(package_build, tmp_path_factory):
    """The package's files, unpacked as dpkg would place them under /."""
    tree = tmp_path_factory.mktemp("deb-tree")
    subprocess.run(["dpkg-deb", "--extract", package_build["deb"], str(tree)], check=True)
    return tree
