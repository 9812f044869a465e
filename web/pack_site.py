#!/usr/bin/env python3
"""Writes NAME.gz beside each file of the site that compresses well (gzip -9), and removes a .gz
whose file is gone. A server that finds NAME.gz sends it with Content-Encoding: gzip."""
import gzip
import os
import sys

site = sys.argv[1]
kinds = ('.html', '.js', '.css', '.wasm', '.data', '.webmanifest', '.txt')
for name in sorted(os.listdir(site)):
    path = os.path.join(site, name)
    if name.endswith('.gz'):
        if not os.path.exists(path[:-3]):
            os.remove(path)
        continue
    if not name.endswith(kinds) or not os.path.isfile(path):
        continue
    packed = path + '.gz'
    if os.path.exists(packed) and os.path.getmtime(packed) >= os.path.getmtime(path):
        continue
    with open(path, 'rb') as f:
        data = f.read()
    small = gzip.compress(data, compresslevel=9, mtime=0)
    if len(small) < len(data) * 0.9:
        with open(packed + '.tmp', 'wb') as f:
            f.write(small)
        os.replace(packed + '.tmp', packed)
    elif os.path.exists(packed):
        os.remove(packed)
