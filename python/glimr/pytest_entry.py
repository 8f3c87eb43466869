"""What the pytest11 entry point names: it loads glimr.pytest_plugin by that module's own name.

pytest registers an entry point's module under the entry's name ("glimr") and a module given with -p or in
pytest_plugins under its module name: were the entry point glimr.pytest_plugin itself, an installed package
and `-p glimr.pytest_plugin` (or a second copy of the metadata, as a stray glimr.egg-info) would register one
module twice, which pytest refuses ("Plugin already registered"). Through this module every way ends in the
one name, and pytest loads the plugin once.
"""
pytest_plugins = ["glimr.pytest_plugin"]
