#!/bin/sh
# Builds the web page (build/web) and serves it on 127.0.0.1 at a free port, printing the address to open
# in a browser; Ctrl+C ends it. The page is static files: any web server can serve build/web instead.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh --web
cmake -S . -B build > /dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target glimr_web
[ -f build/web/index.html ] || { echo "run-web.sh: the page was not built (see the Skipped: lines of the configure)" >&2; exit 1; }
exec python3 - build/web <<'PY'
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.func.extensions_map = {**handler.func.extensions_map, ".wasm": "application/wasm", ".js": "text/javascript"}
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(f"Glimr's web page: http://127.0.0.1:{server.server_address[1]}/  (Ctrl+C ends)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
