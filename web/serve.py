#!/usr/bin/env python3
"""Serves the built site on 127.0.0.1 as any static host would, with one thing more: where a file
has a gzipped twin beside it (NAME.gz, made by the build) and the browser takes gzip, the twin is
sent with Content-Encoding: gzip. Paths outside the site are refused. A file the browser has
already (its ETag or its date as the browser last saw them) is answered 304 Not Modified.

    serve.py SITE [PORT]
"""
import email.utils
import http.server
import os
import sys

TYPES = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
    '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json',
}


def unchanged(headers, etag, mtime):
    """Whether the browser's copy is this version of the file: its ETag first, else its date."""
    asked = headers.get('If-None-Match')
    if asked is not None:
        return etag in [t.strip() for t in asked.split(',')] or asked.strip() == '*'
    since = headers.get('If-Modified-Since')
    if since is None:
        return False
    try:
        when = email.utils.parsedate_to_datetime(since)
    except (TypeError, ValueError):
        return False
    return when is not None and when.timestamp() >= int(mtime)


class Handler(http.server.SimpleHTTPRequestHandler):
    etag = None

    def end_headers(self):
        # Always asked again, so that a new build is seen at once; the answer is small when unchanged.
        self.send_header('Cache-Control', 'no-cache')
        if self.etag:
            self.send_header('ETag', self.etag)
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, 'index.html')
        self.etag = None
        if os.path.isfile(path):
            st = os.stat(path)
            # The gzipped twin is the same version of the file: one tag for both encodings.
            self.etag = '"%x-%x"' % (st.st_mtime_ns, st.st_size)
            if unchanged(self.headers, self.etag, st.st_mtime):
                self.send_response(304)
                self.send_header('Last-Modified', self.date_time_string(int(st.st_mtime)))
                self.send_header('Vary', 'Accept-Encoding')
                self.end_headers()
                return None
        packed = path + '.gz'
        takes_gzip = 'gzip' in self.headers.get('Accept-Encoding', '')
        if takes_gzip and os.path.isfile(packed) and os.path.isfile(path):
            kind = TYPES.get(os.path.splitext(path)[1], 'application/octet-stream')
            f = open(packed, 'rb')
            size = os.fstat(f.fileno()).st_size
            self.send_response(200)
            self.send_header('Content-Type', kind)
            self.send_header('Content-Encoding', 'gzip')
            self.send_header('Vary', 'Accept-Encoding')
            self.send_header('Content-Length', str(size))
            self.send_header('Last-Modified', self.date_time_string(int(os.path.getmtime(path))))
            self.end_headers()
            return f
        return super().send_head()

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1]) or super().guess_type(path)

    def log_message(self, format, *args):
        pass


def main():
    site = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    handler = lambda *a, **k: Handler(*a, directory=site, **k)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', port), handler)
    print('Kaldreon in the browser: http://127.0.0.1:%d/  (Ctrl+C stops the server)' % server.server_address[1],
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
