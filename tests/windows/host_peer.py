#!/usr/bin/env python3
"""The token endpoint's stand-in for the package test: a TLS peer on 127.0.0.1:443 with a certificate for
the endpoint's host, answering each request with a token reply. Prints "ready" once it listens; writes each
request it read, whole, to REQUEST_LOG. Serves until killed.

Usage: host_peer.py CERT_PEM KEY_PEM REPLY_BODY_FILE REQUEST_LOG
"""
import socket
import ssl
import sys


def read_request(connection):
    """The head, then as many body bytes as Content-Length says."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = connection.recv(4096)
        if not chunk:
            break
        body += chunk
    return head + b"\r\n\r\n" + body


def main(cert, key, reply_file, request_log):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    with open(reply_file, "rb") as reply:
        body = reply.read()
    reply = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
             % len(body)) + body
    listener = socket.create_server(("127.0.0.1", 443))
    print("ready", flush=True)
    while True:
        raw, _ = listener.accept()
        try:
            with context.wrap_socket(raw, server_side=True) as connection:
                request = read_request(connection)
                with open(request_log, "ab") as log:
                    log.write(request)
                connection.sendall(reply)
        except (ssl.SSLError, OSError) as error:
            print(f"host_peer: {error}", file=sys.stderr, flush=True)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
