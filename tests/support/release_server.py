"""A small stand-in for the release service, on 127.0.0.1 and a free port.

Serves the files under ROOT by their path (the query is ignored). ROOT/routes.json
may give some paths another answer: {"/path": {"status": 500}},
{"/path": {"redirect": "http://..."}}, {"/path": {"unsized": 5000000}} (that
many bytes sent without a Content-Length), {"/path": {"nested": 100000}} (that
many "[" and as many "]") or {"/path": {"stall": 1000}} (that many bytes of a
body twice as long, then nothing more). With --tls CERT KEY it speaks https.
Prints the port on the first line of its output, then serves until killed.
"""
import http.server
import json
import os
import ssl
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        routes_file = os.path.join(self.root, "routes.json")
        routes = {}
        if os.path.exists(routes_file):
            with open(routes_file) as f:
                routes = json.load(f)
        route = routes.get(path, {})
        if "status" in route:
            self.send_error(route["status"])
        elif "redirect" in route:
            self.send_response(302)
            self.send_header("Location", route["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif "unsized" in route:
            self.send_response(200)
            self.end_headers()
            left = route["unsized"]
            while left > 0:
                chunk = min(left, 65536)
                self.wfile.write(b"[" * chunk)
                left -= chunk
        elif "nested" in route:
            depth = route["nested"]
            self.send_body(b"[" * depth + b"]" * depth)
        elif "stall" in route:
            sent = route["stall"]
            self.send_response(200)
            self.send_header("Content-Length", str(2 * sent))
            self.end_headers()
            self.wfile.write(b"x" * sent)
            self.wfile.flush()
            # Holds the connection open, sending nothing, until the client gives up.
            while self.rfile.read(1):
                pass
        else:
            file = os.path.join(self.root, path.lstrip("/"))
            if not os.path.isfile(file):
                self.send_error(404)
                return
            with open(file, "rb") as f:
                self.send_body(f.read())

    def send_body(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    Handler.root = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    if len(sys.argv) == 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


main()
