# pytester runs small pytest sessions of its own: the plugin's tests are written as such sessions.
pytest_plugins = ["pytester"]
