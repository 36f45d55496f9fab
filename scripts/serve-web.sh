#!/usr/bin/env bash
# Builds the browser page and serves it on this machine, printing its address.
# Usage: scripts/serve-web.sh [--port N] [--phone] [OUTDIR]
#   --port N   port to listen on (default 8000; 0 picks a free one)
#   --phone    listen on every network interface, over HTTPS with a
#              self-signed certificate, so that a phone on the same network
#              can open the page: browsers give motion data only to https://
#              and localhost pages. The phone will warn about the certificate.
#   OUTDIR     where the page is built (default: build/web-site)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=8000
phone=false
out="$root/build/web-site"
while [ $# -gt 0 ]; do
    case $1 in
        --port) port=$2; shift 2 ;;
        --phone) phone=true; shift ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        -*) echo "serve-web: unknown option $1" >&2; exit 2 ;;
        *) out=$1; shift ;;
    esac
done

"$root/scripts/build-web.sh" "$out"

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
