#!/usr/bin/env python3
"""A local HTTPS server for the tests: python3 https_server.py FOLDER [SAN].

It leaves the process that started it at once (so it is nobody's child to wait for) and writes
its process id to FOLDER/pid.

Makes a self-signed certificate (FOLDER/cert.pem, subject alternative name SAN, by default
IP:127.0.0.1), listens on 127.0.0.1 on a free port, writes the port to FOLDER/port, and answers
GET PATH from the files of FOLDER/www:
  PATH          the body (404 when missing)
  PATH.status   the status to answer with (default 200)
  PATH.delay    seconds to wait before answering
  PATH.endless  present: the body never ends
  PATH.redirect a 302 to the address it holds
Every request line goes to FOLDER/requests.log as it arrives.
"""
import http.server
import os
import socketserver
import ssl
import subprocess
import sys
import time
import urllib.parse

folder = sys.argv[1]
if os.fork() != 0:
    os._exit(0)
os.setsid()
with open(os.path.join(folder, "pid"), "w") as f:
    f.write(str(os.getpid()))
san = sys.argv[2] if len(sys.argv) > 2 else "IP:127.0.0.1"
cert = os.path.join(folder, "cert.pem")
key = os.path.join(folder, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                "-subj", "/CN=easel-test", "-addext", "subjectAltName=" + san,
                "-keyout", key, "-out", cert], check=True, capture_output=True)
www = os.path.join(folder, "www")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = os.path.join(www, urllib.parse.urlsplit(self.path).path.lstrip("/"))
        def read(suffix, default=None):
            try:
                with open(path + suffix, "rb") as f:
                    return f.read()
            except OSError:
                return default
        delay = read(".delay")
        if delay:
            time.sleep(float(delay))
        location = read(".redirect")
        if location:
            self.send_response(302)
            self.send_header("Location", location.decode())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(path + ".endless"):
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"<x>" * 20000
            try:
                while True:
                    self.wfile.write(chunk)
            except OSError:
                return
        body = read("", None)
        status = int(read(".status", b"200" if body is not None else b"404"))
        body = body if body is not None else b"<html>not found</html>"
        self.send_response(status)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
