#!/usr/bin/env python3
"""Local HTTPS feed server for the update-check tests.

Usage: feed_server.py FOLDER
Makes a throw-away certificate authority in FOLDER (ca.pem), then serves on
127.0.0.1: a trusted HTTPS listener, one whose certificate names another host,
one signed by an authority nobody trusts, and a plain HTTP listener. Prints
"READY <trusted> <wronghost> <untrusted> <plain>" and logs every request to
FOLDER/requests.log as "<listener> <path> <Accept header>". Exits when stdin
closes or after a fixed lifetime, whichever comes first.
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

LIFETIME_SECONDS = 240
FEED = b'{"orvanta-delay":{"version":"1.0.1","page":"/orvanta-delay"}}'


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_authority(folder, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name,
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_server_cert(folder, name, authority, alt_name):
    openssl("req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", name + ".key", "-out", name + ".pem", "-days", "2", "-subj", "/CN=" + name,
            "-CA", authority + ".pem", "-CAkey", authority + ".key",
            "-addext", "subjectAltName=" + alt_name, "-addext", "basicConstraints=critical,CA:FALSE",
            "-addext", "keyUsage=critical,digitalSignature", "-addext", "extendedKeyUsage=serverAuth", cwd=folder)


def body_of(path):
    """(status, headers, body) for each route the tests use."""
    if path == "/feed":
        return 200, {}, FEED
    if path == "/status-500":
        return 500, {}, b"server error"
    if path == "/status-404":
        return 404, {}, b"not here"
    if path == "/array":
        return 200, {}, b"[1,2,3]"
    if path == "/not-json":
        return 200, {}, b"<html>hello</html>"
    if path in ("/size-65536", "/size-65537", "/size-65537-unannounced"):
        size = 65536 if path == "/size-65536" else 65537
        text = b'{"pad":"' + b"x" * (size - 10) + b'"}'
        return 200, {"unannounced": path.endswith("unannounced")}, text
    if path == "/redirect":
        return 302, {"Location": "/feed"}, b""
    if path.startswith("/retry-after/"):
        return 503, {"Retry-After": path[len("/retry-after/"):].replace("_", " ")}, b"busy"
    return 404, {}, b""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with self.server.log_lock:
            with open(self.server.log_path, "a") as log:
                log.write("%s %s %s\n" % (self.server.name, self.path, self.headers.get("Accept", "-")))
        if self.path == "/silent":
            # Never answers; bounded so the server still ends on its own.
            self.server.stopping.wait(20)
            return
        status, headers, body = body_of(self.path)
        unannounced = headers.pop("unannounced", False)
        self.send_response(status)
        for key, value in headers.items():
            self.send_header(key, value)
        self.send_header("Content-Type", "application/json")
        if unannounced:
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(body)
            self.close_connection = True
            return
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def serve(name, context, folder, stopping, log_lock):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.name = name
    server.log_path = os.path.join(folder, "requests.log")
    server.stopping = stopping
    server.log_lock = log_lock
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def main():
    folder = sys.argv[1]
    make_authority(folder, "ca")
    make_authority(folder, "stranger-ca")
    make_server_cert(folder, "trusted", "ca", "IP:127.0.0.1")
    make_server_cert(folder, "wronghost", "ca", "DNS:elsewhere.invalid")
    make_server_cert(folder, "untrusted", "stranger-ca", "IP:127.0.0.1")
    stopping = threading.Event()
    log_lock = threading.Lock()
    open(os.path.join(folder, "requests.log"), "w").close()
    servers = [serve(name, tls_context(folder, name), folder, stopping, log_lock)
               for name in ("trusted", "wronghost", "untrusted")]
    servers.append(serve("plain", None, folder, stopping, log_lock))
    print("READY " + " ".join(str(s.server_address[1]) for s in servers), flush=True)

    threading.Thread(target=lambda: (sys.stdin.read(), stopping.set()), daemon=True).start()
    stopping.wait(LIFETIME_SECONDS)
    stopping.set()
    time.sleep(0.1)
    os._exit(0)


if __name__ == "__main__":
    main()
