#!/usr/bin/env python3
"""The update server of the tests: python3's http.server serving a folder, with fault modes by path.

  update_server.py PORT ROOT [CERT KEY]   (with CERT and KEY it speaks HTTPS)

Paths: /status/N answers status N with a short page; /close/N announces N bytes and closes after half of them;
/nolength/N sends N bytes without a length and closes; /stall announces 10 bytes, sends 3 and waits; /echo
sends the request head back as the body; anything else is a file under ROOT. Prints "ready" once it listens.
"""
import http.server
import socketserver
import ssl
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def body(self, n):
        return bytes(i % 251 for i in range(n))

    def do_GET(self):
        parts = self.path.split("?")[0].split("/")
        mode = parts[1] if len(parts) > 1 else ""
        arg = int(parts[2]) if len(parts) > 2 and parts[2].isdigit() else 0
        if mode == "status":
            page = b"error page\n"
            self.send_response(arg)
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
        elif mode == "close":
            self.send_response(200)
            self.send_header("Content-Length", str(arg))
            self.end_headers()
            self.wfile.write(self.body(arg // 2))
        elif mode == "nolength":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(self.body(arg))
        elif mode == "stall":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"abc")
            self.wfile.flush()
            time.sleep(30)
        elif mode == "echo":
            length = int(self.headers.get("Content-Length", "0"))
            lines = "".join("%s: %s\r\n" % item for item in self.headers.items())
            head = (self.requestline + "\r\n" + lines + "\r\n").encode() + self.rfile.read(length)
            self.send_response(200)
            self.send_header("Content-Length", str(len(head)))
            self.end_headers()
            self.wfile.write(head)
        else:
            super().do_GET()

    do_POST = do_GET


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    port, root = int(sys.argv[1]), sys.argv[2]
    handler = lambda *a, **k: Handler(*a, directory=root, **k)
    server = Server(("127.0.0.1", port), handler)
    if len(sys.argv) > 4:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
