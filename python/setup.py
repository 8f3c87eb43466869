"""The package's version is the project's own: read from project(VERSION) in ../CMakeLists.txt."""
import os
import re

from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "..", "CMakeLists.txt"), encoding="utf-8") as cmake:
    version = re.search(r"project\(\w+ VERSION ([0-9.]+)", cmake.read()).group(1)
setup(version=version)
