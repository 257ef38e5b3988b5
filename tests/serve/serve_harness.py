"""Starting zempo-serve for a test: on a free loopback port, told by a connection that it is
up, stopped at the end whatever happened."""
import socket
import subprocess
import tempfile
import time
import urllib.parse


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, serve, *args, env=None):
        for _ in range(5):
            self.port = free_port()
            self.log = tempfile.TemporaryFile()
            self.proc = subprocess.Popen([serve, "--listen", f"tcp:127.0.0.1:{self.port}", *args],
                                         stdout=self.log, stderr=self.log, env=env)
            deadline = time.time() + 15
            while time.time() < deadline and self.proc.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop()
        raise RuntimeError("zempo-serve did not start: " + self.output())

    def output(self):
        self.log.seek(0)
        return self.log.read().decode("utf-8", "replace")

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def url(self, path, **params):
        return f"http://127.0.0.1:{self.port}/{path}?" + urllib.parse.urlencode(dict(version="1.2", **params))
