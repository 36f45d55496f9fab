#!/usr/bin/env bash
# Builds the browser page and serves it on this machine, printing its address.
# Usage: scripts/serve-web.sh [--port N] [--phone] [OUTDIR]
#   --port N   port to listen on (default 8000; 0 picks a free one)
#   --phone    listen on every network interface, over HTTPS with a
#              self-signed certificate, so that a phone on the same network
#              can open the page: browsers give motion data only to https://
#              and localhost pages. The phone will warn about the certificate.
#   OUTDIR     where the page is built (default: build/web-site); the CMake
#              build that makes it lives beside it, in OUTDIR.build
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=8000
phone=false
out="$root/build/web-site"
while [ $# -gt 0 ]; do
    case $1 in
        --port) port=$2; shift 2 ;;
        --phone) phone=true; shift ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        -*) echo "serve-web: unknown option $1" >&2; exit 2 ;;
        *) out=$1; shift ;;
    esac
done

# The page is part of the CMake build (web/CMakeLists.txt); this build makes
# only the page: the library, compiled to WebAssembly, and the page's files.
out=$(realpath -m "$out")
# The one npm package the page bundles (a QR code generator), as locked.
(cd "$root/web" && npm ci --omit=dev --no-audit --no-fund >/dev/null)
cmake -S "$root" -B "$out.build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DPEXLAN_SPORTS_BUILD_WEB=ON -DPEXLAN_SPORTS_WEB_SITE="$out" \
    -DPEXLAN_SPORTS_BUILD_TESTS=OFF -DPEXLAN_SPORTS_BUILD_TOOLS=OFF \
    -DPEXLAN_SPORTS_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$out.build" --target pexlan_sports_web

server=(node "$root/scripts/web-server.mjs" "$out" --port "$port")
if $phone; then
    # Kept beside the page, never inside it, so the key is not served.
    tls="$out.tls"
    if [ ! -f "$tls/cert.pem" ]; then
        mkdir -p "$tls"
        openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=pexlan_sports page" \
            -keyout "$tls/key.pem" -out "$tls/cert.pem" 2>/dev/null
    fi
    server+=(--host 0.0.0.0 --tls-key "$tls/key.pem" --tls-cert "$tls/cert.pem")
fi
exec "${server[@]}"
